// The LZ decoders of the three bitstreams, one sub-chunk at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace codec::detail {

// Decodes one LZ sub-chunk. `src` is its payload after the 3-byte sub-chunk
// header, `mode` the header's mode field. `stream` is the whole output of the
// call; the sub-chunk fills [offset, offset + length) and every byte before
// `offset` is history that matches may refer to. Returns false on invalid
// input; never reads outside `src` nor writes outside the sub-chunk.
bool DecodeKrakenSubChunk(std::span<const std::uint8_t> src, int mode, std::span<std::uint8_t> stream,
                          std::size_t offset, std::size_t length);
bool DecodeMermaidSubChunk(std::span<const std::uint8_t> src, int mode, std::span<std::uint8_t> stream,
                           std::size_t offset, std::size_t length);
bool DecodeLeviathanSubChunk(std::span<const std::uint8_t> src, int mode,
                             std::span<std::uint8_t> stream, std::size_t offset, std::size_t length);

// Mermaid delta literals run in an SSSE3 loop where the processor has it,
// and far offsets are read four at a time with SSSE3; tests turn both off to
// run the plain code as well.
void SetMermaidWindowEnabled(bool enabled);

}  // namespace codec::detail
