// Hand-packed BC7 blocks, one per mode, shared by the decoder tests.
#pragma once

#include <array>
#include <cstdint>

#include "tests/support/dds/DdsBuilder.h"

namespace tw::testing {

// Every field of the mode gets a distinct, non-trivial value: a rotation and
// index selection where the mode has them, per-channel endpoint patterns,
// alternating p-bits, and indices that vary per pixel, with the anchor pixels
// of the chosen partition one bit narrower.
inline std::array<std::uint8_t, 16> Bc7ModeBlock(int mode) {
    struct Layout {
        int subsets, partitionBits, rotationBits, selectionBits, colorBits, alphaBits, endpointP, sharedP, indexBits,
            secondIndexBits, partition, anchor1, anchor2;
    };
    // Partition 13 of three subsets anchors at 5 and 15, 17 of two at 2, 17 of three at 3 and 8.
    static constexpr Layout kLayouts[8] = {
        {3, 4, 0, 0, 4, 0, 1, 0, 3, 0, 13, 5, 15}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0, 17, 2, -1},
        {3, 6, 0, 0, 5, 0, 0, 0, 2, 0, 17, 3, 8},  {2, 6, 0, 0, 7, 0, 1, 0, 2, 0, 17, 2, -1},
        {1, 0, 2, 1, 5, 6, 0, 0, 2, 3, 0, -1, -1}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2, 0, -1, -1},
        {1, 0, 0, 0, 7, 7, 1, 0, 4, 0, 0, -1, -1}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0, 17, 2, -1},
    };
    const Layout& l = kLayouts[mode];
    Bc7BlockWriter w;
    w.Put(1u << mode, mode + 1);
    w.Put(static_cast<std::uint32_t>(l.partition), l.partitionBits);
    w.Put(mode == 4 ? 1 : 2, l.rotationBits);
    w.Put(1, l.selectionBits);
    const int endpoints = 2 * l.subsets;
    for (int channel = 0; channel < 4; ++channel) {
        const int bits = channel < 3 ? l.colorBits : l.alphaBits;
        for (int e = 0; e < endpoints; ++e)
            w.Put(static_cast<std::uint32_t>((e * 37 + channel * 11 + mode * 5 + 3) & ((1 << bits) - 1)), bits);
    }
    for (int e = 0; e < endpoints * l.endpointP; ++e) w.Put(e & 1, 1);
    for (int s = 0; s < l.subsets * l.sharedP; ++s) w.Put((s + 1) & 1, 1);
    for (int i = 0; i < 16; ++i) {
        const int bits = l.indexBits - ((i == 0 || i == l.anchor1 || i == l.anchor2) ? 1 : 0);
        w.Put(static_cast<std::uint32_t>((i * 7 + mode) & ((1 << bits) - 1)), bits);
    }
    for (int i = 0; l.secondIndexBits != 0 && i < 16; ++i) {
        const int bits = l.secondIndexBits - (i == 0 ? 1 : 0);
        w.Put(static_cast<std::uint32_t>((i * 5 + 1) & ((1 << bits) - 1)), bits);
    }
    return w.Finish();
}

}  // namespace tw::testing
