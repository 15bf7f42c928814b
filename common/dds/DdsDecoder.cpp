/*
 * Turns the bytes of a DDS file into tightly packed pixel rows. The header is parsed and its size
 * checked first, then its DXGI code or legacy pixel format is mapped to a SurfaceFormat, which is
 * either a block kind or a byte position per channel. That choice leads to the block path or the
 * masked path; both check that the data is long enough before they allocate the image. Formats
 * outside the mapping end in an error that carries a readable name.
 */
#include "common/dds/DdsDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/dds/BcBlocks.h"
#include "common/dds/DdsHeader.h"
#include "core/base/ThrowHelper.h"

namespace tw::dds {
namespace {

using BlockDecoder = void (*)(const std::uint8_t*, std::uint8_t*);

enum class Kind { Bc1, Bc2, Bc3, Bc7, Masked };

// For block kinds the remaining fields keep their defaults and are not used.
struct SurfaceFormat {
    Kind kind = Kind::Masked;
    // Masked formats: bytes per pixel and the byte of each channel (-1: none).
    int bytesPerPixel = 0;
    int red = -1, green = -1, blue = -1, alpha = -1;
};

// Being noreturn, it can end a branch of the mapping functions that has no format to return.
[[noreturn]] void ThrowUnsupported(const std::string& name) {
    VuVereZaz::ThrowHelper::ThrowNotSupported("Unsupported DDS image format: " + name);
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The names serve error messages only; adding a row does not make a format decodable. A code
// without a row is reported by number.
std::string DxgiName(std::uint32_t format) {
    struct Named {
        std::uint32_t format;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {2, "R32G32B32A32_FLOAT"}, {10, "R16G16B16A16_FLOAT"}, {11, "R16G16B16A16_UNORM"},
        {24, "R10G10B10A2_UNORM"}, {26, "R11G11B10_FLOAT"},    {31, "R8G8B8A8_SNORM"},
        {49, "R8G8_UNORM"},        {61, "R8_UNORM"},           {65, "A8_UNORM"},
        {79, "BC4_TYPELESS"},      {80, "BC4_UNORM"},          {81, "BC4_SNORM"},
        {82, "BC5_TYPELESS"},      {83, "BC5_UNORM"},          {84, "BC5_SNORM"},
        {85, "B5G6R5_UNORM"},      {86, "B5G5R5A1_UNORM"},     {94, "BC6H_TYPELESS"},
        {95, "BC6H_UF16"},         {96, "BC6H_SF16"},          {115, "B4G4R4A4_UNORM"},
    };
    for (const Named& n : kNames)
        if (n.format == format) return n.name;
    return "DXGI format " + std::to_string(format);
}

// Lowest byte first, matching MakeFourCc. A code with any unprintable byte is shown in hex, so the
// message stays readable.
std::string FourCcName(std::uint32_t fourCc) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((fourCc >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) return "FourCC " + Hex(fourCc);
        text += c;
    }
    return text;
}

// The byte that a whole-byte mask selects, or -1.
int MaskByte(std::uint32_t mask, int bytesPerPixel) {
    // 0x00FF0000 gives 2. An empty mask, a partial one such as 0xF800, or one beyond the pixel
    // (0xFF000000 with 3 bytes) gives -1.
    for (int i = 0; i < bytesPerPixel; ++i)
        if (mask == 0xFFu << (8 * i)) return i;
    return -1;
}

SurfaceFormat FromDxgi(std::uint32_t format) {
    switch (format) {
        case 70: case 71: case 72: return {Kind::Bc1};
        case 73: case 74: case 75: return {Kind::Bc2};
        case 76: case 77: case 78: return {Kind::Bc3};
        case 97: case 98: case 99: return {Kind::Bc7};
        // The numbers after the kind are bytes per pixel, then the byte of red, green, blue and
        // alpha.
        case 27: case 28: case 29: return {Kind::Masked, 4, 0, 1, 2, 3};     // R8G8B8A8
        case 87: case 90: case 91: return {Kind::Masked, 4, 2, 1, 0, 3};     // B8G8R8A8
        case 88: case 92: case 93: return {Kind::Masked, 4, 2, 1, 0, -1};    // B8G8R8X8
        default: ThrowUnsupported(DxgiName(format));
    }
}

SurfaceFormat FromPixelFormat(const DdsPixelFormat& pf) {
    // The FourCC takes precedence over bit count and masks. "DX10" does not get here, because the
    // header reader then sets DxgiFormat and DecodeDds uses FromDxgi.
    if ((pf.Flags & kPfFourCc) != 0) {
        if (pf.FourCc == MakeFourCc('D', 'X', 'T', '1')) return {Kind::Bc1};
        if (pf.FourCc == MakeFourCc('D', 'X', 'T', '3')) return {Kind::Bc2};
        if (pf.FourCc == MakeFourCc('D', 'X', 'T', '5')) return {Kind::Bc3};
        ThrowUnsupported(FourCcName(pf.FourCc));
    }
    const std::string bits = std::to_string(pf.RgbBitCount) + "-bit";
    if ((pf.Flags & kPfRgb) == 0) ThrowUnsupported(bits + " non-RGB pixels");
    // Leaves 3 or 4 bytes per pixel, which also keeps the shift in MaskByte below 32.
    if (pf.RgbBitCount != 24 && pf.RgbBitCount != 32) ThrowUnsupported(bits + " RGB");
    const int bytes = static_cast<int>(pf.RgbBitCount / 8);
    SurfaceFormat format{Kind::Masked, bytes, MaskByte(pf.RedMask, bytes), MaskByte(pf.GreenMask, bytes),
                         MaskByte(pf.BlueMask, bytes), -1};
    // An alpha mask without its flag is ignored, and the image comes out opaque.
    const bool hasAlpha = (pf.Flags & kPfAlphaPixels) != 0 && pf.AlphaMask != 0;
    if (hasAlpha) format.alpha = MaskByte(pf.AlphaMask, bytes);
    const bool distinct = format.red != format.green && format.red != format.blue && format.green != format.blue &&
                          (format.alpha < 0 || (format.alpha != format.red && format.alpha != format.green &&
                                                format.alpha != format.blue));
    // A declared alpha that is not a whole byte is refused instead of being dropped, and so are
    // two channels that share a byte.
    if (format.red < 0 || format.green < 0 || format.blue < 0 || (hasAlpha && format.alpha < 0) || !distinct)
        ThrowUnsupported(bits + " RGB with masks " + Hex(pf.RedMask) + " " + Hex(pf.GreenMask) + " " +
                         Hex(pf.BlueMask) + " " + Hex(hasAlpha ? pf.AlphaMask : 0));
    return format;
}

// Extra bytes are accepted, since smaller mips or further slices may follow the first image.
void RequireData(std::uint64_t needed, std::size_t available) {
    if (needed > available)
        VuVereZaz::Throw(VuVereZaz::ErrorKind::EndOfStream,
                         "DDS pixel data is " + std::to_string(available) + " bytes, the image needs " +
                             std::to_string(needed) + ".");
}

DdsImage DecodeBlocks(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height, Kind kind) {
    // BC2, BC3 and BC7 blocks are all 16 bytes, so one constant serves for the three.
    const int blockBytes = kind == Kind::Bc1 ? kBc1BlockBytes : kBc7BlockBytes;
    const BlockDecoder decode = kind == Kind::Bc1   ? DecodeBc1Block
                                : kind == Kind::Bc2 ? DecodeBc2Block
                                : kind == Kind::Bc3 ? DecodeBc3Block
                                                    : DecodeBc7Block;
    // Rounds up, because a partly covered block is stored whole: a 5 x 5 BC1 image has 2 x 2
    // blocks and needs 32 bytes.
    const std::uint64_t blocksWide = (static_cast<std::uint64_t>(width) + 3) / 4;
    const std::uint64_t blocksHigh = (static_cast<std::uint64_t>(height) + 3) / 4;
    // Comes before the resize, so a short file that claims a large size fails without allocating
    // its pixels.
    RequireData(blocksWide * blocksHigh * static_cast<std::uint64_t>(blockBytes), data.size());

    DdsImage image{width, height, static_cast<std::size_t>(width) * 4, DdsPixelLayout::Bgra32, {}};
    image.Pixels.resize(image.Stride * height);
    const std::uint8_t* block = data.data();
    std::uint8_t pixels[64];
    for (std::uint32_t by = 0; by < blocksHigh; ++by) {
        // Blocks at the lower and right edges are clipped: with height 5 the second block row
        // contributes 4 - 3 = 1 row. Decoding goes through the scratch buffer because a decoder
        // writes all 16 pixels, which would overrun the row or the image there.
        const std::uint32_t rows = std::min<std::uint32_t>(4, height - by * 4);
        for (std::uint32_t bx = 0; bx < blocksWide; ++bx, block += blockBytes) {
            decode(block, pixels);
            const std::uint32_t columns = std::min<std::uint32_t>(4, width - bx * 4);
            // One block is 4 pixels of 4 bytes wide, hence 16 bytes per step.
            std::uint8_t* out = image.Pixels.data() + (by * 4) * image.Stride + bx * 16;
            for (std::uint32_t row = 0; row < rows; ++row)
                std::memcpy(out + row * image.Stride, pixels + row * 16, columns * 4);
        }
    }
    return image;
}

DdsImage DecodeMasked(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                      const SurfaceFormat& format) {
    // Source rows are taken as packed, without padding: 5 pixels of 3 bytes take 15 bytes. The
    // header's pitch is not consulted.
    const std::size_t sourceStride = static_cast<std::size_t>(width) * format.bytesPerPixel;
    RequireData(static_cast<std::uint64_t>(sourceStride) * height, data.size());
    const bool rgb24 = format.bytesPerPixel == 3 && format.alpha < 0;
    DdsImage image{width, height, static_cast<std::size_t>(width) * (rgb24 ? 3 : 4),
                   rgb24 ? DdsPixelLayout::Rgb24 : DdsPixelLayout::Bgra32, {}};
    image.Pixels.resize(image.Stride * height);
    const int n = format.bytesPerPixel;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = data.data() + y * sourceStride;
        std::uint8_t* out = image.Pixels.data() + y * image.Stride;
        if (rgb24) {
            // The output has red first whatever the source order, so a file with blue in byte 0
            // gets its outer bytes exchanged.
            for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[format.red];
                out[1] = in[format.green];
                out[2] = in[format.blue];
            }
        } else if (n == 4 && format.blue == 0 && format.green == 1 && format.red == 2 && format.alpha == 3) {
            // The source already has the output's order and 4-byte pixels, so both strides are
            // equal and the row can be copied whole.
            std::memcpy(out, in, sourceStride);
        } else {
            for (std::uint32_t x = 0; x < width; ++x, in += n, out += 4) {
                out[0] = in[format.blue];
                out[1] = in[format.green];
                out[2] = in[format.red];
                // Without an alpha channel the fourth source byte has no defined meaning, so it is
                // replaced by opaque.
                out[3] = format.alpha >= 0 ? in[format.alpha] : 255;
            }
        }
    }
    return image;
}

}  // namespace

std::string_view LayoutName(DdsPixelLayout layout) {
    return layout == DdsPixelLayout::Rgb24 ? "Rgb24" : "Bgra32";
}

DdsImage DecodeDds(std::span<const std::uint8_t> bytes) {
    const DdsHeader header = ReadDdsHeader(bytes);
    // The product is taken in 64 bits, as two unchecked 32-bit sides could overflow. The side
    // limit alone is not enough: 16384 x 16384 exceeds the pixel limit, while 8192 x 8192 meets it
    // exactly.
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.Width) * header.Height;
    if (header.Width < 1 || header.Width > kMaxDdsSide || header.Height < 1 || header.Height > kMaxDdsSide ||
        pixels > kMaxDdsPixels)
        VuVereZaz::ThrowHelper::ThrowInvalidData("DDS image size " + std::to_string(header.Width) + " x " +
                                                 std::to_string(header.Height) +
                                                 " is outside 1 to 16384 per side or 67108864 pixels.");
    const SurfaceFormat format = header.DxgiFormat ? FromDxgi(*header.DxgiFormat) : FromPixelFormat(header.PixelFormat);
    // The header reader fails if the bytes end inside the header, so the offset is at most the
    // size and the span may be empty but not invalid.
    const std::span<const std::uint8_t> data = bytes.subspan(header.DataOffset);
    if (format.kind == Kind::Masked) return DecodeMasked(data, header.Width, header.Height, format);
    return DecodeBlocks(data, header.Width, header.Height, format.kind);
}

}  // namespace tw::dds
