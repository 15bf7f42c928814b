// The stream writer behind Compress, exposed for the codec's own tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace codec::detail {

// Writes src as a Mermaid stream into dst (CompressedBoundFor(src.size())
// bytes). With verify, every LZ block is decoded again and written stored
// if it does not reproduce its input; tests turn that off to check the raw
// encoder output against an independent decoder.
std::size_t WriteMermaidStream(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, bool verify);

}  // namespace codec::detail
