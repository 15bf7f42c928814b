// The whole generator over the fixture with the 33 default markers and zoom
// "2.0": every path it sets, with the SHA-256 of its bytes, against a
// checked-in manifest.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "core/base/Digest.h"
#include "tests/support/Files.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

using namespace tw;
using namespace twtest::minimap;
using Gen = MinimapIconsLocalGenerator;

const std::filesystem::path kManifest = std::filesystem::path(TW_MINIMAP_TEST_DATA) / "golden-run-manifest.txt";

// Builds the text that the golden file holds: the count, then one line of digest, two spaces and
// path for each entry.
std::string Manifest(std::int32_t count, const ReplacementMap& map) {
    std::vector<std::string> lines;
    for (const auto& entry : map) lines.push_back(VuVereZaz::ToHex(VuVereZaz::Sha256(entry.bytes)) + "  " + entry.path);
    // Sorting by path, from character 66 on, keeps the text independent of the map's order.
    // Sorting whole lines would order them by digest, so one changed file would also move its
    // line.
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return a.substr(66) < b.substr(66);
    });
    std::string text = "count=" + std::to_string(count) + "\n";
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(MinimapPipeline, GoldenRunMatchesTheManifest) {
    auto archive = BuildMemoryArchive(ProbeFixtureFiles());
    ReplacementMap map;
    const std::int32_t count = Gen::GenerateAsync(*archive.index, MinimapIconSettings::Default(), map,
                                                  MinimapIconGame::Poe1, QStringLiteral("2.0"));
    const std::string manifest = Manifest(count, map);
    // With the variable set, the run replaces the manifest and returns without comparing. Binary
    // mode keeps '\n' as written, which the byte comparison relies on.
    if (std::getenv("TW_WRITE_GOLDEN")) {
        std::ofstream(kManifest, std::ios::binary) << manifest;
        return;
    }
    const auto golden = twtest::ReadFile(kManifest);
    EXPECT_EQ(manifest, std::string(golden.begin(), golden.end()));
}

}  // namespace
