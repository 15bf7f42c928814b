/*
 * Runs the restore index lookup against a local fake service and checks which source supplies the
 * bytes, what is logged and what ends up in the on-disk cache. The shared harness ties a temporary
 * folder, the fake, a client and a log collector to one lookup object. A table of cases sets
 * faults on the fake or plants cache files, runs the lookup once and then inspects request counts
 * and files. The remaining tests call the path, pruning, link and validity helpers directly, and
 * check how the patch server settings are parsed.
 */
#include <gtest/gtest.h>

#include "core/base/Digest.h"
#include "engine/RestoreIndexSources.h"
#include "service/ServiceClient.h"
#include "service/ServiceSettings.h"
#include "tests/support/CollectedLines.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/service/FakeGameService.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace fs = std::filesystem;
using twtest::FakeFault;
using twtest::FakeGameModel;
using twtest::MakeFault;
using twtest::FakeGameService;
using twtest::FakeRoute;
using tw::RestoreIndexSources;

namespace {

// The same 5000 bytes come back on each call, so a test can plant them, serve them and compare
// against them without sharing a buffer. The value wraps modulo 256: index 0 gives 7, index 9
// gives 286 and is stored as 30.
std::vector<std::uint8_t> IndexBytes() {
    std::vector<std::uint8_t> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + 7);
    return bytes;
}

// The version goes into both the model and its restore index, so the two agree unless a test sets
// a fault. An empty version is passed on as it is.
FakeGameModel Model(const std::string& version = "1.2.3") {
    FakeGameModel model;
    model.Version = version;
    model.RestoreIndex = twtest::FakeRestoreIndex{IndexBytes(), version, "PoE1"};
    return model;
}

// Members are built in declaration order, not in the order of the initializer list. The lookup
// object takes the client, the folder path and the log sink, so it has to stay declared last;
// destruction then also removes it before the things it was given.
struct Harness {
    // Given settings replace the fake's own, so the client can be pointed elsewhere while the fake
    // still runs and its counters can still be checked.
    explicit Harness(FakeGameModel model = Model(), std::optional<tw::ServiceSettings> settings = std::nullopt)
        : fake(std::move(model)), client(settings.value_or(fake.Settings())),
          sources({client, nullptr, data.Path(), {}, lines.Sink()}) {}

    // The defaults describe the ordinary run: official key, patch server endpoint present, version
    // 1.2.3 expected. Without an endpoint the lookup receives nullopt.
    std::vector<std::uint8_t> Run(const std::string& key = "TOfficial", bool withEndpoint = true,
                                  std::optional<std::string> expected = std::string("1.2.3")) {
        return sources.GetRestoreIndexViaApiOrCacheAsync(
            key, withEndpoint ? std::optional(fake.PatchServer()) : std::nullopt, expected);
    }
    bool Logged(const std::string& text) const { return lines.Contains(text); }
    int CountLogged(const std::string& text) const { return lines.Count(text); }
    // Streamed into failing assertions, so that a missing line is shown next to what was really
    // logged.
    std::string Log() const { return lines.Joined(); }
    // The layout is spelled out by hand instead of asking GetRestoreIndexCachePath, so a change of
    // folder order or file name in the engine makes these tests fail.
    fs::path Cache(const std::string& platform = "TOfficial", const std::string& version = "1.2.3") const {
        return data.Path() / "RestoreIndexCache" / "PoE1" / platform / version / "_.index.bin";
    }

    twtest::TempDir data;
    FakeGameService fake;
    tw::ServiceClient client;
    twtest::CollectedLines lines;
    RestoreIndexSources sources;
};

// Writes just the given file, without a digest file beside it. A case that accepts a planted copy
// therefore shows that the copy can be verified without one.
void Plant(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    twtest::WriteFile(file, bytes);
}

// Each row changes one situation and names the source that must answer. The expected version stays
// at the harness default of 1.2.3 for all rows.
TEST(RestoreIndexSourcesTest, SourcesInTheirOrder) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> arrange;
        std::string key = "TOfficial";
        bool withEndpoint = true;
        bool expectIndex = true;
        // Fragments that must occur in the log, written without their common prefix. Their order
        // is not checked.
        std::vector<std::string> logged;
        std::function<void(Harness&)> check;
    };
    // The rows follow the fallback order: cached copy, direct links, official patch CDN checked
    // against the information, API mirror, and finally the patch CDN without a check. To reach a
    // later source a row has to disable the earlier ones.
    const std::vector<Case> cases = {
        {"a valid cached copy: no download, other versions pruned",
         [](Harness& h) {
             // Three copies are planted but the log must report one pruned folder: 1.2.3 is the
             // version in use, and the last copy belongs to another platform. The logged size is
             // 5000 / 1024 = 4.88 KB.
             Plant(h.Cache(), IndexBytes());
             Plant(h.Cache("TOfficial", "1.2.2"), IndexBytes());
             Plant(h.Cache("THotcool", "1.2.2"), IndexBytes());
         },
         "TOfficial", true, true,
         {"using cached restore index platform=TOfficial, version=1.2.3, size=4.88 KB",
          "pruned old restore index cache folders=1, kept=1.2.3"},
         [](Harness& h) {
             // No link was followed and no information was requested, so the returned bytes came
             // from the planted file.
             EXPECT_EQ(h.fake.Requests(FakeRoute::RestoreLink), 0);
             EXPECT_EQ(h.fake.Requests(FakeRoute::RestoreIndexInfo), 0);
             // The version folder itself has to be gone, not just the index file inside it.
             EXPECT_FALSE(fs::exists(h.Cache("TOfficial", "1.2.2").parent_path()));
             EXPECT_TRUE(fs::exists(h.Cache("THotcool", "1.2.2")));
         }},
        {"direct links: downloaded, verified and cached with its digest",
         [](Harness&) {}, "TOfficial", true, true,
         {"direct restore index downloaded host=127.0.0.", "cached restore index platform=TOfficial, version=1.2.3"},
         [](Harness& h) {
             EXPECT_EQ(twtest::ReadFile(h.Cache()), IndexBytes());
             // The += operator appends to the file name, giving "_.index.bin.sha256"; the /
             // operator would have produced a path inside a folder named after the index.
             auto sha = h.Cache();
             sha += ".sha256";
             EXPECT_EQ(twtest::ReadFile(sha), twtest::Bytes(h.fake.RestoreIndexSha256()));
             EXPECT_EQ(h.fake.Requests(FakeRoute::RestoreIndexInfo), 0);
         }},
        {"a stale direct body: the information is asked next",
         [](Harness& h) { h.fake.SetFault(FakeRoute::RestoreIndexDirect, MakeFault([](auto& f) { f.StaleVersion = "1.2.2"; })); },
         "TOfficial", true, true,
         {"skipping stale direct restore index version=1.2.2, expected=1.2.3",
          "downloading restore index from official patch CDN platform=TOfficial"},
         [](Harness& h) {
             // The stale answer's links must not be followed, hence no link requests; the
             // information request takes over and its result is still cached.
             EXPECT_EQ(h.fake.Requests(FakeRoute::RestoreIndexInfo), 1);
             EXPECT_EQ(h.fake.Requests(FakeRoute::RestoreLink), 0);
             EXPECT_TRUE(fs::exists(h.Cache()));
         }},
        {"every direct link failing: one line per gateway, then the information path",
         [](Harness& h) { h.fake.SetFault(FakeRoute::RestoreLink, MakeFault([](auto& f) { f.CorruptBytes = true; })); },
         "TOfficial", true, true,
         {"direct restore index gateway failed host=127.0.0.2: Downloaded restore index hash mismatch.",
          "direct restore index gateway failed host=127.0.0.3: Downloaded restore index hash mismatch.",
          "direct restore index failed: InvalidDataException: Downloaded restore index hash mismatch.",
          "downloading restore index from official patch CDN"},
         [](Harness& h) { EXPECT_EQ(h.fake.Requests(FakeRoute::RestoreIndexInfo), 1); }},
        {"a longer body than the listed size is cut off and fails",
         [](Harness& h) {
             // The fault is on the description, not on the link route, so it is the listed size
             // that disagrees with the served bytes. The correct index must still end up in the
             // cache, which means a later source supplied it.
             h.fake.SetFault(FakeRoute::RestoreIndexDirect, MakeFault([](auto& f) { f.WrongSize = 100; }));
         },
         "TOfficial", true, true, {"direct restore index gateway failed host=127.0.0.2"},
         [](Harness& h) { EXPECT_EQ(twtest::ReadFile(h.Cache()), IndexBytes()); }},
        {"a CDN answer of the wrong size: the hash-check line, then the mirror",
         [](Harness& h) {
             // The 404 takes the direct links out of play, so the CDN is the first download tried.
             // Its wrong size must lead to exactly one mirror request.
             h.fake.SetFault(FakeRoute::RestoreIndexDirect, MakeFault([](auto& f) { f.Status = 404; }));
             h.fake.SetFault(FakeRoute::CdnIndex, MakeFault([](auto& f) { f.WrongSize = 10; }));
         },
         "TOfficial", true, true,
         {"official patch CDN restore index failed hash check.",
          "downloading restore index from API mirror platform=TOfficial, version=1.2.3"},
         [](Harness& h) { EXPECT_EQ(h.fake.Requests(FakeRoute::RestoreIndex), 1); }},
        {"Tencent with information and no cache: only the mirror",
         [](Harness& h) { h.fake.SetFault(FakeRoute::RestoreIndexDirect, MakeFault([](auto& f) { f.Status = 404; })); },
         "TTencent", false, true, {"downloading restore index from API mirror platform=TTencent"},
         [](Harness& h) {
             // This row passes no endpoint, so the patch server must not be contacted at all. The
             // result is cached under the row's own platform key.
             EXPECT_EQ(h.fake.PatchServerConnections(), 0);
             EXPECT_TRUE(fs::exists(h.Cache("TTencent")));
         }},
        {"a mirror answer with a wrong digest gives nothing",
         [](Harness& h) {
             // With the direct links gone and no endpoint, the mirror is the last source. Its
             // corrupt bytes must neither be returned nor written to the cache.
             h.fake.SetFault(FakeRoute::RestoreIndexDirect, MakeFault([](auto& f) { f.Status = 404; }));
             h.fake.SetFault(FakeRoute::RestoreIndex, MakeFault([](auto& f) { f.CorruptBytes = true; }));
         },
         "TTencent", false, false, {"downloaded restore index failed hash check."},
         [](Harness& h) { EXPECT_FALSE(fs::exists(h.Cache("TTencent"))); }},
        {"no description at all: the unchecked patch CDN",
         [](Harness& h) {
             // With both descriptions missing there is no size or digest to compare with. The
             // bytes are still returned, but they must not be cached, because a cached copy is
             // expected to have been verified.
             h.fake.SetFault(FakeRoute::RestoreIndexDirect, MakeFault([](auto& f) { f.Status = 404; }));
             h.fake.SetFault(FakeRoute::RestoreIndexInfo, MakeFault([](auto& f) { f.Status = 404; }));
         },
         "TOfficial", true, true, {"downloading restore index from official patch CDN platform=TOfficial"},
         [](Harness& h) { EXPECT_FALSE(fs::exists(h.Cache())); }},
        {"a stale information body goes straight to the unchecked patch CDN",
         [](Harness& h) {
             // Stale information is dropped as a whole, so its size and digest cannot be used. The
             // mirror is skipped too, and the unchecked result stays out of the cache.
             h.fake.SetFault(FakeRoute::RestoreIndexDirect, MakeFault([](auto& f) { f.Status = 404; }));
             h.fake.SetFault(FakeRoute::RestoreIndexInfo, MakeFault([](auto& f) { f.StaleVersion = "1.0"; }));
         },
         "TOfficial", true, true, {"skipping stale restore index info version=1.0, expected=1.2.3"},
         [](Harness& h) {
             EXPECT_EQ(h.fake.Requests(FakeRoute::RestoreIndex), 0);
             EXPECT_FALSE(fs::exists(h.Cache()));
         }},
        {"a cache that cannot be written still returns the verified bytes",
         [](Harness& h) { Plant(h.data.Path() / "RestoreIndexCache" / "PoE1", twtest::Bytes("a file, not a folder")); },
         "TOfficial", true, true, {"cache write failed: IOException: "}, [](Harness&) {}},
        {"a cached copy that does not verify is downloaded again and replaced",
         [](Harness& h) { Plant(h.Cache(), twtest::Bytes("damaged")); },
         "TOfficial", true, true, {"cached restore index platform=TOfficial"},
         [](Harness& h) { EXPECT_EQ(twtest::ReadFile(h.Cache()), IndexBytes()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per row keeps request counts, planted files and log lines from leaking
        // into the next one.
        Harness h;
        // Faults and planted files must be in place before the run, since the lookup happens once
        // and the checks read what it left behind.
        c.arrange(h);
        const auto bytes = h.Run(c.key, c.withEndpoint);
        // An empty vector is how the lookup reports that no source gave an index.
        EXPECT_EQ(bytes, c.expectIndex ? IndexBytes() : std::vector<std::uint8_t>{});
        for (const auto& line : c.logged) EXPECT_TRUE(h.Logged("Restore phase | " + line)) << line << "\n" << h.Log();
        c.check(h);
    }
}

// Without a version there is no name for the version folder, so the digest takes its place. No
// expected version is passed either, as 1.2.3 would not match the empty one.
TEST(RestoreIndexSourcesTest, EmptyVersionNamesTheFolderAfterTheDigest) {
    Harness h(Model(""));
    EXPECT_EQ(h.Run("TOfficial", true, std::nullopt), IndexBytes());
    EXPECT_TRUE(fs::exists(h.Cache("TOfficial", h.fake.RestoreIndexSha256()))) << h.Log();
}

// The endpoint is passed as usual, yet the patch server must see no connection. This differs from
// the row where both descriptions answer 404 and the unchecked CDN is used: a service that cannot
// be reached ends the lookup.
TEST(RestoreIndexSourcesTest, UnreachableServiceGivesNothing) {
    const auto settings = twtest::ServiceSettingsFor(std::vector<std::string>{twtest::RefusingLoopbackUrl()});
    Harness h(Model(), settings);
    EXPECT_TRUE(h.Run().empty());
    EXPECT_TRUE(h.Logged("Restore phase | API restore index metadata failed, falling back if possible: HttpRequestException: ")) << h.Log();
    EXPECT_EQ(h.fake.PatchServerConnections(), 0);
}

TEST(RestoreIndexSourcesTest, CacheSegmentsAreSinglePlainNames) {
    // One character over the limit; the table also holds a name of exactly 100, which must pass
    // unchanged.
    const std::string longName(101, 'v');
    // A shortened name is the first 64 characters, a dash and 16 hex digits of the digest of the
    // full name, 81 characters in all. The digest keeps long names with the same beginning apart.
    const auto longDigest = VuVereZaz::ToHex(VuVereZaz::Sha256(twtest::Bytes(longName))).substr(0, 16);
    // A slash or a NUL becomes one underscore each, and names that are empty or mean the current
    // or parent folder become "_". Three dots are an ordinary name and stay. The explicit length 3
    // is needed because a plain literal would end at the NUL.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.2.3", "1.2.3"}, {"a/b", "a_b"}, {"..", "_"}, {".", "_"}, {"", "_"},
        {std::string("a\0b", 3), "a_b"}, {"...", "..."}, {"a\\b", "a\\b"},
        {std::string(100, 'v'), std::string(100, 'v')}, {longName, std::string(64, 'v') + "-" + longDigest},
        {"/../", "_.._"},
    };
    for (const auto& [segment, expected] : cases) EXPECT_EQ(RestoreIndexSources::SanitizeRestoreCacheSegment(segment), expected);

    Harness h;
    const auto root = h.data.Path() / "RestoreIndexCache";
    EXPECT_EQ(h.sources.GetRestoreIndexCachePath("PoE1", "a/b", "1", "ab"), root / "PoE1" / "a_b" / "1" / "_.index.bin");
    // An empty version falls back to the digest, which is cleaned like any other segment: "AB/CD"
    // becomes "AB_CD". With version "1" above, the digest does not appear in the path.
    EXPECT_EQ(h.sources.GetRestoreIndexCachePath("PoE1", "..", "", "AB/CD"), root / "PoE1" / "_" / "AB_CD" / "_.index.bin");
}

// Pruning receives the path of the index to keep, and removes the other version folders next to it
// within the same platform folder.
TEST(RestoreIndexSourcesTest, PruneNeverLeavesOnePlatformsVersions) {
    Harness h;
    const auto root = h.data.Path() / "RestoreIndexCache";
    Plant(h.Cache("TOfficial", "1.0"), IndexBytes());
    Plant(h.Cache("THotcool", "1.0"), IndexBytes());
    // An empty platform is its own folder "_": the siblings stay.
    const auto emptyPlatform = h.sources.GetRestoreIndexCachePath("PoE1", "", "1.2.3", "ab");
    Plant(emptyPlatform, IndexBytes());
    h.sources.PruneRestoreIndexCache(emptyPlatform);
    // A path that is not three folders below the root prunes nothing.
    h.sources.PruneRestoreIndexCache(root / "PoE1" / "_.index.bin");
    // The ".." cancels "x", so this file really lies two folders below the root. Counting path
    // parts without resolving them would get the depth wrong.
    h.sources.PruneRestoreIndexCache(root / "PoE1" / "TOfficial" / "x" / ".." / "_.index.bin");
    // The depth is right here, but the path lies outside the cache root.
    h.sources.PruneRestoreIndexCache(h.data.Path() / "elsewhere" / "a" / "b" / "_.index.bin");
    EXPECT_TRUE(fs::exists(h.Cache("TOfficial", "1.0")));
    EXPECT_TRUE(fs::exists(h.Cache("THotcool", "1.0")));
    EXPECT_TRUE(fs::exists(emptyPlatform));

    // Version 2.0 was never written: the path alone decides what is kept. The old version goes and
    // the other platform's folder stays.
    h.sources.PruneRestoreIndexCache(h.Cache("TOfficial", "2.0"));
    EXPECT_FALSE(fs::exists(h.Cache("TOfficial", "1.0").parent_path()));
    EXPECT_TRUE(fs::exists(h.Cache("THotcool", "1.0")));
}

// Links are gathered from the list first and then from the single field. Blank entries are
// dropped, and so are repeats that differ only in case; the first spelling and the order are kept,
// so five candidates leave two.
TEST(RestoreIndexSourcesTest, DirectUrlsAndValidity) {
    tw::RestoreIndexDirectBody direct;
    direct.Urls = {"https://a/1", " ", "HTTPS://A/1", "https://b/1"};
    direct.Url = "https://b/1";
    EXPECT_EQ(RestoreIndexSources::GetRestoreIndexDirectUrls(direct), (std::vector<std::string>{"https://a/1", "https://b/1"}));
    const auto bytes = IndexBytes();
    const auto sha = VuVereZaz::ToHex(VuVereZaz::Sha256(bytes));
    EXPECT_TRUE(RestoreIndexSources::IsRestoreIndexBytesValid(bytes, 5000, sha));
    std::string upper = sha;
    // The cast matters because toupper is undefined for negative values, which a plain char may
    // hold. The upper-case digest must be accepted like the lower-case one.
    for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(RestoreIndexSources::IsRestoreIndexBytesValid(bytes, 5000, upper));
    // Size and digest are checked independently: a correct digest does not excuse a size that is
    // off by one, nor the reverse.
    EXPECT_FALSE(RestoreIndexSources::IsRestoreIndexBytesValid(bytes, 4999, sha));
    EXPECT_FALSE(RestoreIndexSources::IsRestoreIndexBytesValid(bytes, 5000, std::string(64, '0')));
    // A missing or empty expected version accepts whatever is offered. Otherwise the versions must
    // match, ignoring case.
    EXPECT_TRUE(RestoreIndexSources::IsExpectedRestoreVersion("1.2.3", std::nullopt));
    EXPECT_TRUE(RestoreIndexSources::IsExpectedRestoreVersion("x", std::string()));
    EXPECT_TRUE(RestoreIndexSources::IsExpectedRestoreVersion("V1", std::string("v1")));
    EXPECT_FALSE(RestoreIndexSources::IsExpectedRestoreVersion("1.2.2", std::string("1.2.3")));
}

// Host and port are flat members in the JSON but are read back as endpoints, so the test follows
// the values through both forms.
TEST(RestoreIndexSourcesSettings, PatchServerMembersRoundTripAndBadOnesAreNamed) {
    const auto defaults = tw::ServiceSettings{};
    EXPECT_EQ(defaults.PatchServerPoe1Global.Host, "patch.pathofexile.com");
    EXPECT_EQ(defaults.PatchServerPoe1Global.Port, 12995);
    // The Taiwan host is empty by default while its port is already set, so only the host has to
    // be supplied.
    EXPECT_EQ(defaults.PatchServerPoe1Taiwan.Host, "");
    EXPECT_EQ(defaults.PatchServerPoe1Taiwan.Port, 12999);
    EXPECT_EQ(defaults.DirectLinkTimeout, std::chrono::milliseconds(75'000));

    // 65535 is the highest port that must be accepted; the table below rejects 65536.
    const auto read = tw::ServiceSettings::Parse(
        R"({"PatchServerPoe1GlobalHost":"127.0.0.1","PatchServerPoe1GlobalPort":4000,)"
        R"("PatchServerPoe1TaiwanHost":"patch.example.tw","PatchServerPoe1TaiwanPort":65535,"DirectLinkTimeoutMilliseconds":5})",
        "service.json");
    EXPECT_EQ(read.PatchServerPoe1Global.Host, "127.0.0.1");
    EXPECT_EQ(read.PatchServerPoe1Global.Port, 4000);
    EXPECT_EQ(read.PatchServerPoe1Taiwan.Host, "patch.example.tw");
    EXPECT_EQ(read.PatchServerPoe1Taiwan.Port, 65535);
    EXPECT_EQ(read.DirectLinkTimeout, std::chrono::milliseconds(5));
    EXPECT_EQ(read.PatchServer().Poe1GlobalEndpoint.Port, 4000);
    // Index 0 selects the global endpoint and 1 the Taiwan one; any other index, such as 2, has
    // none, so callers have to test the result before using it.
    EXPECT_EQ(RestoreIndexSources::PatchServerEndpointFor(0, read)->Port, 4000);
    EXPECT_EQ(RestoreIndexSources::PatchServerEndpointFor(1, read)->Host, "patch.example.tw");
    EXPECT_FALSE(RestoreIndexSources::PatchServerEndpointFor(2, read));
    EXPECT_EQ(read.PatchServer().Poe1TaiwanEndpoint.Host, "patch.example.tw");

    const std::vector<std::pair<std::string, std::string>> bad = {
        {R"({"PatchServerPoe1GlobalPort":0})", "PatchServerPoe1GlobalPort"},
        {R"({"PatchServerPoe1TaiwanPort":65536})", "PatchServerPoe1TaiwanPort"},
        {R"({"PatchServerPoe1GlobalPort":"12995"})", "PatchServerPoe1GlobalPort"},
        {R"({"PatchServerPoe1GlobalHost":"https://patch.example"})", "PatchServerPoe1GlobalHost"},
        {R"({"PatchServerPoe1TaiwanHost":"patch/x"})", "PatchServerPoe1TaiwanHost"},
        {R"({"PatchServerPoe1GlobalHost":"a b"})", "PatchServerPoe1GlobalHost"},
        {R"({"PatchServerPoe1GlobalHost":"a\u0001"})", "PatchServerPoe1GlobalHost"},
        {R"({"PatchServerPoe1GlobalHost":5})", "PatchServerPoe1GlobalHost"},
    };
    for (const auto& [jsonText, member] : bad) {
        const std::string& json = jsonText;  // clang cannot capture a structured binding
        const auto failure = twtest::FailureOf([&] { tw::ServiceSettings::Parse(json, "/data/service.json"); });
        // The message must carry both the member and the path given to the parser, so that a user
        // can find the entry to correct.
        EXPECT_EQ(failure.Kind(), VuVereZaz::ErrorKind::InvalidData) << json;
        EXPECT_NE(failure.Message().find(member), std::string::npos) << failure.Message();
        EXPECT_NE(failure.Message().find("/data/service.json"), std::string::npos) << failure.Message();
    }
}

}  // namespace
