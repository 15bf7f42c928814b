// Random blocks of every block format, decoded by us and by an independent
// decoder (Debian's python3-pil), must give the same pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/dds/DdsDecoder.h"
#include "tests/support/dds/DdsBuilder.h"

namespace tw::dds {
namespace {

namespace fs = std::filesystem;
using namespace tw::testing;

// Debian's interpreter, never a user-level shim that lacks the system packages.
constexpr const char* kPython = "/usr/bin/python3";

bool PillowAvailable() {
    if (!fs::exists(kPython)) return false;
    return std::system((std::string(kPython) + " -c 'import PIL.DdsImagePlugin' >/dev/null 2>&1").c_str()) == 0;
}

// Decodes with Pillow; returns its RGBA bytes.
std::vector<std::uint8_t> PillowRgba(const fs::path& dds, const fs::path& out) {
    const std::string script =
        "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "open(sys.argv[2], 'wb').write(im.convert('RGBA').tobytes())";
    const std::string command =
        std::string(kPython) + " -c \"" + script + "\" '" + dds.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DdsOracle, RandomBlocksDecodeLikePillow) {
    if (!PillowAvailable()) GTEST_SKIP() << "python3-pil is not installed; the independent decoder check is skipped";
    const fs::path folder = fs::path(::testing::TempDir()) / "dds-oracle";
    fs::create_directories(folder);

    constexpr std::uint32_t kSide = 400;  // 100 x 100 = 10,000 blocks
    constexpr std::size_t kBlocks = (kSide / 4) * (kSide / 4);
    struct Case {
        const char* name;
        int blockBytes;
        const char* fourCc;  // or DX10 with dxgi
        std::uint32_t dxgi;
    };
    const Case cases[] = {{"BC1", 8, "DXT1", 0}, {"BC2", 16, "DXT3", 0}, {"BC3", 16, "DXT5", 0}, {"BC7", 16, nullptr, 98}};
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        Bytes blocks = RandomBlocks(kBlocks, c.blockBytes, seed++);
        if (c.dxgi == 98) {
            // Pillow decodes the reserved mode as opaque black, the format says transparent black.
            for (std::size_t i = 0; i < blocks.size(); i += 16)
                if (blocks[i] == 0) blocks[i] = 0x80;
        }
        const Bytes dds = c.fourCc ? DdsWithFourCc(kSide, kSide, c.fourCc, blocks) : DdsWithDxgi(kSide, kSide, c.dxgi, blocks);
        const fs::path file = folder / (std::string(c.name) + ".dds");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(dds.data()), static_cast<std::streamsize>(dds.size()));

        const std::vector<std::uint8_t> expected = PillowRgba(file, folder / (std::string(c.name) + ".rgba"));
        ASSERT_EQ(expected.size(), std::size_t{kSide} * kSide * 4) << c.name << ": Pillow failed";
        const DdsImage image = DecodeDds(dds);
        ASSERT_EQ(image.Pixels.size(), expected.size());
        std::size_t mismatches = 0;
        for (std::size_t p = 0; p < expected.size() && mismatches < 5; p += 4) {
            const std::uint8_t* ours = image.Pixels.data() + p;
            const std::uint8_t* theirs = expected.data() + p;
            if (ours[2] != theirs[0] || ours[1] != theirs[1] || ours[0] != theirs[2] || ours[3] != theirs[3]) {
                const std::size_t pixel = p / 4;
                const std::size_t x = pixel % kSide, y = pixel / kSide;
                ADD_FAILURE() << c.name << " pixel (" << x << ", " << y << ") of block " << (y / 4) * (kSide / 4) + x / 4;
                ++mismatches;
            }
        }
    }
}

}  // namespace
}  // namespace tw::dds
