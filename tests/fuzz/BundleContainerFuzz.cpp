// A bundle container from arbitrary bytes: parsing, whole and ranged decodes
// through each read path. A TwError is a clean rejection; when reads of one
// range succeed through different paths they must agree.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bundles/BundleContainer.h"
#include "core/base/TwError.h"
#include "tests/fuzz/ArchiveFuzzLimits.h"

using namespace VuVereZaz;

namespace {

const OodleCodec& Codec() {
    static const auto codec = OodleCodec::CreateStatic();
    return *codec;
}

// A range inside the content, taken from the input's last bytes.
std::pair<std::int64_t, std::int64_t> RangeFrom(const std::uint8_t* data, std::size_t size, std::int64_t total) {
    if (size < 8 || total == 0) return {0, total};
    std::uint32_t a, b;
    std::memcpy(&a, data + size - 8, 4);
    std::memcpy(&b, data + size - 4, 4);
    const std::int64_t offset = std::int64_t(a % std::uint64_t(total + 1));
    return {offset, std::int64_t(b % std::uint64_t(total - offset + 1))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<BundleContainer> container;
    try {
        container = BundleContainer::Parse(std::vector<std::uint8_t>(data, data + size));
    } catch (const TwError&) {
        return 0;
    }
    const std::int64_t total = container->UncompressedSize();
    const auto [offset, length] = RangeFrom(data, size, total);

    std::vector<std::uint8_t> whole, ranged, copied;
    bool haveWhole = false, haveRanged = false, haveCopied = false;
    if (total <= twfuzz::kMaxDecodedBytes) {
        try {
            whole = container->ReadAll(Codec());
            haveWhole = true;
        } catch (const TwError&) {
        }
        try {
            const auto view = container->GetRange(Codec(), offset, length);
            ranged.assign(view.Bytes.begin(), view.Bytes.end());
            haveRanged = true;
            container->ReleaseBuffers();
            const auto again = container->GetRange(Codec(), offset, length);
            if (!std::equal(again.Bytes.begin(), again.Bytes.end(), ranged.begin(), ranged.end())) __builtin_trap();
        } catch (const TwError&) {
        }
    }
    // A range read decodes its boundary chunks whole, into scratch of a chunk's size.
    const std::int64_t chunk = std::min<std::int64_t>(container->GetHeader().ChunkSize, total);
    if (length <= twfuzz::kMaxDecodedBytes && chunk <= twfuzz::kMaxDecodedBytes) {
        try {
            copied.resize(std::size_t(length));
            container->CopyTo(Codec(), offset, length, copied);
            haveCopied = true;
        } catch (const TwError&) {
        }
    }
    // Decoding is deterministic: when the whole content decodes, every range
    // does, and every path that succeeded saw the same bytes.
    if (haveWhole && (!haveRanged || !haveCopied)) __builtin_trap();
    if (haveWhole && haveRanged &&
        !std::equal(ranged.begin(), ranged.end(), whole.begin() + offset, whole.begin() + offset + length))
        __builtin_trap();
    if (haveRanged && haveCopied && ranged != copied) __builtin_trap();
    if (haveWhole && haveCopied &&
        !std::equal(copied.begin(), copied.end(), whole.begin() + offset, whole.begin() + offset + length))
        __builtin_trap();
    return 0;
}
