/*
 * Checks that downloaded bytes are accepted when they load as a bundle index and refused
 * otherwise. The fixture builds a small good index and states in one helper what a refusal looks
 * like. The tests then feed the check broken bytes, bundle names that leave the folder and an
 * index with no files. The last test runs both outcomes over loopback servers: a patch server
 * names the CDN address, the client downloads from there, and the check judges the bytes.
 */
#include <gtest/gtest.h>

#include "core/patchserver/OriginalIndexCheck.h"
#include "core/patchserver/PatchCdnClient.h"
#include "core/base/TwError.h"
#include "tests/support/service/PatchServerLoopback.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"

using namespace VuVereZaz;
using twtest::BundleIndexBuilder;

namespace {

class PatchServerIndexCheck : public ::testing::Test {
protected:
    std::shared_ptr<OodleCodec> codec = OodleCodec::CreateStatic();

    std::vector<std::uint8_t> GoodIndex() const {
        BundleIndexBuilder b;
        b.Add("Folders/data", "data/mods.dat", twtest::Bytes("mods"));
        b.Add("Folders/art", "art/a.dds", twtest::Bytes("dds"));
        return b.IndexFile(*codec);
    }

    // ASSERT_NE needs a void function and ends just this helper, not the calling test; it keeps
    // the two reads of Inner below it from using null.
    void ExpectRefused(std::span<const std::uint8_t> bytes) const {
        const auto e = twtest::FailureOf([&] { CheckOriginalIndexBytes(bytes, codec); });
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidData);
        EXPECT_EQ(e.Message(), "Downloaded restore index payload does not load as a bundle index.");
        // The reason is kept, as text only.
        ASSERT_NE(e.Inner(), nullptr);
        EXPECT_EQ(e.Inner()->Kind(), ErrorKind::Generic);
        EXPECT_FALSE(e.Inner()->Message().empty());
    }
};

TEST_F(PatchServerIndexCheck, AcceptsAnIndexAndRefusesWhatIsNone) {
    const auto good = GoodIndex();
    EXPECT_NO_THROW(CheckOriginalIndexBytes(good, codec));

    const std::string html = "<html><body>Service Unavailable</body></html>";
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<std::uint8_t> flipped = good;
    // The length and bytes 0 to 11 stay as built. Bytes 12, 15, 18 and so on do change, since an
    // XOR with a nonzero value alters a byte.
    for (std::size_t i = 12; i < flipped.size(); i += 3) flipped[i] ^= 0x5A;
    const std::vector<std::vector<std::uint8_t>> garbage = {
        {}, twtest::Bytes(html), truncated, flipped, std::vector<std::uint8_t>(4096, 0xFF)};
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectRefused(garbage[i]);
    }
}

TEST_F(PatchServerIndexCheck, BundleNamesMustStayInsideTheBundleFolder) {
    // Folders/../../x goes one folder down and two up, so it ends outside although it starts
    // inside.
    for (const char* name : {"../../outside", "/etc/evil", "Folders/../../x", "C:stream"}) {
        SCOPED_TRACE(name);
        BundleIndexBuilder b;
        b.Add(name, "data/x.dat", twtest::Bytes("x"));
        ExpectRefused(b.IndexFile(*codec));
    }
}

TEST_F(PatchServerIndexCheck, AnIndexWithoutFilesIsRefused) {
    BundleIndexBuilder b;
    ExpectRefused(b.IndexFile(*codec));
}

// The whole road: handshake, download, check.
TEST_F(PatchServerIndexCheck, GarbageFromTheCdnIsRefusedAndAnIndexPasses) {
    const auto good = GoodIndex();
    const std::string garbage = "<html>404 but with status 200</html>";
    twtest::LoopbackHttpServer cdn;
    cdn.Routes().Get("/good/Bundles2/_.index.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(good.begin(), good.end()), "application/octet-stream");
    });
    cdn.Routes().Get("/garbage/Bundles2/_.index.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(garbage, "text/html");
    });
    cdn.Start();

    for (const std::string path : {"/good/", "/garbage/"}) {
        SCOPED_TRACE(path);
        twtest::LoopbackTcpServer server([&](twtest::TcpPeer& peer) {
            peer.Read(2);
            // The address sent ends in /good/ or /garbage/, and the client appends
            // Bundles2/_.index.bin to it, which gives the routes registered above.
            peer.Send(twtest::HandshakeReply(twtest::Ascii16(cdn.Base() + path)));
            peer.AwaitClientClose();
        });
        const auto bytes = PatchCdnClient::DownloadOriginalIndexAsync(server.Endpoint(), {});
        if (path == "/good/") {
            EXPECT_EQ(bytes, good);
            EXPECT_NO_THROW(CheckOriginalIndexBytes(bytes, codec));
        } else {
            // The download does not judge content: the HTML arrives unchanged, and it is the check
            // that refuses it.
            EXPECT_EQ(bytes, twtest::Bytes(garbage));
            ExpectRefused(bytes);
        }
    }
}

}  // namespace
