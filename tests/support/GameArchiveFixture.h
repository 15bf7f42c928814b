// A synthetic game archive in both of its forms, for benchmarks and fuzz
// seeds: a standalone "Bundles2" folder (index and bundle containers) and a
// package file holding the same Bundles2 tree. Bundles are built on several
// threads with the given codec; the large fixture is written once into a
// cache folder and reused while its key matches.
//
//   auto codec = OodleCodec::CreateStatic();
//   auto archive = twtest::EnsureCachedGameArchive(cacheRoot, {}, *codec);
//   auto index = BundleIndex::Open(archive.indexPath.string(), codec);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bundles/OodleCodec.h"
#include "tests/support/SyntheticGameFiles.h"

namespace twtest {

struct GameArchive {
    std::filesystem::path folder;
    std::filesystem::path packagePath;  // folder/Content.ggpk
    std::filesystem::path indexPath;    // folder/Bundles2/_.index.bin
    SyntheticGameShape shape;
    std::int64_t contentBytes = 0;      // all files' sizes
    std::int64_t bundleBytes = 0;       // all bundle containers' sizes
    std::int32_t folderCount = 0;
    double buildSeconds = 0;            // as measured when it was built
};

// Writes both forms into folder (created when missing). Bundle b holds the
// files [b·N/B, (b+1)·N/B) of GenerateGameFiles(shape); the index lists the
// file records in a shuffled order and one directory record per folder.
GameArchive WriteGameArchive(const std::filesystem::path& folder, const SyntheticGameShape& shape,
                             const VuVereZaz::OodleCodec& codec, int threads = 0);

// cacheRoot/<key>, built first unless a complete build is there. Concurrent
// callers wait for one another; an interrupted build is started over. A new
// build removes the builds of the same shape under other keys.
GameArchive EnsureCachedGameArchive(const std::filesystem::path& cacheRoot,
                                    const SyntheticGameShape& shape,
                                    const VuVereZaz::OodleCodec& codec, int threads = 0);

// Names the build: the fixture format version, the shape and a digest of the
// codec's output for a probe input, so a build made with another codec output
// is never reused.
std::string GameArchiveCacheKey(const SyntheticGameShape& shape, const VuVereZaz::OodleCodec& codec);

// The fixture a benchmark runs on: its shape, the cache folder and the build threads.
struct GameArchiveSettings {
    SyntheticGameShape shape;
    std::filesystem::path cache;
    int threads = 0;
};

// Takes --fixture_files=N, --fixture_bundles=N, --fixture_cache=DIR and
// --fixture_threads=N into settings; returns argv[0] and the other arguments.
std::vector<char*> TakeFixtureFlags(int argc, char** argv, GameArchiveSettings& settings);

}  // namespace twtest
