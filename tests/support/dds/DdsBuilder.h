// Builds DDS files for tests, benchmarks and the gallery: headers of both
// kinds (legacy pixel format and DX10), hand-packed BC1/BC2/BC3/BC7 blocks,
// and a synthetic icon atlas whose cells show their numbers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace tw::testing {

using Bytes = std::vector<std::uint8_t>;

// A header with a FourCC ("DXT1", "DXT5", "ATI1", …) followed by data.
Bytes DdsWithFourCc(std::uint32_t width, std::uint32_t height, std::string_view fourCc,
                    std::span<const std::uint8_t> data);
// A "DX10" header with the given DXGI format, followed by data.
Bytes DdsWithDxgi(std::uint32_t width, std::uint32_t height, std::uint32_t dxgiFormat,
                  std::span<const std::uint8_t> data);
// Uncompressed pixels described by masks; alphaMask 0 leaves the alpha flag off.
Bytes DdsWithMasks(std::uint32_t width, std::uint32_t height, std::uint32_t bitCount, std::uint32_t redMask,
                   std::uint32_t greenMask, std::uint32_t blueMask, std::uint32_t alphaMask,
                   std::span<const std::uint8_t> data);

// 5:6:5 colour from 8-bit channels (top bits kept).
std::uint16_t Rgb565(int r, int g, int b);

// indices: 16 two-bit palette indices, row by row.
std::array<std::uint8_t, 8> PackBc1(std::uint16_t c0, std::uint16_t c1, const std::array<int, 16>& indices);
// alphas: 16 four-bit values.
std::array<std::uint8_t, 16> PackBc2(const std::array<int, 16>& alphas, std::uint16_t c0, std::uint16_t c1,
                                     const std::array<int, 16>& indices);
// alphaIndices: 16 three-bit indices into the alpha palette of a0 and a1.
std::array<std::uint8_t, 16> PackBc3(int a0, int a1, const std::array<int, 16>& alphaIndices, std::uint16_t c0,
                                     std::uint16_t c1, const std::array<int, 16>& indices);

// Writes a BC7 block field by field, from the lowest bit up.
class Bc7BlockWriter {
public:
    Bc7BlockWriter& Put(std::uint32_t value, int bits);
    // Fills the remaining bits with zeros.
    std::array<std::uint8_t, 16> Finish() const;

private:
    std::array<std::uint8_t, 16> block_{};
    int position_ = 0;
};

// An uncompressed 32-bit atlas 896 pixels wide and rows × 64 high: each
// 64-pixel cell is filled with a colour of its own and shows numberOf(row,
// column) in white digits (nothing for 0).
Bytes NumberedAtlasDds(int rows, const std::function<int(int row, int column)>& numberOf);

// blockCount random blocks of blockBytes each, from a seeded generator.
Bytes RandomBlocks(std::size_t blockCount, int blockBytes, std::uint32_t seed);

}  // namespace tw::testing
