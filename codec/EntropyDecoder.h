// The entropy layer: one entropy-coded byte array ("DecodeBytes") at a time.
//
// Every stream inside an LZ table (literals, commands, offsets, lengths) and
// every sub-chunk without LZ is one such array: stored, tANS, Huffman with one
// part or two halves, RLE, or recursive / multi-array. The decoders are safe on
// hostile input: they never read outside `src`, never write outside `dst`, and
// bound their nesting depth and scratch use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace codec::entropy {

// Real data nests two or three levels (RLE prefix, recursive, multi-array);
// anything deeper is refused so a hostile array cannot exhaust the stack.
inline constexpr int kMaxDepth = 8;

// Bytes past every scratch block that stay inside the arena, so a consumer may
// load a few bytes beyond a block's end (their values are unspecified).
inline constexpr std::size_t kScratchSlack = 64;

// A bump allocator over a caller-owned buffer. Not thread-safe: use one per
// thread (ThreadScratch) or per call. Blocks are 16-byte aligned.
class Scratch {
public:
    explicit Scratch(std::span<std::uint8_t> memory) : memory_(memory) {}

    // A block of n bytes followed by kScratchSlack readable bytes, or nullptr
    // when the arena is exhausted.
    std::uint8_t* Allocate(std::size_t n);
    std::size_t Mark() const { return used_; }
    void Release(std::size_t mark) { used_ = mark; }
    std::size_t Available() const;

private:
    std::span<std::uint8_t> memory_;
    std::size_t used_ = 0;
};

// Releases everything allocated from `scratch` in this scope when it ends.
class ScratchScope {
public:
    explicit ScratchScope(Scratch& scratch) : scratch_(scratch), mark_(scratch.Mark()) {}
    ~ScratchScope() { scratch_.Release(mark_); }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;

private:
    Scratch& scratch_;
    std::size_t mark_;
};

// The calling thread's arena (a few MiB, made on first use). Decodes on
// different threads share nothing. Callers that keep blocks across calls wrap
// their use in a ScratchScope.
Scratch& ThreadScratch();

struct ArrayResult {
    std::size_t consumed = 0;            // bytes of src the array occupies (header included)
    std::size_t size = 0;                // decoded bytes
    const std::uint8_t* data = nullptr;  // the decoded bytes: dst.data(), or inside src
                                         // for a stored array when copyStored is false
};

// Decodes the array at the front of `src` into `dst`. The decoded size comes
// from the array's header and must be at most dst.size(); the array may end
// before src does (the caller continues at src + consumed).
//
// Returns false on an invalid or oversized array; `result` is then unspecified
// and dst may hold partial output. Never reads outside src, never writes
// outside dst. Temporary scratch is released before returning. `depth` is the
// nesting level of this array (0 for a caller outside the entropy layer).
bool DecodeArray(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                 ArrayResult& result, Scratch& scratch, int depth = 0, bool copyStored = true);

// Decodes a multi-array (first byte has bit 7 set) into `count` outputs
// (count <= 16) placed one after another in `dst`. outputs[i] receives the
// position and length of output i inside dst. `consumed` is set to the bytes
// of src used.
bool DecodeMultiArray(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                      std::span<std::span<const std::uint8_t>> outputs, std::size_t& consumed,
                      Scratch& scratch, int depth = 0);

}  // namespace codec::entropy
