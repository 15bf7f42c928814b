/*
 * Feeds small DDS files built in memory to DecodeDds and compares the decoded pixels with values
 * worked out by hand or taken from another decoder. The block tests pack chosen colours and
 * indices into one 4 x 4 block, wrap it in a header and read the pixels back as hex text through
 * Rgba or BlockRgba. Further tests cover uncompressed layouts, images whose sides are not
 * multiples of four, and headers or formats that must end in a TwError of a given kind.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/dds/DdsDecoder.h"
#include "core/base/TwError.h"
#include "tests/common/dds/DdsTestBlocks.h"
#include "tests/support/dds/DdsBuilder.h"

namespace tw::dds {
namespace {

using namespace tw::testing;

// "rrggbbaa" of one pixel of a Bgra32 image.
std::string Rgba(const DdsImage& image, std::uint32_t x, std::uint32_t y) {
    // The bytes lie as blue, green, red, alpha, so index 2 is printed first. The factor 4 holds
    // for Bgra32 alone, which is why the 24-bit checks compare Pixels directly.
    const std::uint8_t* p = image.Pixels.data() + y * image.Stride + x * 4;
    // Eight hex digits and the closing zero.
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", p[2], p[1], p[0], p[3]);
    return text;
}

// All 16 pixels of a 4 x 4 image, row by row.
std::string BlockRgba(const DdsImage& image) {
    std::string text;
    for (std::uint32_t i = 0; i < 16; ++i) text += Rgba(image, i % 4, i / 4);
    return text;
}

// Each row picks the palette entries 0 to 3 in turn, so pixel (x, 0) displays entry x.
constexpr std::array<int, 16> kCycle = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

// Here c0 is 0x8204 and greater than c1, which selects four-colour mode. Widening repeats the top
// bits: 16 in five bits gives 128 + 4 = 132, 16 in six bits gives 64 + 1 = 65, and 4 in five bits
// gives 32 + 1 = 33. The FourCC and both DXGI codes must give the same pixels.
TEST(DdsDecode, Bc1FourColoursWidenByReplicationAndDivideAsIntegers) {
    // 5:6:5 (16, 16, 4) widens to (132, 65, 33); pure blue to (0, 0, 255).
    const std::uint16_t c0 = 16 << 11 | 16 << 5 | 4;
    const std::uint16_t c1 = 0x001F;
    const auto block = PackBc1(c0, c1, kCycle);
    for (const Bytes& dds : {DdsWithFourCc(4, 4, "DXT1", block), DdsWithDxgi(4, 4, 71, block), DdsWithDxgi(4, 4, 72, block)}) {
        const DdsImage image = DecodeDds(dds);
        EXPECT_EQ(image.Layout, DdsPixelLayout::Bgra32);
        EXPECT_EQ(image.Stride, 16u);
        // (2 * 132 + 0) / 3 = 88, (2 * 65) / 3 = 43, (66 + 255) / 3 = 107; and the other third.
        EXPECT_EQ(Rgba(image, 0, 0), "844121ff");
        EXPECT_EQ(Rgba(image, 1, 0), "0000ffff");
        EXPECT_EQ(Rgba(image, 2, 0), "582b6bff");
        EXPECT_EQ(Rgba(image, 3, 0), "2c15b5ff");
    }
}

// With c0 not above c1, entry 2 is the plain average, (132 + 0) / 2 = 66 or 0x42 for red and blue,
// and entry 3 is black with zero alpha.
TEST(DdsDecode, Bc1ThreeColoursAndTransparentWhenFirstColourIsNotGreater) {
    const std::uint16_t c0 = 0x0010;  // blue 132
    const std::uint16_t c1 = 0x8000;  // red 132
    const DdsImage image = DecodeDds(DdsWithFourCc(4, 4, "DXT1", PackBc1(c0, c1, kCycle)));
    EXPECT_EQ(Rgba(image, 0, 0), "000084ff");
    EXPECT_EQ(Rgba(image, 1, 0), "840000ff");
    EXPECT_EQ(Rgba(image, 2, 0), "420042ff");
    EXPECT_EQ(Rgba(image, 3, 0), "00000000");
}

// Pixel i gets alpha i, and four bits widen to eight by multiplying by 17, so 1 becomes 0x11 and
// 15 becomes 0xff. The colours are in the order that would mean three-colour mode in BC1, yet
// entry 3 must be a blend and not transparent.
TEST(DdsDecode, Bc2TakesFourBitAlphaAndAlwaysFourColours) {
    std::array<int, 16> alphas{};
    for (int i = 0; i < 16; ++i) alphas[i] = i;
    const auto block = PackBc2(alphas, 0x0010, 0x8000, kCycle);
    for (const Bytes& dds : {DdsWithFourCc(4, 4, "DXT3", block), DdsWithDxgi(4, 4, 74, block)}) {
        const DdsImage image = DecodeDds(dds);
        EXPECT_EQ(Rgba(image, 0, 0), "00008400");
        EXPECT_EQ(Rgba(image, 1, 0), "84000011");
        EXPECT_EQ(Rgba(image, 2, 0), "2c005822");  // (2 * 0 + 132) / 3, (2 * 132 + 0) / 3
        EXPECT_EQ(Rgba(image, 3, 0), "58002c33");
        EXPECT_EQ(Rgba(image, 3, 3), "58002cff");
    }
}

TEST(DdsDecode, Bc3InterpolatesAlphaInBothModes) {
    std::array<int, 16> alphaIndices{};
    // Goes through the eight alpha entries twice, so each interpolated value is checked in both
    // halves of the block.
    for (int i = 0; i < 16; ++i) alphaIndices[i] = i % 8;
    struct Case {
        int a0, a1;
        std::array<int, 8> expected;
    };
    // The order of the two end values selects the mode. With 200 first the next steps are 172 and
    // (5 * 200 + 2 * 10) / 7 = 145; with 10 first they are (4 * 10 + 200) / 5 = 48 and then 86.
    // Division drops the remainder.
    const Case cases[] = {
        {200, 10, {200, 10, 172, 145, 118, 91, 64, 37}},  // seven steps: (6 * 200 + 10) / 7 = 172, …
        {10, 200, {10, 200, 48, 86, 124, 162, 0, 255}},   // five steps, then 0 and 255
    };
    for (const Case& c : cases) {
        const auto block = PackBc3(c.a0, c.a1, alphaIndices, 0x0010, 0x8000, kCycle);
        for (const Bytes& dds : {DdsWithFourCc(4, 4, "DXT5", block), DdsWithDxgi(4, 4, 77, block)}) {
            const DdsImage image = DecodeDds(dds);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(image.Pixels[4 * i + 3], c.expected[i % 8]) << "a0 " << c.a0 << " pixel " << i;
            EXPECT_EQ(Rgba(image, 2, 0).substr(0, 6), "2c0058");  // colours in four-colour mode
        }
    }
}

TEST(DdsDecode, Bc7EveryMode) {
    // Checked against an independent decoder.
    const char* expected[8] = {
        "31e794ff29de8cffc16e41ffb4625aff6682c9ff8daa57ff8d3aa5ff802ebeff31e794ff29de8cffc16e41ffb4625aff6682c9ff8daa57ff8d3aa5ff802ebeff",
        "37636bff4874a1ff874673ffc81743ff8db92cff78a43cff618d4cff725682ff37636bff224e7affb7e30effa2ce1dff8db92cff78a43cff618d4cff4c785cff",
        "6bc618ffcb1d78ffbd106bffcb1d78ff87e234ff78d326ffbd106bffe73994ff0863bdff78d326ff6bc618ffe73994ff247fd9ff1570cbff6bc618ff94ef42ff",
        "3d5369ff3e546aff7d93a9ffb8cee4ff6f859bff566c82ff3d5369ffb8cee4ff6f859bff566c82ff3d5369ff243a50ff6f859bff566c82ff3d5369ff243a50ff",
        "e31671c375338ee199217ccfbf106bbde32d88db751c77c9993994e7bf2883d5e31671c375338ee199217ccfbf106bbde32d88db751c77c9993994e7bf2883d5",
        "51497d673856644e8362af996a3d968051497d673856644e8362af996a3d968051497d673856644e8362af996a3d968051497d673856644e8362af996a3d9680",
        "60768ca28298aec4566c8298798fa5bb4d63798f6f859bb142586e84657b91a7889eb4ca5b71879d7e94aac051677d93748aa0b6475d73896a8096ac8da3b9cf",
        "3f989c47a04b4ea890943f9882db308a5db60c654ea853563f989c4782db308a5db60c654ea853563f989c47308ae3385db60c654ea853563f989c47308ae338",
    };
    for (int mode = 0; mode < 8; ++mode) {
        const auto block = Bc7ModeBlock(mode);
        for (std::uint32_t dxgi : {97u, 98u, 99u})
            EXPECT_EQ(BlockRgba(DecodeDds(DdsWithDxgi(4, 4, dxgi, block))), expected[mode]) << "mode " << mode;
    }
    // A BC7 block gives its mode by the lowest set bit of its first byte. With no bit set there is
    // no mode, and the block must come out as 16 transparent black pixels, 128 zero digits,
    // without an error.
    const std::array<std::uint8_t, 16> reserved{};
    EXPECT_EQ(BlockRgba(DecodeDds(DdsWithDxgi(4, 4, 98, reserved))), std::string(128, '0'));
}

TEST(DdsDecode, UncompressedPixelsByMasks) {
    // Two pixels, source bytes 10 20 30 40 and 50 60 70 80.
    const std::vector<std::uint8_t> four = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    struct Case {
        const char* name;
        Bytes dds;
        const char* first;  // rrggbbaa
        const char* second;
    };
    // Masks apply to the pixel read as a little-endian number: bytes 10 20 30 40 make 0x40302010,
    // so a red mask of 0xFF0000 picks 0x30. An alpha mask of 0 means opaque, and the fourth byte
    // is then ignored, as in the BGRX and B8G8R8X8 cases.
    const Case cases[] = {
        {"BGRA", DdsWithMasks(2, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, four), "30201040", "70605080"},
        {"RGBA", DdsWithMasks(2, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, four), "10203040", "50607080"},
        {"BGRX", DdsWithMasks(2, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0, four), "302010ff", "706050ff"},
        {"DX10 R8G8B8A8", DdsWithDxgi(2, 1, 28, four), "10203040", "50607080"},
        {"DX10 B8G8R8A8", DdsWithDxgi(2, 1, 87, four), "30201040", "70605080"},
        {"DX10 B8G8R8X8", DdsWithDxgi(2, 1, 88, four), "302010ff", "706050ff"},
    };
    for (const Case& c : cases) {
        const DdsImage image = DecodeDds(c.dds);
        EXPECT_EQ(image.Layout, DdsPixelLayout::Bgra32) << c.name;
        EXPECT_EQ(Rgba(image, 0, 0), c.first) << c.name;
        EXPECT_EQ(Rgba(image, 1, 0), c.second) << c.name;
    }

    // 24-bit pixels come out red first, whatever the byte order on disk.
    const std::vector<std::uint8_t> three = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0};
    // Two pixels of three bytes make a stride of 6 with no row padding. The two zero bytes at the
    // end of the input must not appear in the output.
    const DdsImage bgr = DecodeDds(DdsWithMasks(2, 1, 24, 0xFF0000, 0xFF00, 0xFF, 0, three));
    EXPECT_EQ(bgr.Layout, DdsPixelLayout::Rgb24);
    EXPECT_EQ(bgr.Stride, 6u);
    EXPECT_EQ(bgr.Pixels, (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0x60, 0x50, 0x40}));
    // With red in the lowest byte the file already has the output order, so the pixels pass
    // through unchanged.
    const DdsImage rgb = DecodeDds(DdsWithMasks(2, 1, 24, 0xFF, 0xFF00, 0xFF0000, 0, three));
    EXPECT_EQ(rgb.Pixels, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
}

TEST(DdsDecode, SizesThatAreNotMultiplesOfFourAreCut) {
    // 6 x 5 needs 2 x 2 blocks; each block is one solid colour.
    std::vector<std::uint8_t> blocks;
    // Blocks run left to right and then down: red top left, green top right, blue bottom left,
    // white bottom right.
    const std::uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (std::uint16_t c : colours) {
        // The empty index list is all zeros, so each pixel takes the first colour and the second
        // never appears.
        const auto b = PackBc1(c, 0, {});
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    const DdsImage image = DecodeDds(DdsWithFourCc(6, 5, "DXT1", blocks));
    EXPECT_EQ(image.Width, 6u);
    EXPECT_EQ(image.Height, 5u);
    // The stride follows the true width, 6 * 4 = 24, and not the 8 pixels that two blocks span.
    EXPECT_EQ(image.Stride, 24u);
    // Stops the test on a wrong size, since Rgba would otherwise read past the end of the buffer.
    ASSERT_EQ(image.Pixels.size(), 6u * 5u * 4u);
    // Pixel (3, 3) is the last one of the red block, and (4, 0) below it is the first of the green
    // one, so the pair pins down the seam between blocks.
    EXPECT_EQ(Rgba(image, 3, 3), "ff0000ff");
    EXPECT_EQ(Rgba(image, 4, 0), "00ff00ff");
    EXPECT_EQ(Rgba(image, 5, 3), "00ff00ff");
    EXPECT_EQ(Rgba(image, 0, 4), "0000ffff");
    EXPECT_EQ(Rgba(image, 5, 4), "ffffffff");
}

TEST(DdsDecode, HostileHeadersFail) {
    const std::vector<std::uint8_t> oneBlock(8, 0);
    const Bytes good = DdsWithFourCc(4, 4, "DXT1", oneBlock);
    // Overwrites one little-endian 32-bit field in a copy of the good file. The offsets used are 0
    // for the magic, 4 for the header size, 12 for the height and 16 for the width.
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    auto sized = [&](std::uint32_t width, std::uint32_t height) {
        Bytes b = patched(12, height);
        for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<std::uint8_t>(width >> (8 * i));
        return b;
    };
    const Bytes dx10 = DdsWithDxgi(4, 4, 71, oneBlock);
    struct Case {
        const char* name;
        Bytes bytes;
        VuVereZaz::ErrorKind kind;
    };
    // InvalidData stands for a field with a forbidden value, EndOfStream for a file that is too
    // short. A side may reach 16384 but not 16385. 16384 x 8192 breaks the pixel limit, while
    // 16384 x 4096 passes it and fails only for lack of data. Width 8 needs two blocks, 16 bytes,
    // where the file has 8. The DX10 header ends at byte 148, so 140 cuts into it.
    const Case cases[] = {
        {"empty", {}, VuVereZaz::ErrorKind::EndOfStream},
        {"magic only", Bytes(good.begin(), good.begin() + 4), VuVereZaz::ErrorKind::EndOfStream},
        {"header cut off", Bytes(good.begin(), good.begin() + 100), VuVereZaz::ErrorKind::EndOfStream},
        {"wrong magic", patched(0, 0x20534443), VuVereZaz::ErrorKind::InvalidData},
        {"size 123", patched(4, 123), VuVereZaz::ErrorKind::InvalidData},
        {"size 0", patched(4, 0), VuVereZaz::ErrorKind::InvalidData},
        {"65535 x 65535", sized(65535, 65535), VuVereZaz::ErrorKind::InvalidData},
        {"width 0", sized(0, 4), VuVereZaz::ErrorKind::InvalidData},
        {"height 16385", sized(4, 16385), VuVereZaz::ErrorKind::InvalidData},
        {"16384 x 8192 is too many pixels", sized(16384, 8192), VuVereZaz::ErrorKind::InvalidData},
        {"16384 x 4096 lacks its data", sized(16384, 4096), VuVereZaz::ErrorKind::EndOfStream},
        {"short data", Bytes(good.begin(), good.end() - 1), VuVereZaz::ErrorKind::EndOfStream},
        {"data for a smaller image", patched(16, 8), VuVereZaz::ErrorKind::EndOfStream},
        {"DX10 header cut off", Bytes(dx10.begin(), dx10.begin() + 140), VuVereZaz::ErrorKind::EndOfStream},
        {"DX10 without data", Bytes(dx10.begin(), dx10.begin() + 148), VuVereZaz::ErrorKind::EndOfStream},
    };
    for (const Case& c : cases) {
        try {
            DecodeDds(c.bytes);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << c.name << " decoded";
        } catch (const VuVereZaz::TwError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.name << ": " << e.Message();
        }
    }
}

TEST(DdsDecode, OtherFormatsAreNamedAsUnsupported) {
    // Format is judged before data length: 64 bytes are too few for 4 x 4 pixels of 64 bits, which
    // take 128, and that case must still report NotSupported.
    const std::vector<std::uint8_t> data(64, 0);
    struct Case {
        Bytes bytes;
        const char* name;
    };
    // Known formats are reported by name, and an unknown DXGI code by its number, as with 500. The
    // last case has 32 bits per pixel but ten-bit channels, so the message lists its four masks as
    // eight hex digits each.
    const Case cases[] = {
        {DdsWithFourCc(4, 4, "ATI1", data), "ATI1"},
        {DdsWithFourCc(4, 4, "ATI2", data), "ATI2"},
        {DdsWithDxgi(4, 4, 80, data), "BC4_UNORM"},
        {DdsWithDxgi(4, 4, 83, data), "BC5_UNORM"},
        {DdsWithDxgi(4, 4, 95, data), "BC6H_UF16"},
        {DdsWithDxgi(4, 4, 10, data), "R16G16B16A16_FLOAT"},
        {DdsWithDxgi(4, 4, 500, data), "DXGI format 500"},
        {DdsWithMasks(4, 4, 16, 0xF800, 0x07E0, 0x001F, 0, data), "16-bit RGB"},
        {DdsWithMasks(4, 4, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, data),
         "32-bit RGB with masks 0x3FF00000 0x000FFC00 0x000003FF 0xC0000000"},
    };
    for (const Case& c : cases) {
        try {
            DecodeDds(c.bytes);
            ADD_FAILURE() << c.name << " decoded";
        } catch (const VuVereZaz::TwError& e) {
            EXPECT_EQ(e.Kind(), VuVereZaz::ErrorKind::NotSupported);
            // Compares the whole message, so a change to its wording or to a format name has to be
            // made here too.
            EXPECT_EQ(e.Message(), std::string("Unsupported DDS image format: ") + c.name);
        }
    }
}

}  // namespace
}  // namespace tw::dds
