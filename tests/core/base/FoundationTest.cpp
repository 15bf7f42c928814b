/*
 * Checks the base layer: chained errors, cancellation, byte reading and writing, digests, path
 * hashes and the data folder. Digests and hashes are compared with fixed values, since a changed
 * result would no longer match data hashed elsewhere. The other tests pin down error kinds, the
 * wording of messages and the state left after a failure.
 */
#include <gtest/gtest.h>

#include <stop_token>

#include "core/base/ByteReader.h"
#include "core/base/ByteWriter.h"
#include "core/base/Digest.h"
#include "core/base/Hash.h"
#include "core/base/TwError.h"
#include "tests/support/Files.h"

using namespace VuVereZaz;

namespace {

// The result only points into s. With a literal, the temporary string dies at the end of the full
// statement, so use the span within the same expression and do not store it.
std::span<const std::uint8_t> Span(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(TwError, ChainAndFullText) {
    // The third argument names the offending parameter, which the full text adds as "(Parameter
    // 'length')".
    auto inner = std::make_shared<TwError>(ErrorKind::ArgumentOutOfRange, "offset + length must be less than or equal to size", "length");
    TwError outer(ErrorKind::InvalidOperation, "Read failed.", {}, inner);
    EXPECT_EQ(outer.Inner()->Kind(), ErrorKind::ArgumentOutOfRange);
    // The outer error comes first, then each "--->" leads to its cause.
    EXPECT_EQ(outer.FullText(),
              "InvalidOperationException: Read failed. ---> ArgumentOutOfRangeException: offset + "
              "length must be less than or equal to size (Parameter 'length')");
}

TEST(TwError, CancellationIsAKind) {
    std::stop_source source;
    // A token without a request must pass silently; the same source throws once stopped.
    EXPECT_NO_THROW(ThrowIfCancelled(source.get_token()));
    source.request_stop();
    try {
        ThrowIfCancelled(source.get_token());
        FAIL();
    } catch (const TwError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::Cancelled);
    }
}

TEST(TwError, CurrentErrorWrapsForeignExceptions) {
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        // Works on the exception being handled, so it has to be called inside a catch block.
        auto e = CurrentError();
        EXPECT_EQ(e->Kind(), ErrorKind::Generic);
        EXPECT_EQ(e->Message(), "boom");
    }
}

TEST(ByteReader, ReadsLittleEndianAndRefusesOverrun) {
    // Writes 4 + 8 + 4 = 16 bytes, the offset expected in the error below.
    ByteWriter w;
    w.WriteU32(0x11223344);
    w.WriteU64(0x0102030405060708ULL);
    w.WriteI32(-2);
    const auto bytes = w.Take();
    ByteReader r(bytes, "test record");
    EXPECT_EQ(r.ReadU32(), 0x11223344u);
    EXPECT_EQ(r.ReadU64(), 0x0102030405060708ULL);
    EXPECT_EQ(r.ReadI32(), -2);
    try {
        r.ReadU8();
        FAIL();
    } catch (const TwError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::EndOfStream);
        // The message must carry the name given to the reader and the offset, so a damaged record
        // can be located.
        EXPECT_NE(e.Message().find("test record"), std::string::npos);
        EXPECT_NE(e.Message().find("offset 16"), std::string::npos);
    }
    // The refused read leaves the position alone. Seeking to 17 is one past the end of the data
    // and is refused too.
    EXPECT_EQ(r.Position(), 16u);
    EXPECT_THROW(r.Seek(17), TwError);
}

TEST(Digest, KnownVectors) {
    EXPECT_EQ(ToHex(Sha256(Span(""))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ToHex(Md5(Span("abc"))), "900150983cd24fb0d6963f7d28e17f72");
    // Feeding the data in pieces must give the digest of the whole, here "abc" from "a" and "bc".
    Sha256Hasher h;
    h.Update(Span("a"));
    h.Update(Span("bc"));
    EXPECT_EQ(ToHex(h.Final()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    VuVereZaz::Md5Hasher m;
    m.Update(Span("ab"));
    // An empty update in the middle must not change the digest.
    m.Update(Span(""));
    m.Update(Span("c"));
    EXPECT_EQ(ToHex(m.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

// Both hashes ignore a trailing slash, so "/" hashes like the empty path. They differ on case: the
// FNV path hash folds it, MurmurHash64A does not, so callers of the latter must settle the case
// themselves.
TEST(Hash, PathHashesFollowTheIndexRules) {
    EXPECT_EQ(MurmurHash64A(Span(""), 0x1337B33F), 0xF42A94E69CFF42FEULL);
    EXPECT_EQ(MurmurHash64A(Span("/"), 0x1337B33F), 0xF42A94E69CFF42FEULL);
    EXPECT_EQ(Fnv1a64PathHash(Span("")), 0x07E47507B4A92E53ULL);
    EXPECT_EQ(Fnv1a64PathHash(Span("/")), 0x07E47507B4A92E53ULL);
    EXPECT_EQ(Fnv1a64PathHash(Span("Data/Mods.dat")), Fnv1a64PathHash(Span("data/mods.dat")));
    EXPECT_EQ(Fnv1a64PathHash(Span("data/mods.dat/")), Fnv1a64PathHash(Span("data/mods.dat")));
    EXPECT_NE(MurmurHash64A(Span("Data/Mods.dat"), 0x1337B33F), MurmurHash64A(Span("data/mods.dat"), 0x1337B33F));
    EXPECT_EQ(MurmurHash64A(Span("data/mods.dat/"), 0x1337B33F), MurmurHash64A(Span("data/mods.dat"), 0x1337B33F));
}

TEST(Hash, MurmurHash2MatchesThePublishedFunction) {
    // Reference values of the published MurmurHash2 with seed 0.
    EXPECT_EQ(MurmurHash2(Span(""), 0), 0u);
    // MurmurHash2 works in blocks of four bytes: "a" is only a tail, "abcd" exactly one block, and
    // "hello" a block with a one-byte tail.
    EXPECT_EQ(MurmurHash2(Span("a"), 0), 0x92685F5Eu);
    EXPECT_EQ(MurmurHash2(Span("abcd"), 0), 0x26873021u);
    EXPECT_EQ(MurmurHash2(Span("hello"), 0), 0xE56129CBu);
}

}  // namespace

#include <cstdlib>

#include "core/base/DataFolder.h"
#include "tests/support/ScopedEnv.h"

namespace {

TEST(DataFolder, FollowsXdgConfigHomeOnlyWhenAbsolute) {
    twtest::TempDir dir;
    twtest::ScopedEnv env;
    // The temporary folder has an absolute path, so it is accepted as the base.
    env.Set("XDG_CONFIG_HOME", dir.Path().string());
    EXPECT_EQ(VuVereZaz::DataFolderPath(), dir.Path() / "Tarnwick1");
    // DataFolderPath only names the folder; EnsureDataFolder must also make it exist.
    EXPECT_TRUE(std::filesystem::is_directory(VuVereZaz::EnsureDataFolder()));
    env.Set("XDG_CONFIG_HOME", "relative/dir");
    // A relative value is ignored in favour of .config under the home folder. HOME must be set for
    // this check, as a path cannot be built from a null pointer.
    EXPECT_EQ(VuVereZaz::DataFolderPath(), std::filesystem::path(std::getenv("HOME")) / ".config" / "Tarnwick1");
}

}  // namespace
