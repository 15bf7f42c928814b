// BC7: eight modes that differ in subset count, endpoint precision, p-bits,
// index widths and whether alpha has indices of its own. One table row per
// mode drives a single decoder.
#include <bit>
#include <cstring>
#include <utility>

#include "common/dds/BcBlocks.h"

namespace tw::dds {
namespace {

// The table fields give the width of each part of the 128-bit block, and those widths must add up
// to 128 or the indices at the end are read from the wrong place. Row 0, for example: 1 mode bit,
// 4 partition bits, 6 endpoints x 3 channels x 4 bits = 72, 6 p-bits, and 16 x 3 index bits less 3
// for the anchors = 45, which makes 128.
struct Bc7Mode {
    int Subsets;
    int PartitionBits;
    int RotationBits;
    int IndexSelectionBits;
    int ColorBits;
    int AlphaBits;
    int EndpointPBits;  // one p-bit per endpoint
    int SharedPBits;    // one p-bit per subset
    int IndexBits;
    int SecondIndexBits;
};

// The row number is the count of zero bits below the lowest set bit of the first byte, so the
// order of the rows is part of the format.
constexpr Bc7Mode kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Subset of each pixel, bit i (two subsets) or bits 2i and 2i+1 (three).
constexpr std::uint16_t kTwoSubsetPartitions[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};
// Two bits per pixel, pixel 0 lowest. The low byte 0x50 of entry 0 is 01 01 00 00 in binary, so
// pixels 0 and 1 are in subset 0 and pixels 2 and 3 in subset 1.
constexpr std::uint32_t kThreeSubsetPartitions[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};
// Anchor pixels (their index has one bit less) of subset 1 of two, and of
// subsets 1 and 2 of three; subset 0 is always anchored at pixel 0.
constexpr std::uint8_t kTwoSubsetAnchor[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8,  2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15,
};
// Each anchor must lie inside its own subset of the partition with the same number: partition 0
// has pixel 3 in subset 1 and pixel 15 in subset 2.
constexpr std::uint8_t kThreeSubsetAnchor1[64] = {
    3, 3, 15, 15, 8, 3,  15, 15, 8,  8,  6,  6,  6, 5, 3,  3,  3,  3,  8,  15, 3, 3,
    6, 10, 5, 8,  8, 6,  8,  5,  15, 15, 8,  15, 3, 5, 6,  10, 8,  15, 15, 3,  15, 5,
    15, 15, 15, 15, 3, 15, 5, 5,  5,  8,  5,  10, 5, 10, 8, 13, 15, 12, 3,  3,
};
constexpr std::uint8_t kThreeSubsetAnchor2[64] = {
    15, 8,  8, 3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8,  3, 15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6,  6, 8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// Weights are in 64ths and apply to the second endpoint; index 0 gives the first endpoint exactly
// and the highest index the second.
constexpr std::uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr std::uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr std::uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// The table must have as many entries as the index width can address, because the caller looks
// indices up without a range check.
const std::uint8_t* WeightsFor(int bits) {
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

// The block's 128 bits, read from the lowest bit up.
class BlockBits {
public:
    explicit BlockBits(const std::uint8_t* block) {
        // Going down from byte 7 leaves block[0] in the lowest eight bits, whatever the byte order
        // of the host.
        for (int i = 7; i >= 0; --i) {
            low_ = low_ << 8 | block[i];
            high_ = high_ << 8 | block[8 + i];
        }
    }
    // Up to 8 bits at a time.
    int Read(int count) {
        // A field that a mode lacks has width 0; it reads as 0 and leaves the position alone, so
        // the decoder can read most fields without testing the mode.
        if (count == 0) return 0;
        std::uint64_t value;
        if (position_ >= 64) {
            value = high_ >> (position_ - 64);
        } else {
            value = low_ >> position_;
            // A field may straddle the two words: at position 60 with 7 bits, low_ supplies 4 and
            // high_, shifted left by 4, the other 3. With at most 8 bits a straddle starts at 57
            // or later, so the shift stays between 1 and 7.
            if (position_ + count > 64) value |= high_ << (64 - position_);
        }
        position_ += count;
        return static_cast<int>(value & ((1u << count) - 1));
    }
    void Skip(int count) { position_ += count; }

private:
    std::uint64_t low_ = 0;
    std::uint64_t high_ = 0;
    int position_ = 0;
};

// Repeats the top bits in the gap below, so that 0 stays 0 and the maximum becomes 255. With 5
// bits, 22 (10110) becomes 176 | 5 = 181. One repetition fills the byte only from 4 bits up, which
// all modes meet.
std::uint8_t Widen(int value, int bits) {
    value <<= 8 - bits;
    return static_cast<std::uint8_t>(value | value >> bits);
}

// Adding 32 before the shift rounds to nearest: endpoints 0 and 255 with weight 21 give (5355 +
// 32) >> 6 = 84.
std::uint8_t Interpolate(int e0, int e1, int weight) {
    return static_cast<std::uint8_t>(((64 - weight) * e0 + weight * e1 + 32) >> 6);
}

}  // namespace

// All fields come from one forward-only reader, so the order of the Read calls below is the layout
// of the block; moving one shifts everything after it.
void DecodeBc7Block(const std::uint8_t* block, std::uint8_t* bgra) {
    const int modeIndex = block[0] == 0 ? 8 : std::countr_zero(static_cast<unsigned>(block[0]));
    // Must come before the table lookup, since kModes has no row 8.
    if (modeIndex >= 8) {
        std::memset(bgra, 0, 64);
        return;
    }
    const Bc7Mode& mode = kModes[modeIndex];
    BlockBits bits(block);
    // Passes the zeros and the set bit that encode the mode: a first byte of 0x10 is mode 4 and
    // takes 5 bits.
    bits.Skip(modeIndex + 1);
    // At most 6 bits, so the value stays within the 64-entry partition and anchor tables.
    const int partition = bits.Read(mode.PartitionBits);
    const int rotation = bits.Read(mode.RotationBits);
    const int indexSelection = bits.Read(mode.IndexSelectionBits);

    const int endpointCount = 2 * mode.Subsets;
    // Endpoints 2s and 2s + 1 belong to subset s; three subsets need six.
    int endpoints[6][4];  // red, green, blue, alpha of each endpoint
    // The block stores one channel for all endpoints before the next channel, so the channel loop
    // has to be the outer one.
    for (int channel = 0; channel < 3; ++channel)
        for (int e = 0; e < endpointCount; ++e) endpoints[e][channel] = bits.Read(mode.ColorBits);
    for (int e = 0; e < endpointCount; ++e) endpoints[e][3] = bits.Read(mode.AlphaBits);

    int colorBits = mode.ColorBits;
    int alphaBits = mode.AlphaBits;
    if (mode.EndpointPBits != 0 || mode.SharedPBits != 0) {
        int pBits[6];
        if (mode.EndpointPBits != 0) {
            for (int e = 0; e < endpointCount; ++e) pBits[e] = bits.Read(1);
        } else {
            // Both endpoints of a subset get the same bit.
            for (int s = 0; s < mode.Subsets; ++s) pBits[2 * s] = pBits[2 * s + 1] = bits.Read(1);
        }
        // The p-bit becomes the new lowest bit of each channel, which is why the widths grow by
        // one below. Without stored alpha, the fourth channel now holds just the p-bit; alphaBits
        // stays 0, so it is replaced by 255.
        for (int e = 0; e < endpointCount; ++e)
            for (int channel = 0; channel < 4; ++channel)
                endpoints[e][channel] = endpoints[e][channel] << 1 | pBits[e];
        ++colorBits;
        if (alphaBits != 0) ++alphaBits;
    }
    for (int e = 0; e < endpointCount; ++e) {
        for (int channel = 0; channel < 3; ++channel) endpoints[e][channel] = Widen(endpoints[e][channel], colorBits);
        endpoints[e][3] = alphaBits != 0 ? Widen(endpoints[e][3], alphaBits) : 255;
    }

    int subsetOf[16];
    for (int i = 0; i < 16; ++i) {
        if (mode.Subsets == 1) subsetOf[i] = 0;
        else if (mode.Subsets == 2) subsetOf[i] = (kTwoSubsetPartitions[partition] >> i) & 1;
        else subsetOf[i] = (kThreeSubsetPartitions[partition] >> (2 * i)) & 3;
    }
    // The top index bit of an anchor is not stored and counts as 0, so a 3-bit index there is read
    // as 2 bits and lies in 0 to 3. A wrong answer for one pixel would misalign the indices of all
    // later pixels.
    auto isAnchor = [&](int i) {
        if (i == 0) return true;
        if (mode.Subsets == 2) return i == kTwoSubsetAnchor[partition];
        if (mode.Subsets == 3) return i == kThreeSubsetAnchor1[partition] || i == kThreeSubsetAnchor2[partition];
        return false;
    };
    int indices[16];
    int secondIndices[16] = {};
    for (int i = 0; i < 16; ++i) indices[i] = bits.Read(isAnchor(i) ? mode.IndexBits - 1 : mode.IndexBits);
    // Only modes with a single subset have second indices, so pixel 0 is the only anchor. The set
    // follows the complete first one.
    if (mode.SecondIndexBits != 0)
        for (int i = 0; i < 16; ++i) secondIndices[i] = bits.Read(i == 0 ? mode.SecondIndexBits - 1 : mode.SecondIndexBits);

    const int* colorIndices = indices;
    const int* alphaIndices = indices;
    int colorIndexBits = mode.IndexBits;
    int alphaIndexBits = mode.IndexBits;
    if (mode.SecondIndexBits != 0) {
        alphaIndices = secondIndices;
        alphaIndexBits = mode.SecondIndexBits;
        // In mode 4 the selection bit gives colour the 3-bit indices and alpha the 2-bit ones. The
        // widths must be swapped along with the pointers, or 3-bit indices would run past the
        // 4-entry weight table.
        if (indexSelection != 0) {
            std::swap(colorIndices, alphaIndices);
            std::swap(colorIndexBits, alphaIndexBits);
        }
    }
    const std::uint8_t* colorWeights = WeightsFor(colorIndexBits);
    const std::uint8_t* alphaWeights = WeightsFor(alphaIndexBits);

    for (int i = 0; i < 16; ++i) {
        const int* e0 = endpoints[2 * subsetOf[i]];
        const int* e1 = endpoints[2 * subsetOf[i] + 1];
        const int cw = colorWeights[colorIndices[i]];
        const int aw = alphaWeights[alphaIndices[i]];
        std::uint8_t rgba[4] = {Interpolate(e0[0], e1[0], cw), Interpolate(e0[1], e1[1], cw),
                                Interpolate(e0[2], e1[2], cw), Interpolate(e0[3], e1[3], aw)};
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It acts on interpolated
        // values still in red-first order, so it has to precede the reordering to blue first.
        if (rotation != 0) std::swap(rgba[3], rgba[rotation - 1]);
        std::uint8_t* out = bgra + 4 * i;
        out[0] = rgba[2];
        out[1] = rgba[1];
        out[2] = rgba[0];
        out[3] = rgba[3];
    }
}

}  // namespace tw::dds
