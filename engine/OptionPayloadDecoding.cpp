#include "engine/OptionPayloadDecoding.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>
#include <deque>

#include "common/log/MainLog.h"
#include "core/base/InvariantText.h"
#include "core/base/RangeChecks.h"
#include "core/base/ThrowHelper.h"
#include "core/base/TwError.h"
#include "core/bundles/OodleCodec.h"

namespace tw {

using VuVereZaz::ErrorKind;
using VuVereZaz::OodleCodec;
using VuVereZaz::Throw;

namespace {

[[noreturn]] void ThrowPastEnd(const char* field, std::size_t wanted, std::size_t left) {
    Throw(ErrorKind::ArgumentOutOfRange,
          std::string(VuVereZaz::ThrowHelper::DefaultMessage(ErrorKind::ArgumentOutOfRange)) +
              " Option payload " + field + " needs " + std::to_string(wanted) + " bytes, " +
              std::to_string(left) + " left.",
          field);
}

// Moves the span past n bytes and returns them; n larger than what is left is
// an argument-out-of-range failure.
std::span<const std::uint8_t> TakeBytes(std::span<const std::uint8_t>& span, std::uint64_t n,
                                        const char* field) {
    if (n > span.size()) ThrowPastEnd(field, std::size_t(n), span.size());
    auto taken = span.first(std::size_t(n));
    span = span.subspan(std::size_t(n));
    return taken;
}

std::size_t ExpectedBlockCount(std::int32_t decodedSize) {
    return (std::size_t(decodedSize) + kOptionPayloadBlockSize - 1) / kOptionPayloadBlockSize;
}

[[noreturn]] void ThrowShortBlock() {
    Throw(ErrorKind::InvalidData, "Option payload block decoded short.");
}

// The path as text: ASCII stays in the stream, anything else is decoded into
// decoded (malformed UTF-8 becomes U+FFFD, as a UTF-8 decoder would give).
std::string_view DecodeUtf8Path(std::span<const std::uint8_t> bytes, std::deque<std::string>& decoded) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (unsigned char c : raw)
        if (c >= 0x80) return decoded.emplace_back(VuVereZaz::Utf16ToUtf8(VuVereZaz::Utf8ToUtf16(raw)));
    return raw;
}

// A path entry's path goes into the index's path table: only plain relative
// game paths are accepted.
bool IsAcceptableGamePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const auto segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

struct PayloadEntry {
    bool byHash = false;
    std::uint64_t hash = 0;
    std::string_view path;
    std::span<const std::uint8_t> data;
};

struct PayloadEntries {
    std::vector<PayloadEntry> entries;
    std::deque<std::string> decodedPaths;  // the non-ASCII paths the views point at
};

// Reads the whole entry stream first, so that a malformed or refused entry
// fails the payload before any of its entries is stored; data stays in place.
PayloadEntries ReadEntries(std::span<const std::uint8_t> stream) {
    PayloadEntries read;
    auto& entries = read.entries;
    while (!stream.empty()) {
        PayloadEntry& entry = entries.emplace_back();
        const auto tag = ReadValueAndAdvance<std::uint8_t>(stream);
        if (tag == 0) {
            entry.byHash = true;
            entry.hash = ReadValueAndAdvance<std::uint64_t>(stream);
        } else {
            const std::uint32_t length =
                tag == 255 ? ReadValueAndAdvance<std::uint16_t>(stream) : std::uint32_t(tag);
            entry.byHash = false;
            entry.path = DecodeUtf8Path(TakeBytes(stream, length, "path"), read.decodedPaths);
            if (!IsAcceptableGamePath(entry.path))
                Throw(ErrorKind::InvalidData, "Option payload entry has an invalid game path: '" +
                                                  MainWindowLog::LogText(entry.path) + "'");
        }
        const auto dataLength = std::uint32_t(ReadValueAndAdvance<std::int32_t>(stream));
        entry.data = TakeBytes(stream, dataLength, "data");
    }
    return read;
}

}  // namespace

void DecodedOptionPayload::Free::operator()(std::uint8_t* p) const noexcept {
    if (p != nullptr) ::munmap(p, capacity);
}

void DecodedOptionPayload::Resize(std::size_t size) {
    if (size > capacity_) {
        const std::size_t rounded = std::max<std::size_t>(size, 1);
        // Mapped with its pages in place: first touches of 195 MB of fresh
        // pages, one fault each, were a good part of a run's decode time
        // (engine_decode_bench: 0.50-0.54 s with faults, 0.43-0.46 s without).
        void* memory = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        bytes_ = std::unique_ptr<std::uint8_t[], Free>(static_cast<std::uint8_t*>(memory), Free{rounded});
        capacity_ = rounded;
    }
    size_ = size;
}

template <typename T>
T ReadValueAndAdvance(std::span<const std::uint8_t>& span) {
    const auto bytes = TakeBytes(span, sizeof(T), "value");
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));  // the host is little-endian
    return value;
}

template std::uint8_t ReadValueAndAdvance<std::uint8_t>(std::span<const std::uint8_t>&);
template std::uint16_t ReadValueAndAdvance<std::uint16_t>(std::span<const std::uint8_t>&);
template std::int32_t ReadValueAndAdvance<std::int32_t>(std::span<const std::uint8_t>&);
template std::uint64_t ReadValueAndAdvance<std::uint64_t>(std::span<const std::uint8_t>&);

DecodedOptionPayload DecompressOptionPayload(std::span<const std::uint8_t> payload,
                                             const OodleCodec& codec) {
    DecodedOptionPayload output;
    DecompressOptionPayload(payload, codec, output);
    return output;
}

void DecompressOptionPayload(std::span<const std::uint8_t> payload, const OodleCodec& codec,
                             DecodedOptionPayload& output) {
    const auto decodedSize = ReadValueAndAdvance<std::int32_t>(payload);
    if (decodedSize < 0) VuVereZaz::ThrowOverflow();

    // The block headers first, so that a payload whose blocks cannot fill the
    // output fails before anything is allocated or decoded.
    const auto expectedBlocks = ExpectedBlockCount(decodedSize);
    std::size_t blocks = 0;
    for (auto walk = payload; !walk.empty(); ++blocks) {
        const auto length = std::uint32_t(ReadValueAndAdvance<std::int32_t>(walk));
        TakeBytes(walk, length, "block");
        if (blocks >= expectedBlocks)
            Throw(ErrorKind::ArgumentOutOfRange,
                  std::string(VuVereZaz::ThrowHelper::DefaultMessage(ErrorKind::ArgumentOutOfRange)) +
                      " Option payload holds more blocks than its decoded size of " +
                      std::to_string(decodedSize) + " bytes allows.",
                  "block");
    }
    if (blocks < expectedBlocks) ThrowShortBlock();

    output.Resize(std::size_t(decodedSize));
    std::size_t position = 0;
    std::int64_t expectedRemaining = decodedSize;
    while (!payload.empty()) {
        const auto length = std::uint32_t(ReadValueAndAdvance<std::int32_t>(payload));
        const auto block = TakeBytes(payload, length, "block");
        const auto room = output.Size() - position;
        const auto expected = std::size_t(std::min<std::int64_t>(expectedRemaining, kOptionPayloadBlockSize));
        if (expected > room) ThrowPastEnd("block", expected, room);
        const auto decoded = codec.Decompress(block, {output.Data() + position, expected});
        if (decoded > 0 && std::size_t(decoded) > room) ThrowPastEnd("block", std::size_t(decoded), room);
        if (decoded < 0 || std::size_t(decoded) < expected) ThrowShortBlock();
        position += std::size_t(decoded);
        expectedRemaining -= kOptionPayloadBlockSize;
    }
}

DecodedOptionPayload LoadOptionPayload(const OptionPayloads& payloads, const std::string& optionId,
                                       const OodleCodec& codec) {
    DecodedOptionPayload output;
    LoadOptionPayload(payloads, optionId, codec, output);
    return output;
}

void LoadOptionPayload(const OptionPayloads& payloads, const std::string& optionId, const OodleCodec& codec,
                       DecodedOptionPayload& output) {
    const auto it = payloads.find(optionId);
    if (it == payloads.end())
        Throw(ErrorKind::KeyNotFound, "The given key '" + optionId + "' was not present in the dictionary.");
    DecompressOptionPayload(it->second, codec, output);
}

std::int32_t CollectOptionPayloadTargets(std::span<const std::uint8_t> entryStream,
                                         std::unordered_set<std::uint64_t>& hashes, PathSet& paths) {
    std::int32_t count = 0;
    const auto read = ReadEntries(entryStream);
    for (const auto& entry : read.entries) {
        if (entry.byHash)
            hashes.insert(entry.hash);
        else
            paths.Insert(entry.path);
        ++count;
    }
    return count;
}

std::int32_t DecodeOptionPayload(std::span<const std::uint8_t> entryStream, std::shared_ptr<const void> keepAlive,
                                 std::unordered_map<std::uint64_t, SharedBytes>& byHash, ReplacementMap& byPath,
                                 const PathSet& protectedPaths, const IgnoreMatcher& ignore) {
    std::int32_t count = 0;
    const auto read = ReadEntries(entryStream);
    // Room for every entry up front, so neither map rehashes while storing.
    std::size_t hashEntries = 0;
    for (const auto& entry : read.entries) hashEntries += entry.byHash ? 1 : 0;
    // Growth stays geometric over many small payloads.
    const auto wanted = byHash.size() + hashEntries;
    if (float(wanted) > float(byHash.bucket_count()) * byHash.max_load_factor())
        byHash.reserve(std::max(wanted, 2 * byHash.size()));
    byPath.Reserve(byPath.Size() + (read.entries.size() - hashEntries));
    // Views, not copies: copying 195 MB of entries into arrays of their own
    // was a third of the step, most of it first touches of fresh pages.
    for (const auto& entry : read.entries) {
        if (entry.byHash) {
            byHash[entry.hash] = SharedBytes(keepAlive, entry.data);
            ++count;
            continue;
        }
        if (protectedPaths.Contains(entry.path) || ignore.IsIgnored(entry.path)) continue;
        byPath.Set(entry.path, SharedBytes(keepAlive, entry.data));
        ++count;
    }
    return count;
}

std::int32_t DecodeOptionPayload(std::span<const std::uint8_t> entryStream,
                                 std::unordered_map<std::uint64_t, SharedBytes>& byHash, ReplacementMap& byPath,
                                 const PathSet& protectedPaths, const IgnoreMatcher& ignore) {
    auto copy = std::make_shared<const std::vector<std::uint8_t>>(entryStream.begin(), entryStream.end());
    const std::span<const std::uint8_t> stream(*copy);
    return DecodeOptionPayload(stream, std::move(copy), byHash, byPath, protectedPaths, ignore);
}

namespace {

// The ids in order, each once, compared without regard to case.
std::vector<std::string> DistinctIgnoringCase(const std::vector<std::string>& ids) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> distinct;
    for (const auto& id : ids)
        if (seen.insert(PathCaseKey(id)).second) distinct.push_back(id);
    return distinct;
}

struct CodecDisposer {
    std::shared_ptr<OodleCodec> codec;
    ~CodecDisposer() {
        if (codec) codec->Dispose();
    }
};

}  // namespace

void DecodeOptionPayloadsAsync(ApplyRunState& state, const ApplyRunInputs& inputs,
                               const OptionPayloadFetch& fetch, std::stop_token token,
                               const OptionPayloadCodecLoader& loadCodec) {
    CodecDisposer guard{loadCodec ? loadCodec(OodleCodec::kStaticLibraryPath)
                                  : OodleCodec::Load(OodleCodec::kStaticLibraryPath)};
    const OodleCodec& codec = *guard.codec;

    std::vector<std::string> listed;
    for (const auto& name : inputs.protectedSkillOptionNames)
        if (inputs.options.Options.count(name) != 0) listed.push_back(name);
    const auto protectedIds = DistinctIgnoringCase(listed);

    std::vector<std::string> toFetch = state.serverSelectedOptions;
    toFetch.insert(toFetch.end(), protectedIds.begin(), protectedIds.end());
    toFetch = DistinctIgnoringCase(toFetch);

    OptionPayloads fetched;
    if (!toFetch.empty()) fetched = fetch(toFetch, token);
    // An id that differs from a fetched one only in case was not fetched
    // itself: it reads the payload fetched under the first spelling.
    std::unordered_map<std::string, std::string> fetchedIdByKey;
    for (const auto& id : toFetch) fetchedIdByKey.emplace(PathCaseKey(id), id);
    auto fetchedId = [&](const std::string& id) -> const std::string& { return fetchedIdByKey.at(PathCaseKey(id)); };

    // The protected payloads give only their targets, so one buffer serves them all.
    DecodedOptionPayload targets;
    for (const auto& id : protectedIds) {
        VuVereZaz::ThrowIfCancelled(token);
        LoadOptionPayload(fetched, fetchedId(id), codec, targets);
        state.decodedProtectedOperations +=
            CollectOptionPayloadTargets(targets.Span(), state.protectedBundleHashes, state.protectedGgpkPaths);
    }
    targets = DecodedOptionPayload();
    // Each selected payload keeps its decoded stream: the entries stored point into it.
    for (const auto& id : state.serverSelectedOptions) {
        VuVereZaz::ThrowIfCancelled(token);
        auto stream = std::make_shared<DecodedOptionPayload>();
        LoadOptionPayload(fetched, fetchedId(id), codec, *stream);
        const auto span = stream->Span();
        state.decodedReplacementOperations +=
            DecodeOptionPayload(span, std::move(stream), state.pendingBundleReplacementsByHash,
                                state.customBundleAdditionsByPath, state.protectedGgpkPaths, inputs.ignoreMatcher);
        state.optionCount += 1;
    }
}

}  // namespace tw
