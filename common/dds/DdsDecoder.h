// Decodes the first image of a DDS texture (mip 0 of array slice 0) into
// plain pixel rows. Reads BC1, BC2, BC3 and BC7 (legacy FourCC or DX10
// formats; UNORM, SRGB and TYPELESS alike, without colour-space conversion)
// and uncompressed 32-bit and 24-bit pixels given by byte-aligned masks.
//
// Header values never size an allocation unchecked: width and height must be
// 1 to 16,384 with at most 67,108,864 pixels, and the pixel data the format
// needs must be present. Pure function, safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tw::dds {

enum class DdsPixelLayout {
    Bgra32,  // blue, green, red, alpha
    Rgb24,   // red, green, blue
};

std::string_view LayoutName(DdsPixelLayout layout);

inline constexpr std::uint32_t kMaxDdsSide = 16384;
inline constexpr std::uint64_t kMaxDdsPixels = 67108864;

struct DdsImage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::size_t Stride = 0;  // bytes from one row to the next
    DdsPixelLayout Layout = DdsPixelLayout::Bgra32;
    std::vector<std::uint8_t> Pixels;
};

// Fails with EndOfStream for bytes that end early, InvalidData for a foreign
// or inconsistent header, and NotSupported with "Unsupported DDS image
// format: " and the format's name for any other pixel format.
DdsImage DecodeDds(std::span<const std::uint8_t> bytes);

}  // namespace tw::dds
