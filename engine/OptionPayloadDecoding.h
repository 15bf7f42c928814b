// Option payload decoding: turns the payloads of one apply run into the run's
// replacement maps. A payload is an int32 decoded size N followed by Oodle
// blocks (each an int32 length and one stream) that decode to consecutive
// 4 MiB pieces of the entry stream; entries are hash entries (byte 0, uint64
// path hash) or path entries (a length byte 1..254, or 255 and a uint16
// length, then the UTF-8 path), each followed by an int32 data length and the
// data. Runs on the apply run's background task; blocking.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/ApplyRunState.h"
#include "engine/IgnoreMatcher.h"
#include "engine/ReplacementMap.h"
#include "engine/SharedBytes.h"

namespace VuVereZaz {
class OodleCodec;
}

namespace tw {

// Option id -> payload bytes as fetched (exact keys).
using OptionPayloads = std::unordered_map<std::string, std::vector<std::uint8_t>>;
// Fetches the payloads of the given ids; fails unless it delivers every one.
using OptionPayloadFetch =
    std::function<OptionPayloads(const std::vector<std::string>& optionIds, std::stop_token token)>;
// Loads the codec for a library path (tests pass their own to watch it).
using OptionPayloadCodecLoader =
    std::function<std::shared_ptr<VuVereZaz::OodleCodec>(const std::string& libraryPath)>;

inline constexpr std::int32_t kOptionPayloadBlockSize = 4 * 1024 * 1024;

// The decoded entry stream of one payload: created once at full size (not
// cleared) and filled block by block in place. Its memory is mapped with
// its pages already in place (see Resize).
class DecodedOptionPayload {
public:
    DecodedOptionPayload() = default;
    explicit DecodedOptionPayload(std::size_t size) { Resize(size); }
    std::uint8_t* Data() noexcept { return bytes_.get(); }
    std::size_t Size() const noexcept { return size_; }
    // Makes it size bytes long, keeping the memory when it is large enough,
    // so that one run's payloads decode into pages already mapped.
    void Resize(std::size_t size);
    std::span<const std::uint8_t> Span() const noexcept { return {bytes_.get(), size_}; }

private:
    struct Free {
        std::size_t capacity;
        void operator()(std::uint8_t* p) const noexcept;
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Reads a little-endian value at the span's start and moves the span past it;
// an argument-out-of-range failure when the span is shorter than the value.
template <typename T>
T ReadValueAndAdvance(std::span<const std::uint8_t>& span);

extern template std::uint8_t ReadValueAndAdvance<std::uint8_t>(std::span<const std::uint8_t>&);
extern template std::uint16_t ReadValueAndAdvance<std::uint16_t>(std::span<const std::uint8_t>&);
extern template std::int32_t ReadValueAndAdvance<std::int32_t>(std::span<const std::uint8_t>&);
extern template std::uint64_t ReadValueAndAdvance<std::uint64_t>(std::span<const std::uint8_t>&);

// The entry stream of one payload.
DecodedOptionPayload DecompressOptionPayload(std::span<const std::uint8_t> payload,
                                             const VuVereZaz::OodleCodec& codec);
// The same into output, whose memory is reused when it is large enough.
void DecompressOptionPayload(std::span<const std::uint8_t> payload, const VuVereZaz::OodleCodec& codec,
                             DecodedOptionPayload& output);

// The payload of optionId taken from the fetched set and decompressed; a
// key-not-found failure when the set lacks it.
DecodedOptionPayload LoadOptionPayload(const OptionPayloads& payloads, const std::string& optionId,
                                       const VuVereZaz::OodleCodec& codec);
void LoadOptionPayload(const OptionPayloads& payloads, const std::string& optionId,
                       const VuVereZaz::OodleCodec& codec, DecodedOptionPayload& output);

// Adds every entry's hash or path to the sets; returns the entries read.
std::int32_t CollectOptionPayloadTargets(std::span<const std::uint8_t> entryStream,
                                         std::unordered_set<std::uint64_t>& hashes, PathSet& paths);

// Stores the entries in the maps: hash entries always, path entries unless
// protectedPaths holds them or ignore matches them. Returns the entries stored.
// The entries stored are views into entryStream, whose memory keepAlive owns.
std::int32_t DecodeOptionPayload(std::span<const std::uint8_t> entryStream, std::shared_ptr<const void> keepAlive,
                                 std::unordered_map<std::uint64_t, SharedBytes>& byHash, ReplacementMap& byPath,
                                 const PathSet& protectedPaths, const IgnoreMatcher& ignore);
// The same over a copy of entryStream made once.
std::int32_t DecodeOptionPayload(std::span<const std::uint8_t> entryStream,
                                 std::unordered_map<std::uint64_t, SharedBytes>& byHash, ReplacementMap& byPath,
                                 const PathSet& protectedPaths, const IgnoreMatcher& ignore);

// The decode step of an apply run: fetches the selected and protected
// payloads once, collects the protected targets first, then stores the
// selected payloads' entries. The codec is disposed on every path.
void DecodeOptionPayloadsAsync(ApplyRunState& state, const ApplyRunInputs& inputs,
                               const OptionPayloadFetch& fetch, std::stop_token token = {},
                               const OptionPayloadCodecLoader& loadCodec = {});

}  // namespace tw
