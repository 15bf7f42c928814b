// Runs the beasts generator by hand over an archive, or writes the test
// fixture to look at.
//
//   tw_beasts_probe --write-fixture DIR
//   tw_beasts_probe --index PATH [--settings FILE] --out DIR
//
// PATH is a "_.index.bin" or a "Content.ggpk". Without --settings the saved
// beast settings are used. Every map entry is written under DIR at its game
// path; a path that would leave DIR is refused.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "beasts/BeastJsonContext.h"
#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastsLocalGenerator.h"
#include "core/base/AtomicFile.h"
#include "core/base/TwError.h"
#include "core/session/ArchiveSession.h"
#include "tests/support/beasts/BeastsFixture.h"

namespace fs = std::filesystem;

namespace {

// Reads the options into four strings, then either writes the fixture and stops, or opens an
// archive and runs both generator passes into one replacement map. The map's entries are then
// written below the output folder, each path being checked before it is joined to that folder. The
// exit status is 0 when everything was written, 1 after a refused entry or an exception, and 2 for
// a wrong command line.
int Usage() {
    std::fprintf(stderr,
                 "usage: tw_beasts_probe --write-fixture DIR\n"
                 "       tw_beasts_probe --index PATH [--settings FILE] --out DIR\n");
    return 2;
}

// Relative segments only: no empty, ".", ".." or drive-like segment, no backslash or NUL.
bool IsSafeGamePath(std::string_view path) {
    if (path.empty()) return false;
    std::size_t start = 0;
    // The bound is inclusive so that a trailing slash is caught. For "a/" the first pass takes "a"
    // and sets start to 2, the size of the path; the second pass then sees an empty segment and
    // refuses.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // The empty segment also covers a leading slash. Joining an absolute path to the output
        // folder would discard the folder, so "/a" must not get through.
        if (segment.empty() || segment == "." || segment == "..") return false;
        // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view
        // would end before it. The colon rules out drive forms such as "C:".
        if (segment.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reports whatever kept the file from opening as not found, not just a missing file.
    if (!in) VuVereZaz::Throw(VuVereZaz::ErrorKind::FileNotFound, "Cannot read '" + path.string() + "'.");
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
    std::string fixture, indexPath, settingsPath, out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Every option takes a value, so an argument in last place is an error whatever its name.
        // When an option is repeated, the last value wins.
        if (i + 1 >= argc) return Usage();
        if (arg == "--write-fixture") fixture = argv[++i];
        else if (arg == "--index") indexPath = argv[++i];
        else if (arg == "--settings") settingsPath = argv[++i];
        else if (arg == "--out") out = argv[++i];
        else return Usage();
    }
    try {
        // The fixture option takes precedence: with it set, the index, settings and output options
        // are ignored.
        if (!fixture.empty()) {
            const auto codec = VuVereZaz::OodleCodec::CreateStatic();
            const fs::path written = twtest::beasts::Builder().WriteLoose(fixture, *codec);
            std::printf("fixture index: %s\n", written.string().c_str());
            return 0;
        }
        if (indexPath.empty() || out.empty()) return Usage();

        // The saved settings are loaded even when a settings file is given, and are then replaced.
        tw::BeastSettings settings = tw::BeastSettingsStore::Load();
        if (!settingsPath.empty()) {
            const auto parsed = tw::BeastJsonContext::Deserialize(ReadAll(settingsPath));
            // A file that parses to nothing falls back to the defaults; either way the settings
            // pass through Normalize before use.
            settings = tw::BeastSettingsStore::Normalize(parsed ? *parsed : tw::BeastSettingsStore::Default());
        }
        const auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(indexPath, "static://oo2core");
        tw::ReplacementMap map;
        // Both passes add to the same map, the safety markers first, so the entry count printed
        // below covers the two together.
        const std::int32_t safety = tw::BeastsLocalGenerator::AddSafetyMarkerReplacements(session->Index(), settings, map);
        const std::int32_t generated = tw::BeastsLocalGenerator::GenerateAsync(session->Index(), settings, map);
        std::printf("marker safety rewrites=%d\nlocal beasts generated=%d\nmap entries=%zu\n", safety, generated, map.Size());

        const fs::path root = fs::absolute(out);
        int refused = 0;
        for (const tw::ReplacementMap::Entry& entry : map) {
            if (!IsSafeGamePath(entry.path)) {
                std::fprintf(stderr, "refused: %s\n", entry.path.c_str());
                ++refused;
                // A refused entry does not stop the run: the remaining ones are still written, and
                // the count turns the exit status to 1 at the end.
                continue;
            }
            const fs::path target = root / fs::path(entry.path);
            // The folder must exist before the file is written; create_directories accepts one
            // that is already there.
            fs::create_directories(target.parent_path());
            VuVereZaz::WriteFileAtomically(target, entry.bytes);
        }
        return refused == 0 ? 0 : 1;
    } catch (const VuVereZaz::TwError& e) {
        std::fprintf(stderr, "%s\n", e.FullText().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
