// Writes the seed corpus of the DDS fuzz target: one small file of each
// format the decoder reads, and a few it refuses.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/dds/DdsTestBlocks.h"
#include "tests/support/dds/DdsBuilder.h"

namespace fs = std::filesystem;
using namespace tw::testing;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_DIR\n", argv[0]);
        return 2;
    }
    const fs::path seeds = argv[1];
    fs::create_directories(seeds);
    // The stream is a temporary that closes at the end of the statement, so each seed is complete
    // before the next begins. An existing file of that name is replaced.
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(seeds / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // Block formats cover 4 by 4 pixels per block with sizes rounded up, so 6 by 5, 7 by 8 and 8
    // by 8 all need four blocks: 32 bytes at 8 each, 64 at 16 each.
    const Bytes bc1 = RandomBlocks(4, 8, 1);
    const Bytes bc16 = RandomBlocks(4, 16, 2);
    write("dxt1.dds", DdsWithFourCc(6, 5, "DXT1", bc1));
    write("dxt3.dds", DdsWithFourCc(8, 8, "DXT3", bc16));
    write("dxt5.dds", DdsWithFourCc(7, 8, "DXT5", bc16));
    Bytes bc7;
    // One block per BC7 mode gives eight blocks, exactly what the 8 by 16 image below needs (2
    // across, 4 down).
    for (int mode = 0; mode < 8; ++mode) {
        const auto block = Bc7ModeBlock(mode);
        bc7.insert(bc7.end(), block.begin(), block.end());
    }
    write("bc7.dds", DdsWithDxgi(8, 16, 98, bc7));
    write("dx10-bc1.dds", DdsWithDxgi(8, 8, 71, RandomBlocks(4, 8, 3)));
    write("dx10-rgba.dds", DdsWithDxgi(3, 2, 28, RandomBlocks(6, 4, 4)));
    // Uncompressed data is sized by pixels: 3 by 2 gives 6 units of 4 bytes. With red in the mask
    // 0xFF0000, the little-endian byte order is blue, green, red, alpha.
    write("bgra.dds", DdsWithMasks(3, 2, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, RandomBlocks(6, 4, 5)));
    write("bgrx.dds", DdsWithMasks(3, 2, 32, 0xFF0000, 0xFF00, 0xFF, 0, RandomBlocks(6, 4, 6)));
    write("bgr.dds", DdsWithMasks(3, 2, 24, 0xFF0000, 0xFF00, 0xFF, 0, RandomBlocks(6, 3, 7)));
    write("rgb565.dds", DdsWithMasks(2, 2, 16, 0xF800, 0x07E0, 0x1F, 0, RandomBlocks(4, 2, 8)));
    // The bc1 bytes fit here because this format also uses 8-byte blocks; a 4 by 4 image needs
    // just the first of the four.
    write("bc4.dds", DdsWithFourCc(4, 4, "ATI1", bc1));
    write("atlas.dds", NumberedAtlasDds(1, [](int, int column) { return column + 1; }));
    return 0;
}
