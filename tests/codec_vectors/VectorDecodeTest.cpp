// The real library's streams of the Silesia `xml` file decode to the known bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/Oodle.h"
#include "core/base/Digest.h"
#include "tests/support/Files.h"

namespace {

constexpr std::size_t kRawSize = 5'345'280;

struct VectorCase {
    const char* file;
    std::size_t prefixBytes;  // the harness's size prefix before the stream
};

struct PrefixCase {
    std::size_t rawLength;
    const char* sha256;
};

// The shorter lengths are one block of 256 KiB and sixteen of them, so decoding has to stop
// cleanly at a block boundary.
const PrefixCase kPrefixes[] = {
    {kRawSize, "0e82e54e695c1938e4193448022543845b33020c8be6bf3bf3ead2224903e08c"},
    {262'144, "f2bbde07c2061c09fa41e4d4998c07847fbcc23d4ab166ca105a7f66ac8cd37b"},
    {4'194'304, "55d342402aac4aa1e300a7422e493c4cbbb5f29a63ad0dad26aec52d403f886c"},
};

void CheckVector(const VectorCase& v) {
    const auto file = twtest::ReadFile(twtest::OodleVectorsDir() / v.file);
    // Checked first, since the copy below reads prefixBytes bytes from the file.
    ASSERT_GT(file.size(), v.prefixBytes);
    std::uint64_t declared = 0;
    // A prefix shorter than eight bytes fills only the low part on a little-endian machine; the
    // rest stays zero from the initialiser. The prefix must never exceed eight bytes.
    std::memcpy(&declared, file.data(), v.prefixBytes);
    ASSERT_EQ(declared, kRawSize);
    const std::span<const std::uint8_t> stream(file.data() + v.prefixBytes, file.size() - v.prefixBytes);
    // The whole stream is passed each time, and only the size of the output tells the decoder
    // where to stop.
    for (const auto& p : kPrefixes) {
        std::vector<std::uint8_t> out(p.rawLength);
        ASSERT_EQ(codec::Decompress(stream, out), p.rawLength) << v.file << " raw " << p.rawLength;
        EXPECT_EQ(VuVereZaz::ToHex(VuVereZaz::Sha256(out)), p.sha256) << v.file << " raw " << p.rawLength;
    }
}

TEST(VectorDecode, Leviathan) { CheckVector({"xml.leviathan", 8}); }

}  // namespace
