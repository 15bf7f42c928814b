// A seeded stand-in for the game's stat description folder, for benchmarks:
// about 900 files and 150 MB of UTF-16 text with a mark. The largest file is
// 40 MB, a few more are several MB, and most are small and sit in a
// sub-folder (our estimate of a real install). Each block has one stat id,
// two variants and three language sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

namespace twtest {

struct SyntheticStatFile {
    std::string path;  // below "metadata/statdescriptions/"
    std::vector<std::uint8_t> bytes;
};

struct SyntheticStatShape {
    std::uint64_t seed = 1;
    double scale = 1.0;  // multiplies every file's size (0.01 for a quick run)
};

std::vector<SyntheticStatFile> GenerateStatDescriptionSet(const SyntheticStatShape& shape);

// The English text of a block's first variant, as the generator writes it
// ("{0}% increased" and two words, unique per file and block).
QString SyntheticStatText(std::size_t fileIndex, std::size_t blockIndex);
QString SyntheticStatId(std::size_t fileIndex, std::size_t blockIndex);

}  // namespace twtest
