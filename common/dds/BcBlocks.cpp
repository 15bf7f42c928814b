/*
 * Expands one compressed 4x4 block into 16 pixels. BC1, BC2 and BC3 share one colour decoder,
 * which builds a four-entry palette from two 5:6:5 endpoints and picks an entry per pixel with
 * 2-bit indices. BC2 and BC3 keep alpha in the first 8 bytes and colour in the last 8; they decode
 * colour first, because that step also writes alpha, and then overwrite the alpha bytes.
 */
#include "common/dds/BcBlocks.h"

#include <cstring>

namespace tw::dds {
namespace {

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The field order is the output byte order, as palette entries are copied straight into the
// pixels.
struct Bgra {
    std::uint8_t B, G, R, A;
};

Bgra Expand565(std::uint16_t c) {
    const int r = (c >> 11) & 0x1F;
    const int g = (c >> 5) & 0x3F;
    const int b = c & 0x1F;
    return {static_cast<std::uint8_t>(b << 3 | b >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
            static_cast<std::uint8_t>(r << 3 | r >> 2), 255};
}

std::uint8_t Mix(int a, int wa, int b, int wb, int divisor) {
    return static_cast<std::uint8_t>((a * wa + b * wb) / divisor);
}

// The colour half shared by BC1 to BC3; alpha is written as the palette's.
void DecodeColorBlock(const std::uint8_t* block, std::uint8_t* bgra, bool fourColorsAlways) {
    const std::uint16_t c0 = Read16(block);
    const std::uint16_t c1 = Read16(block + 2);
    Bgra palette[4];
    palette[0] = Expand565(c0);
    palette[1] = Expand565(c1);
    const Bgra& p0 = palette[0];
    const Bgra& p1 = palette[1];
    // For BC1 the order of the raw endpoints selects the palette: if the first is not greater,
    // entry 2 is the midpoint and entry 3 transparent black.
    if (c0 > c1 || fourColorsAlways) {
        palette[2] = {Mix(p0.B, 2, p1.B, 1, 3), Mix(p0.G, 2, p1.G, 1, 3), Mix(p0.R, 2, p1.R, 1, 3), 255};
        palette[3] = {Mix(p0.B, 1, p1.B, 2, 3), Mix(p0.G, 1, p1.G, 2, 3), Mix(p0.R, 1, p1.R, 2, 3), 255};
    } else {
        palette[2] = {Mix(p0.B, 1, p1.B, 1, 2), Mix(p0.G, 1, p1.G, 1, 2), Mix(p0.R, 1, p1.R, 1, 2), 255};
        palette[3] = {0, 0, 0, 0};
    }
    const std::uint32_t indices = Read32(block + 4);
    for (int i = 0; i < 16; ++i) {
        const Bgra& c = palette[(indices >> (2 * i)) & 3];
        std::memcpy(bgra + 4 * i, &c, 4);
    }
}

}  // namespace

void DecodeBc1Block(const std::uint8_t* block, std::uint8_t* bgra) { DecodeColorBlock(block, bgra, false); }

void DecodeBc2Block(const std::uint8_t* block, std::uint8_t* bgra) {
    DecodeColorBlock(block + 8, bgra, true);
    for (int i = 0; i < 16; ++i) {
        // Even pixels use the low nibble. Multiplying by 17 maps 0 to 15 onto 0 to 255, so 8
        // becomes 136.
        const int nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
        bgra[4 * i + 3] = static_cast<std::uint8_t>(nibble * 17);
    }
}

void DecodeBc3Block(const std::uint8_t* block, std::uint8_t* bgra) {
    DecodeColorBlock(block + 8, bgra, true);
    const int a0 = block[0];
    const int a1 = block[1];
    std::uint8_t alphas[8];
    alphas[0] = static_cast<std::uint8_t>(a0);
    alphas[1] = static_cast<std::uint8_t>(a1);
    // A greater first alpha gives six steps between the endpoints: 200 and 100 yield 1300 / 7 =
    // 185 first. Otherwise there are four steps plus fixed 0 and 255.
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) alphas[i + 1] = Mix(a0, 7 - i, a1, i, 7);
    } else {
        for (int i = 1; i <= 4; ++i) alphas[i + 1] = Mix(a0, 5 - i, a1, i, 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
    std::uint64_t indices = 0;
    // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so all 48 bits are gathered
    // first.
    for (int i = 0; i < 6; ++i) indices |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) bgra[4 * i + 3] = alphas[(indices >> (3 * i)) & 7];
}

}  // namespace tw::dds
