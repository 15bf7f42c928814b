// Writes the seed corpora of the archive fuzz targets from small generated
// archives: SEED_DIR/ggpk, SEED_DIR/container and SEED_DIR/index.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/bundles/BundleContainer.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/GameArchiveFixture.h"
#include "tests/support/GgpkBuilder.h"

using namespace VuVereZaz;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_DIR\n", argv[0]);
        return 2;
    }
    const fs::path seeds = argv[1];
    for (const char* kind : {"ggpk", "container", "index"}) fs::create_directories(seeds / kind);
    auto codec = OodleCodec::CreateStatic();

    // The generator's output at its smallest: a handful of files in three bundles.
    twtest::TempDir dir;
    const auto archive = twtest::WriteGameArchive(dir.Path(), {11, 12, 3}, *codec, 1);
    fs::copy_file(archive.packagePath, seeds / "ggpk" / "generated.ggpk", fs::copy_options::overwrite_existing);
    fs::copy_file(archive.indexPath, seeds / "index" / "generated.index.bin", fs::copy_options::overwrite_existing);
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path() / "Bundles2"))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), seeds / "container" / ("generated-" + std::to_string(n++)),
                          fs::copy_options::overwrite_existing);

    // Shapes the generator does not make: several chunks, no content, the
    // other hash, no path data, UTF-32 names and free records.
    const auto text = twtest::Bytes("version 2\r\nextends \"metadata/parent\"\r\n");
    twtest::WriteFile(seeds / "container" / "chunks", BundleContainer::Build(text, *codec, 16));
    twtest::WriteFile(seeds / "container" / "empty", BundleContainer::Build({}, *codec));
    twtest::BundleIndexBuilder fnv(twtest::PathHashAlgorithm::Fnv1a64);
    fnv.Add("Folders/a", "Art/x.dds", text).Add("Folders/b", "data/mods.datc64", twtest::Bytes("rows"));
    twtest::WriteFile(seeds / "index" / "fnv.index.bin", fnv.IndexFile(*codec));
    twtest::BundleIndexBuilder bare;
    bare.Add("Folders/a", "a.txt", text).WithoutPathData();
    twtest::WriteFile(seeds / "index" / "bare.index.bin", bare.IndexFile(*codec));

    twtest::GgpkBuilder wide(4);
    wide.AddFile("Bundles2/_.index.bin", fnv.IndexFile(*codec)).AddFile("Art/x.dds", text).AddFreeRecord(32, "Art");
    wide.WriteTo(seeds / "ggpk" / "utf32.ggpk");
    twtest::GgpkBuilder small;
    small.AddFile("Bundles2/Folders/a.bundle.bin", fnv.BundleBytes("Folders/a", *codec))
        .AddFile("Bundles2/_.index.bin", fnv.IndexFile(*codec))
        .AddFreeRecord(24);
    small.WriteTo(seeds / "ggpk" / "small.ggpk");
    return 0;
}
