// Writes the fuzz seeds: the first 256 KiB block of each shared vector, with
// the raw-length prefix the fuzz target expects.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/FuzzInput.h"

namespace {

// The count is how many bytes precede the first block in that vector file; they are skipped and
// never reach the seed.
struct Vector {
    const char* file;
    std::size_t prefixBytes;
};

constexpr Vector kVectors[] = {{"xml.kraken", 4}, {"xml.mermaid", 4}, {"xml.leviathan", 8}};
// This must stay within kMaxRawLength, or the mask in RawLength would make the target read a
// different length than the seed declares.
constexpr std::size_t kBlockSize = 0x40000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VECTOR_DIR SEED_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path vectors = argv[1];
    const std::filesystem::path seeds = argv[2];
    std::filesystem::create_directories(seeds);
    for (const auto& v : kVectors) {
        // A file that can't be opened reads as empty and ends in the "too short" exit below. Seeds
        // written for earlier vectors stay in place.
        std::ifstream in(vectors / v.file, std::ios::binary);
        const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()};
        // Block header (2 bytes), quantum header (3 bytes, no CRC), payload.
        const std::size_t at = v.prefixBytes;
        if (file.size() < at + 5) {
            std::fprintf(stderr, "%s: too short\n", v.file);
            return 1;
        }
        // The low 18 bits of the big-endian header hold the payload size minus one. Bytes 00 12 34
        // give 0x1234 + 1 = 4661, so the block takes 4666 bytes with its 5 header bytes.
        const std::size_t quantum =
            ((std::size_t(file[at + 2]) << 16 | std::size_t(file[at + 3]) << 8 | file[at + 4]) & 0x3FFFF) + 1;
        const std::size_t blockBytes = 5 + quantum;
        if (file.size() < at + blockBytes) {
            std::fprintf(stderr, "%s: truncated first block\n", v.file);
            return 1;
        }
        // Low byte first, as RawLength reads it: 0x40000 becomes 00 00 04. Both headers are copied
        // after it, because the target hands everything past the prefix to the decoder.
        std::vector<std::uint8_t> seed = {std::uint8_t(kBlockSize), std::uint8_t(kBlockSize >> 8),
                                          std::uint8_t(kBlockSize >> 16)};
        seed.insert(seed.end(), file.begin() + long(at), file.begin() + long(at + blockBytes));
        std::ofstream out(seeds / (std::string(v.file) + ".block1"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
    }
    return 0;
}
