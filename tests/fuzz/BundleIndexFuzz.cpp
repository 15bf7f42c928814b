// A bundle index file from arbitrary bytes: loading with and without a
// prefix, lookups, serialisation and file reads. Every bundle the index names
// resolves to the input itself, so hostile records meet a real container.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/index/BundleIndex.h"
#include "core/base/TwError.h"
#include "tests/fuzz/ArchiveFuzzLimits.h"

using namespace VuVereZaz;

namespace {

const std::shared_ptr<OodleCodec>& Codec() {
    static const auto codec = OodleCodec::CreateStatic();
    return codec;
}

std::int64_t DeclaredSize(std::span<const std::uint8_t> container) {
    if (container.size() < 4) return 0;
    std::uint32_t size;
    std::memcpy(&size, container.data(), 4);
    return size;
}

// Both containers (the index and its path data) stay within the decode limit.
bool WithinLimits(std::span<const std::uint8_t> input) {
    if (DeclaredSize(input) > twfuzz::kMaxDecodedBytes) return false;
    std::vector<std::uint8_t> content;
    try {
        content = BundleContainer::Parse(input)->ReadAll(*Codec());
    } catch (const TwError&) {
        return true;  // Load fails the same way
    }
    // Walk to the path data: bundles, file records, directory records.
    std::size_t at = 0;
    auto skipCount = [&](std::size_t width) {
        std::int32_t count;
        if (content.size() - at < 4) return false;
        std::memcpy(&count, content.data() + at, 4);
        at += 4;
        if (count < 0 || std::uint64_t(count) * width > content.size() - at) return false;
        at += std::size_t(count) * width;
        return true;
    };
    std::int32_t bundles;
    if (content.size() < 4) return true;
    std::memcpy(&bundles, content.data(), 4);
    at = 4;
    for (std::int32_t b = 0; b < bundles; ++b) {
        if (!skipCount(1) || content.size() - at < 4) return true;
        at += 4;
    }
    if (!skipCount(20) || !skipCount(20)) return true;
    return DeclaredSize(std::span(content).subspan(at)) <= twfuzz::kMaxDecodedBytes;
}

void ReadSome(BundleIndex& index) {
    int reads = 0;
    for (const BundleFile* file : index.Files()) {
        if (reads++ == 16) break;
        if (file->Size > twfuzz::kMaxDecodedBytes) continue;
        try {
            const auto bytes = index.ReadFileBytesAsync(*file);
            if (std::int64_t(bytes.size()) != file->Size) __builtin_trap();
        } catch (const TwError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    if (!WithinLimits(input)) return 0;
    BundleResolver resolver = [&input](const std::string& bundlePath, std::stop_token) {
        ValidateBundleName(bundlePath);
        return input;
    };
    std::unique_ptr<BundleIndex> index;
    try {
        index = BundleIndex::Load(std::span<const std::uint8_t>(input), Codec(), resolver);
    } catch (const TwError&) {
        return 0;
    }
    for (const BundleFile* file : index->Files())
        if (file->Bundle == nullptr || index->FilesByHash().Find(file->PathHash) != file) __builtin_trap();
    for (const std::string_view path : index->FilePaths()) {
        if (path.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos) continue;
        try {
            if (index->TryGetFile(path) == nullptr) __builtin_trap();  // every resolved path is found
        } catch (const TwError&) {
        }
    }
    try {
        const auto serialized = index->SerializeIndex();
        if (serialized.size() < 12) __builtin_trap();
    } catch (const TwError&) {
    }
    ReadSome(*index);
    try {
        if (index->Files().size() <= 64) {
            std::vector<const BundleFile*> small;
            for (const BundleFile* f : index->Files())
                if (f->Size <= twfuzz::kMaxDecodedBytes) small.push_back(f);
            index->ReadFilesGroupedByBundleAsync(
                small, [](const BundleFile&, std::span<const std::uint8_t>, std::stop_token) {}, {}, 1);
        }
    } catch (const TwError&) {
    }

    // The other load modes: a prefix, and paths copied from the first load.
    try {
        auto prefixed = BundleIndex::Load(std::span<const std::uint8_t>(input), Codec(), resolver, "Metadata\\");
        auto copied = BundleIndex::Load(std::span<const std::uint8_t>(input), Codec(), resolver, {}, {}, index.get());
        if (copied->FilesByPath().Size() > index->FilesByPath().Size()) __builtin_trap();
    } catch (const TwError&) {
    }
    return 0;
}
