// The file list and file contents of a synthetic game install: game-like
// folder trees under art/, metadata/, data/, audio/ and shaders/, typical
// extensions, and a size mix of many small text files, fewer textures and
// meshes, and a few large tables and sounds. Everything follows from the seed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace twtest {

// What the content of a file looks like, for its bytes and its compressibility.
enum class SyntheticKind : std::uint8_t { Text, Utf16Text, Texture, Mesh, Audio, Table };

struct SyntheticFile {
    std::string path;  // lower case, '/' separated, no leading slash
    std::int32_t size = 0;
    SyntheticKind kind = SyntheticKind::Text;
};

struct SyntheticGameShape {
    std::uint64_t seed = 1;
    std::int32_t fileCount = 1'000'000;
    std::int32_t bundleCount = 20'000;
};

// fileCount files with unique paths, grouped by folder (the files of one
// folder are consecutive). Sizes average about 2 KiB.
std::vector<SyntheticFile> GenerateGameFiles(const SyntheticGameShape& shape);

// The content of a file: file.size bytes, the same for the same seed and path.
void FillSyntheticContent(std::uint64_t seed, const SyntheticFile& file, std::span<std::uint8_t> out);
std::vector<std::uint8_t> SyntheticContent(std::uint64_t seed, const SyntheticFile& file);

}  // namespace twtest
