// How well the encoder does on the real library's xml vector.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/Format.h"
#include "codec/Oodle.h"
#include "codec/StreamEncoder.h"
#include "tests/support/Files.h"
#include "tests/support/Ooz.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kXmlSize = 5'345'280;

// The decoded xml vector: by our decoder, else by the independent one.
Bytes XmlVector() {
    // The stream proper starts after the first four bytes of the file, so those are cut off before
    // decoding.
    const Bytes file = twtest::ReadFile(twtest::OodleVectorsDir() / "xml.mermaid");
    const Bytes stream(file.begin() + 4, file.end());
    Bytes raw(kXmlSize);
    if (codec::Decompress(stream, raw) == kXmlSize) return raw;
    // With neither decoder able to produce the bytes, the empty result makes the test skip itself
    // instead of failing.
    if (!twtest::OozUnavailableReason().empty()) return Bytes{};
    auto decoded = twtest::OozDecode({{stream, kXmlSize}});
    return decoded[0].value_or(Bytes{});
}

}  // namespace

TEST(MermaidEncoder, XmlChunksCompressLikeANormalLevel) {
    const Bytes xml = XmlVector();
    if (xml.empty()) GTEST_SKIP() << "the xml vector could not be decoded here";
    std::size_t total = 0;
    // One buffer, sized for the bound of a full block, serves every chunk; only the returned sizes
    // are added up.
    Bytes out(codec::CompressedBoundFor(codec::format::kBlockSize));
    for (std::size_t at = 0; at < xml.size(); at += codec::format::kBlockSize) {
        // The last chunk is shorter: 5,345,280 bytes make 20 chunks of 262,144 and one of 102,400.
        const std::size_t n = std::min(codec::format::kBlockSize, xml.size() - at);
        total += codec::detail::WriteMermaidStream(std::span(xml.data() + at, n), out, nullptr);
    }
    RecordProperty("compressed", std::to_string(total));
    std::printf("xml as 256 KiB chunks: %zu bytes\n", total);
    // The limit is about 14.3 percent of the raw size.
    EXPECT_LE(total, 765'000u);
}
