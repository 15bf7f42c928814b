// Decoders of the individual entropy types, called by DecodeArray once the
// array header has given the exact payload and output sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/BitReader.h"
#include "codec/EntropyDecoder.h"

namespace codec::entropy::detail {

// Which loop decodes the bulk of two halves: the best this processor runs
// (with BMI2 and LZCNT, the hand-written x86-64 rounds for 9- to 11-bit
// tables and the compiled BMI2 loop for the rest), the compiled BMI2 loop
// for every width, or the plain one. Tests run all three; without BMI2 and
// LZCNT each is the plain loop.
enum class HuffmanLoop { Best, Bmi2, Plain };

// Huffman, one part (type 2) or two halves (type 4). `src` is the payload.
bool DecodeHuffman(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, bool twoHalves,
                   HuffmanLoop loop = HuffmanLoop::Best);

using HeaderReader = bits::MsbReader<false>;

// Header pieces shared by the Huffman and tANS tables.
struct SymbolRange {
    int symbol;
    int count;
};
// A truncated-binary value below 2 * min(257 - n, n): how many rice values
// beyond the n symbols code the ranges of present symbols.
int ReadFluff(HeaderReader& br, int numSymbols);
// n unary values (zeros before a one) into out; fails past sizeBits.
bool ReadUnary(HeaderReader& br, std::size_t sizeBits, std::uint8_t* out, int n);
// The ranges of present symbols (room for fluff / 2 + 1); returns their count or -1.
int ReadRanges(HeaderReader& br, int numSymbols, int fluff, const std::uint8_t* rice,
               SymbolRange* ranges);

// tANS (type 1).
bool DecodeTans(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);

}  // namespace codec::entropy::detail
