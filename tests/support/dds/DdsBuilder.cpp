/*
 * Assembles DDS byte streams in memory: a fixed 128-byte header, five more words for the DX10
 * kind, then the caller's data unchanged. The public Dds functions differ in the pixel format they
 * hand to Header, and Append joins the data on. The block packers are separate and pure; a test
 * packs blocks, concatenates them and passes them on as data. Neither side compares the data's
 * length with width and height, so the caller must keep them in step. The atlas painter draws into
 * a BGRA buffer and leaves through DdsWithMasks.
 */
#include "tests/support/dds/DdsBuilder.h"

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace tw::testing {
namespace {

// Writes the lowest byte first whatever the host's byte order: 0x1000 becomes 00 10 00 00.
void Put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The first character lands in the lowest byte, so Put32 writes the text in reading order: "DX10"
// becomes 0x30315844, stored as 44 58 31 30.
std::uint32_t FourCc(std::string_view text) {
    if (text.size() != 4) throw std::invalid_argument("a FourCC has four characters");
    std::uint32_t value = 0;
    // The step through unsigned char keeps a character above 0x7F from sign-extending over the
    // other bytes.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return value;
}

struct PixelFormat {
    std::uint32_t flags = 0, fourCc = 0, bitCount = 0, r = 0, g = 0, b = 0, a = 0;
};

// Writes 32 words, 128 bytes in all. The order is fixed by the format, with height before width.
Bytes Header(std::uint32_t width, std::uint32_t height, const PixelFormat& pf) {
    Bytes out;
    Put32(out, 0x20534444);
    // The header's own size, which leaves out the first word: 31 words of 4 bytes.
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x1000);  // caps, height, width, pixel format
    Put32(out, height);
    Put32(out, width);
    // The flags word does not announce a pitch, so a reader has to work out row sizes from the
    // format and the width.
    Put32(out, 0);  // pitch or linear size
    Put32(out, 0);  // depth
    Put32(out, 1);  // mip count
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    // Size of the pixel format part: eight words, from this one to the alpha mask.
    Put32(out, 32);
    Put32(out, pf.flags);
    Put32(out, pf.fourCc);
    Put32(out, pf.bitCount);
    Put32(out, pf.r);
    Put32(out, pf.g);
    Put32(out, pf.b);
    Put32(out, pf.a);
    Put32(out, 0x1000);  // texture
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    return out;
}

// Takes the header by value, so a temporary is moved in and extended instead of copied.
Bytes Append(Bytes out, std::span<const std::uint8_t> data) {
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// 3 x 5 digit glyphs, one bit per pixel, top row first.
constexpr std::uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

}  // namespace

Bytes DdsWithFourCc(std::uint32_t width, std::uint32_t height, std::string_view fourCc,
                    std::span<const std::uint8_t> data) {
    // Flag 0x4 says that the FourCC is valid; bit count and masks stay zero.
    return Append(Header(width, height, {0x4, FourCc(fourCc)}), data);
}

// The FourCC "DX10" announces five further words, so the data starts at byte 148 instead of 128.
Bytes DdsWithDxgi(std::uint32_t width, std::uint32_t height, std::uint32_t dxgiFormat,
                  std::span<const std::uint8_t> data) {
    Bytes out = Header(width, height, {0x4, FourCc("DX10")});
    Put32(out, dxgiFormat);
    Put32(out, 3);  // two-dimensional texture
    Put32(out, 0);
    Put32(out, 1);  // array size
    Put32(out, 0);
    return Append(std::move(out), data);
}

Bytes DdsWithMasks(std::uint32_t width, std::uint32_t height, std::uint32_t bitCount, std::uint32_t redMask,
                   std::uint32_t greenMask, std::uint32_t blueMask, std::uint32_t alphaMask,
                   std::span<const std::uint8_t> data) {
    // 0x40 marks uncompressed RGB and 0x1 valid alpha, so a format with alpha gets 0x41.
    const std::uint32_t flags = 0x40 | (alphaMask != 0 ? 0x1 : 0);
    return Append(Header(width, height, {flags, 0, bitCount, redMask, greenMask, blueMask, alphaMask}), data);
}

// Channels must be 0 to 255, since nothing is masked and a larger green would spill into red.
// Example: (255, 128, 0) gives 31 << 11 | 32 << 5 | 0, which is 0xFC00.
std::uint16_t Rgb565(int r, int g, int b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Both colours go in low byte first, then 32 index bits with pixel 0 lowest: indices starting 1, 2
// and then zeros give 0b1001. The order of c0 and c1 is kept because decoders read the BC1 palette
// mode from it: c0 > c1 means four colours.
std::array<std::uint8_t, 8> PackBc1(std::uint16_t c0, std::uint16_t c1, const std::array<int, 16>& indices) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint32_t>(indices[i] & 3) << (2 * i);
    return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c1),
            static_cast<std::uint8_t>(c1 >> 8), static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

std::array<std::uint8_t, 16> PackBc2(const std::array<int, 16>& alphas, std::uint16_t c0, std::uint16_t c1,
                                     const std::array<int, 16>& indices) {
    std::array<std::uint8_t, 16> block{};
    // Two alphas share a byte, the even pixel in the low half: alphas 0xF and 0x3 give 0x3F.
    for (int i = 0; i < 16; ++i) block[i / 2] |= static_cast<std::uint8_t>((alphas[i] & 0xF) << (4 * (i & 1)));
    const auto color = PackBc1(c0, c1, indices);
    // The colour half follows the eight alpha bytes and has the BC1 layout.
    std::memcpy(block.data() + 8, color.data(), 8);
    return block;
}

// The order of a0 and a1 is kept, as it selects the alpha palette: a0 > a1 gives six blended
// values, otherwise four plus 0 and 255.
std::array<std::uint8_t, 16> PackBc3(int a0, int a1, const std::array<int, 16>& alphaIndices, std::uint16_t c0,
                                     std::uint16_t c1, const std::array<int, 16>& indices) {
    std::array<std::uint8_t, 16> block{};
    block[0] = static_cast<std::uint8_t>(a0);
    block[1] = static_cast<std::uint8_t>(a1);
    // Sixteen 3-bit indices make 48 bits, too many for 32, and they cross byte borders: index 2
    // takes bits 6 to 8, in block[2] and block[3].
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint64_t>(alphaIndices[i] & 7) << (3 * i);
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    const auto color = PackBc1(c0, c1, indices);
    std::memcpy(block.data() + 8, color.data(), 8);
    return block;
}

// Fields must arrive in the block's bit order, at most 32 bits at a time. Put(0x40, 7) sets bit 6
// of byte 0, and the next field starts at bit 7. Bits of value above the given width are ignored.
Bc7BlockWriter& Bc7BlockWriter::Put(std::uint32_t value, int bits) {
    // Checked before the first bit is written, so a field that does not fit leaves the block and
    // the position as they were.
    if (position_ + bits > 128) throw std::out_of_range("a BC7 block has 128 bits");
    for (int i = 0; i < bits; ++i, ++position_)
        if ((value >> i) & 1) block_[position_ / 8] |= static_cast<std::uint8_t>(1 << (position_ % 8));
    return *this;
}

// Returns a copy. The array starts as zeros, so unwritten bits need no padding step.
std::array<std::uint8_t, 16> Bc7BlockWriter::Finish() const { return block_; }

Bytes NumberedAtlasDds(int rows, const std::function<int(int, int)>& numberOf) {
    constexpr int kColumns = 14;
    constexpr int kCell = 64;
    constexpr int kScale = 4;  // glyph pixel size
    const int width = kColumns * kCell;
    const int height = rows * kCell;
    Bytes pixels(static_cast<std::size_t>(width) * height * 4);
    // Bytes are stored as B, G, R, A, which is what the masks in the return statement describe
    // when a pixel is read as a little-endian word.
    auto set = [&](int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
        p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int number = numberOf(row, column);
            // Number 5 gives 40 + 185 % 120 = 105 here and 80 + 265 % 100 = 145 for green. For
            // numbers from 0 up, the pair repeats after 600.
            const auto shade = static_cast<std::uint8_t>(40 + (number * 37) % 120);
            // A dark one-pixel frame shows the grid.
            for (int y = 0; y < kCell; ++y)
                for (int x = 0; x < kCell; ++x) {
                    const bool frame = x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1;
                    if (frame) set(column * kCell + x, row * kCell + y, 30, 30, 30);
                    else set(column * kCell + x, row * kCell + y, shade, static_cast<std::uint8_t>(80 + (number * 53) % 100), 60);
                }
            // Also keeps a minus sign away from the digit lookup below, which takes '0' to '9'.
            if (number <= 0) continue;
            const std::string text = std::to_string(number);
            // A digit takes three glyph columns and a gap, without the gap after the last: "12" is
            // 2 * 16 - 4 = 28 pixels wide and starts 18 pixels into the cell. Four digits, 60
            // pixels, are the most that fit.
            const int textWidth = static_cast<int>(text.size()) * 4 * kScale - kScale;
            const int left = column * kCell + (kCell - textWidth) / 2;
            const int top = row * kCell + (kCell - 5 * kScale) / 2;
            for (std::size_t d = 0; d < text.size(); ++d) {
                const std::uint16_t glyph = kDigits[text[d] - '0'];
                for (int gy = 0; gy < 5; ++gy)
                    for (int gx = 0; gx < 3; ++gx) {
                        // Bit 14 is the top left glyph pixel and bit 0 the bottom right; the
                        // second row starts at bit 11.
                        if (((glyph >> (14 - (gy * 3 + gx))) & 1) == 0) continue;
                        for (int sy = 0; sy < kScale; ++sy)
                            for (int sx = 0; sx < kScale; ++sx)
                                set(left + static_cast<int>(d) * 4 * kScale + gx * kScale + sx, top + gy * kScale + sy,
                                    255, 255, 255);
                    }
            }
        }
    }
    return DdsWithMasks(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 32, 0x00FF0000,
                        0x0000FF00, 0x000000FF, 0xFF000000, pixels);
}

// Each byte uses up one draw and keeps its low eight bits. The standard fixes the mt19937
// sequence, so a seed gives the same bytes on every platform.
Bytes RandomBlocks(std::size_t blockCount, int blockBytes, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(blockCount * static_cast<std::size_t>(blockBytes));
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

}  // namespace tw::testing
