// The Mermaid LZ encoder: parses each 128 KiB sub-chunk with a hash-chain
// matcher and lazy evaluation, and writes its LZ table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/MatchFinder.h"

namespace codec::detail {

class MermaidEncoder {
public:
    // `stream` is the whole input of one Compress call; matches may reach
    // back to its start.
    explicit MermaidEncoder(std::span<const std::uint8_t> stream);

    // Appends the quantum payload (the sub-chunks) of the block
    // [offset, offset + length). Blocks must be encoded in order.
    void EncodeBlock(std::size_t offset, std::size_t length, std::vector<std::uint8_t>& out);

private:
    struct Tables;
    void EncodeSubChunk(std::size_t offset, std::size_t length, std::vector<std::uint8_t>& out);
    void ParseHalf(std::size_t start, std::size_t end, int half, std::uint32_t& recent, Tables& t);

    std::span<const std::uint8_t> data_;
    MatchFinder finder_;
};

}  // namespace codec::detail
