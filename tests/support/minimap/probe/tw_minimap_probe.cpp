// A command-line probe of the minimap generator, for looking at its output
// by hand:
//
//   tw_minimap_probe --write-fixture DIR
//       writes the test fixture archive: DIR/Bundles2/_.index.bin with its
//       bundles, and DIR/Content.ggpk holding the same tree;
//   tw_minimap_probe --index PATH [--settings FILE] [--zoom TEXT] --out DIR
//       runs the marker safety step and the generator over the index (the
//       settings file, else the data folder's settings) and writes every
//       entry under DIR by its game path.
#include "core/base/AtomicFile.h"
#include "core/base/TwError.h"
#include "core/bundles/OodleCodec.h"
#include "core/index/BundleIndex.h"
#include "minimapicons/MinimapIconSettingsStore.h"
#include "minimapicons/MinimapIconsLocalGenerator.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using tw::MinimapIconGame;
using Gen = tw::MinimapIconsLocalGenerator;

int Usage() {
    std::cerr << "usage: tw_minimap_probe --write-fixture DIR\n"
                 "       tw_minimap_probe --index PATH [--settings FILE] [--zoom TEXT] --out DIR\n";
    return 2;
}

// DIR joined with a game path, or nothing when the path would leave DIR.
std::optional<fs::path> Below(const fs::path& dir, const std::string& gamePath) {
    const fs::path relative(gamePath);
    if (gamePath.empty() || relative.is_absolute() || relative.has_root_name()) return std::nullopt;
    for (const fs::path& part : relative)
        if (part.empty() || part == "." || part == "..") return std::nullopt;
    return dir / relative;
}

int WriteFixture(const fs::path& dir) {
    auto codec = VuVereZaz::OodleCodec::CreateStatic();
    twtest::BundleIndexBuilder builder;
    for (const auto& file : twtest::minimap::ProbeFixtureFiles()) builder.Add("Folders/game", file.path, file.bytes);
    fs::create_directories(dir);
    const fs::path index = builder.WriteLoose(dir, *codec);
    const fs::path package = twtest::WritePackage(builder, dir, *codec);
    std::cout << "index=" << index.string() << "\npackage=" << package.string() << "\n";
    return 0;
}

int Run(const fs::path& indexPath, const std::optional<fs::path>& settingsPath, const std::optional<std::string>& zoom,
        const fs::path& out) {
    auto index = VuVereZaz::BundleIndex::Open(indexPath.string(), VuVereZaz::OodleCodec::CreateStatic());
    tw::MinimapIconSettings settings = tw::MinimapIconSettingsStore::Load(MinimapIconGame::Poe1);
    if (settingsPath && !tw::MinimapIconSettingsStore::TryLoad(*settingsPath, MinimapIconGame::Poe1, settings)) {
        std::cerr << "no settings file at " << settingsPath->string() << "\n";
        return 1;
    }
    tw::ReplacementMap safety;
    tw::ReplacementMap generated;
    const std::int32_t safetyCount = Gen::AddSafetyMarkerReplacements(*index, settings, safety, MinimapIconGame::Poe1);
    const std::int32_t generatedCount = Gen::GenerateAsync(
        *index, settings, generated, MinimapIconGame::Poe1,
        zoom ? std::optional<QString>(QString::fromStdString(*zoom)) : std::nullopt);
    std::cout << "marker safety rewrites=" << safetyCount << "\nlocal minimap icons generated=" << generatedCount << "\n";

    int written = 0;
    for (const tw::ReplacementMap* map : {&safety, &generated}) {
        for (const auto& entry : *map) {
            const std::optional<fs::path> target = Below(out, entry.path);
            if (!target) {
                std::cerr << "refused: " << entry.path << "\n";
                return 1;
            }
            fs::create_directories(target->parent_path());
            VuVereZaz::WriteFileAtomically(*target, entry.bytes);
            ++written;
        }
    }
    std::cout << "files written=" << written << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> fixture, index, settings, out;
    std::optional<std::string> zoom;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (arg == "--write-fixture") fixture = value;
        else if (arg == "--index") index = value;
        else if (arg == "--settings") settings = value;
        else if (arg == "--zoom") zoom = value;
        else if (arg == "--out") out = value;
        else return Usage();
    }
    try {
        if (fixture) return WriteFixture(*fixture);
        if (index && out) return Run(*index, settings, zoom, *out);
        return Usage();
    } catch (const VuVereZaz::TwError& e) {
        std::cerr << e.FullText() << "\n";
        return 1;
    }
}
