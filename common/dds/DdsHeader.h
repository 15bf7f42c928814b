// The DDS file header: the 124-byte surface description after the "DDS "
// magic, its pixel format, and the optional DX10 extension. Reading checks the
// header's own fields only; what the pixel data must hold is the decoder's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tw::dds {

inline constexpr std::uint32_t kDdsMagic = 0x20534444;  // "DDS "
inline constexpr std::uint32_t kDdsHeaderSize = 124;
inline constexpr std::uint32_t kDx10HeaderSize = 20;

// Pixel format flags.
inline constexpr std::uint32_t kPfAlphaPixels = 0x1;
inline constexpr std::uint32_t kPfFourCc = 0x4;
inline constexpr std::uint32_t kPfRgb = 0x40;

constexpr std::uint32_t MakeFourCc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}
inline constexpr std::uint32_t kFourCcDx10 = MakeFourCc('D', 'X', '1', '0');

struct DdsPixelFormat {
    std::uint32_t Flags = 0;
    std::uint32_t FourCc = 0;
    std::uint32_t RgbBitCount = 0;
    std::uint32_t RedMask = 0;
    std::uint32_t GreenMask = 0;
    std::uint32_t BlueMask = 0;
    std::uint32_t AlphaMask = 0;
};

struct DdsHeader {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    DdsPixelFormat PixelFormat;
    // The DXGI format of the DX10 extension, when the FourCC is "DX10".
    std::optional<std::uint32_t> DxgiFormat;
    // Where mip 0 of the first array slice starts.
    std::size_t DataOffset = 0;
};

// Fails with EndOfStream when the bytes end inside the header, and with
// InvalidData for a wrong magic or header size.
DdsHeader ReadDdsHeader(std::span<const std::uint8_t> bytes);

}  // namespace tw::dds
