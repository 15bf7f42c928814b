// The stream writer behind Compress, exposed for the codec's own tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace codec::detail {

// Decodes one LZ block's quantum payload into stream[offset, offset + length),
// with every byte before offset as history; false when it cannot.
using BlockDecoder = bool (*)(std::span<const std::uint8_t> payload, std::span<std::uint8_t> stream,
                              std::size_t offset, std::size_t length);

// Writes src as a Mermaid stream into dst (CompressedBoundFor(src.size())
// bytes). Every LZ block is decoded again with `check` and written stored
// instead when it does not reproduce its input; without a check (tests of
// the raw encoder output only) blocks are kept as encoded.
std::size_t WriteMermaidStream(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                               BlockDecoder check);

}  // namespace codec::detail
