/*
 * Checks the codec wrapper at its edges: a compress and decompress round trip, the results for bad
 * or empty input, the rules for the library path, and use after Dispose. Failures are caught as
 * TwError values, whose kind, parameter name and message are compared. Most cases use the
 * statically linked codec; the Load cases also go through file paths.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/bundles/OodleCodec.h"
#include "core/base/TwError.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"

using VuVereZaz::ErrorKind;
using VuVereZaz::OodleCodec;
using VuVereZaz::TwError;

namespace {

using twtest::FailureOf;

TEST(OodleCodec, StaticRoundTripThroughTheBridge) {
    auto codec = OodleCodec::CreateStatic();
    std::vector<std::uint8_t> raw(70000);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = std::uint8_t(i % 251);
    // The bound is a worst case, so the buffer is usually larger than the result. Decompress must
    // therefore get just the first n bytes.
    std::vector<std::uint8_t> packed(std::size_t(codec->GetCompressedBufferSizeNeeded(std::int64_t(raw.size()))));
    const auto n = codec->Compress(raw, packed);
    ASSERT_GT(n, 0);
    std::vector<std::uint8_t> out(raw.size());
    EXPECT_EQ(codec->Decompress({packed.data(), std::size_t(n)}, out), std::int32_t(raw.size()));
    EXPECT_EQ(out, raw);
    EXPECT_EQ(codec->GetCompressedBufferSizeNeeded(16), 290);
}

TEST(OodleCodec, DecompressOfGarbageOrEmptyReturnsZero) {
    auto codec = OodleCodec::CreateStatic();
    std::vector<std::uint8_t> out(8);
    // Undecodable input is reported by the return value 0, not by an exception, so callers have to
    // compare the result with the size they expect.
    EXPECT_EQ(codec->Decompress(std::vector<std::uint8_t>{1, 2, 3}, out), 0);
    EXPECT_EQ(codec->Decompress({}, {}), 0);
}

TEST(OodleCodec, CompressRefusesDestinationBelowBound) {
    auto codec = OodleCodec::CreateStatic();
    // The bound for 16 bytes is 290, so 289 is the largest destination that must be refused.
    std::vector<std::uint8_t> raw(16, 1), packed(289);
    const auto e = FailureOf([&] { codec->Compress(raw, packed); });
    EXPECT_EQ(e.Kind(), ErrorKind::Argument);
    EXPECT_EQ(e.ParamName(), "destination");
}

TEST(OodleCodec, LoadArgumentRules) {
    for (const char* blank : {"", "   ", "\t"}) {
        const auto e = FailureOf([&] { OodleCodec::Load(blank); });
        EXPECT_EQ(e.Kind(), ErrorKind::Argument);
        EXPECT_EQ(e.ParamName(), "libraryPath");
    }
    // Only the exact text names the linked codec; other spellings are file paths.
    EXPECT_EQ(OodleCodec::Load("static://oo2core")->LibraryPath(), "static://oo2core");
    for (const char* path : {"STATIC://oo2core", "/nonexistent/liboo2core.so"}) {
        const auto e = FailureOf([&] { OodleCodec::Load(path); });
        EXPECT_EQ(e.Kind(), ErrorKind::FileNotFound) << path;
        EXPECT_EQ(e.Message(), "Oodle library was not found.") << path;
        // The outer message is fixed text; the path that was tried appears in the inner failure.
        ASSERT_NE(e.Inner(), nullptr);
        EXPECT_NE(e.Inner()->Message().find(path), std::string::npos);
    }
}

TEST(OodleCodec, LibraryWithoutExportsFailsAsEntryPointNotFound) {
    // Any shared object without the three exports will do.
    const auto e = FailureOf([] { OodleCodec::Load("/lib/x86_64-linux-gnu/libz.so.1"); });
    EXPECT_EQ(e.Kind(), ErrorKind::EntryPointNotFound);
    EXPECT_NE(e.Message().find("OodleLZ_Decompress"), std::string::npos);
}

TEST(OodleCodec, DisposeIsIdempotentAndPerCodec) {
    auto a = OodleCodec::CreateStatic();
    auto b = OodleCodec::CreateStatic();
    a->Dispose();
    a->Dispose();
    std::vector<std::uint8_t> out(1);
    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type. On a live codec the empty Decompress returns 0 and the one-byte Compress is an
    // Argument failure, so ObjectDisposed also shows that the disposed check comes first.
    for (auto call : {+[](OodleCodec& c, std::vector<std::uint8_t>& o) { c.Decompress({}, o); },
                      +[](OodleCodec& c, std::vector<std::uint8_t>& o) { c.Compress(o, o); },
                      +[](OodleCodec& c, std::vector<std::uint8_t>&) { c.GetCompressedBufferSizeNeeded(1); }}) {
        EXPECT_EQ(FailureOf([&] { call(*a, out); }).Kind(), ErrorKind::ObjectDisposed);
    }
    EXPECT_EQ(b->GetCompressedBufferSizeNeeded(16), 290);
}

}  // namespace
