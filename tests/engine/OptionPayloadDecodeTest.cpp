/*
 * Checks how binary option payloads become the replacement state of an apply run, from the
 * compressed block container down to single entries. A builder makes the payloads, a fake fetch
 * callback serves them by id, and the tests compare the resulting state; malformed payloads take
 * the same route and are matched by error kind and message. Path entries and hash entries go to
 * separate stores, and path matching ignores case. Protected payloads add no content and only
 * block paths for the selected ones. A few tests skip the fetch and call the decompression or the
 * entry decoding directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "core/bundles/OodleCodec.h"
#include "engine/OptionPayloadDecoding.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/OptionPayloadBuilder.h"

using twtest::Bytes;
using twtest::OptionPayloadBuilder;
using twtest::SharedCodec;
using VuVereZaz::ErrorKind;
using VuVereZaz::OodleCodec;

namespace {

using Blob = std::vector<std::uint8_t>;

// Copies the host's byte order, which is little-endian on the usual targets. Negative values keep
// their bit pattern, so -1 becomes four 0xFF bytes.
Blob Le32(std::int32_t v) {
    Blob b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Joins raw pieces without checking them, which lets the failure cases pair a size field with
// blocks that do not fit it.
Blob Concat(std::initializer_list<Blob> parts) {
    Blob out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One run's inputs: the selected payloads in order, the protected ones, the ignore entries.
struct RunSetup {
    // A vector of pairs and not a map, because the order matters: when two payloads write the same
    // path, the later data wins.
    std::vector<std::pair<std::string, Blob>> selected;
    std::vector<std::pair<std::string, Blob>> protectedPayloads;
    std::set<std::string> ignore;
};

struct RunResult {
    tw::ApplyRunState state;
    // One id list per call of the fetch callback, so its size shows how often the decoder fetched.
    std::vector<std::vector<std::string>> fetches;
};

// Runs the decoder over one setup and returns the state with the fetch log. The payload bytes
// reach the decoder only through the callback, which answers from served; the Options entries
// merely make the ids known.
RunResult RunDecode(const RunSetup& setup) {
    tw::ApplyRunInputs inputs;
    tw::OptionPayloads served;
    RunResult result;
    for (const auto& [id, bytes] : setup.selected) {
        inputs.options.Options[id] = "00";
        served[id] = bytes;
        result.state.serverSelectedOptions.push_back(id);
    }
    for (const auto& [id, bytes] : setup.protectedPayloads) {
        inputs.options.Options[id] = "00";
        served[id] = bytes;
        inputs.protectedSkillOptionNames.push_back(id);
    }
    inputs.SetIgnore(setup.ignore);
    // The callback refers to locals of this function, so the decoder must be done with it when the
    // call returns.
    tw::DecodeOptionPayloadsAsync(result.state, inputs, [&](const std::vector<std::string>& ids, std::stop_token) {
        result.fetches.push_back(ids);
        tw::OptionPayloads out;
        for (const auto& id : ids) out[id] = served.at(id);
        return out;
    });
    return result;
}

// Keeps the map's own iteration order, so comparing with the expected list checks the order of
// entries as well as their content.
std::vector<std::pair<std::string, std::string>> PathEntries(const tw::ReplacementMap& map) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : map) out.emplace_back(e.path, std::string(e.bytes.begin(), e.bytes.end()));
    return out;
}

Blob Payload(const OptionPayloadBuilder& b) { return b.Build(*SharedCodec()); }

struct DecodeCase {
    std::string name;
    RunSetup setup;
    std::vector<std::pair<std::string, std::string>> paths;  // expected replacement map, in order
    std::map<std::uint64_t, std::string> hashes;
    // Counts entries decoded, not entries left over: two writes to one path count 2 although one
    // path is stored.
    std::int32_t replacements = 0;
    // Counts entries of selected payloads that were skipped because their path is protected.
    std::int32_t protectedTargets = 0;
};

// 254 is the greatest path length that fits the single length byte, because 255 there announces
// the long form. The second path has 251 + 4 = 255 bytes and is the shortest that needs it.
const std::string k254(254, 'p');
const std::string k255 = std::string(251, 'q') + ".dds";

// Rows give selected, protected and ignored input, then paths, hashes and both counts. In the last
// row A's path and B's first path are protected, so 2 are skipped; A's hash and art/q.dds remain,
// so 2 are stored. In the ignore row the skipped path enters neither count, and the blank ignore
// entries match nothing; if they did, the second path would vanish too.
std::vector<DecodeCase> DecodeCases() {
    return {
        {"empty payload without blocks", {{{"A", Le32(0)}}, {}, {}}, {}, {}, 0, 0},
        {"paths of 254 and 255 bytes",
         {{{"A", Payload(OptionPayloadBuilder().AddPath(k254, Bytes("x")).AddPath(k255, Bytes("y")))}}, {}, {}},
         {{k254, "x"}, {k255, "y"}}, {}, 2, 0},
        {"short path in the long form, empty data",
         {{{"A", Payload(OptionPayloadBuilder().AddPath("a/b.txt", {}, true))}}, {}, {}},
         {{"a/b.txt", ""}}, {}, 1, 0},
        {"same path in other case across payloads: one entry, later data, first key",
         {{{"A", Payload(OptionPayloadBuilder().AddPath("Art/A.dds", Bytes("first")))},
           {"B", Payload(OptionPayloadBuilder().AddPath("art/a.dds", Bytes("second")))}},
          {}, {}},
         {{"Art/A.dds", "second"}}, {}, 2, 0},
        {"last entry of one payload wins, hashes too",
         {{{"A", Payload(OptionPayloadBuilder()
                             .AddHash(7, Bytes("h1")).AddPath("x/y", Bytes("1"))
                             .AddHash(7, Bytes("h2")).AddPath("X/Y", Bytes("2")))}},
          {}, {}},
         {{"x/y", "2"}}, {{7, "h2"}}, 4, 0},
        {"ignore entry in other case skips the path, the next entry is read",
         {{{"A", Payload(OptionPayloadBuilder()
                             .AddPath("metadata/Effects/x.ao", Bytes("skip"))
                             .AddPath("metadata/other/y.ao", Bytes("keep")))}},
          {}, {"effects/", "", "  "}},
         {{"metadata/other/y.ao", "keep"}}, {}, 1, 0},
        {"protected path skipped in every payload, protected hash still stored",
         {{{"A", Payload(OptionPayloadBuilder().AddPath("Art/P.dds", Bytes("a")).AddHash(9, Bytes("h")))},
           {"B", Payload(OptionPayloadBuilder().AddPath("art/p.DDS", Bytes("b")).AddPath("art/q.dds", Bytes("q")))}},
          {{"Skill", Payload(OptionPayloadBuilder().AddPath("ART/P.dds", Bytes("z")).AddHash(9, Bytes("z")))}},
          {}},
         {{"art/q.dds", "q"}}, {{9, "h"}}, 2, 2},
    };
}

TEST(OptionPayloadDecodeTest, StoresEntriesAsTheTableSays) {
    for (const auto& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        auto result = RunDecode(c.setup);
        EXPECT_EQ(PathEntries(result.state.customBundleAdditionsByPath), c.paths);
        std::map<std::uint64_t, std::string> hashes;
        for (const auto& [h, b] : result.state.pendingBundleReplacementsByHash) hashes[h] = std::string(b.begin(), b.end());
        EXPECT_EQ(hashes, c.hashes);
        EXPECT_EQ(result.state.decodedReplacementOperations, c.replacements);
        EXPECT_EQ(result.state.decodedProtectedOperations, c.protectedTargets);
        // Protected payloads are not counted: the last row has three payloads and an option count
        // of 2. An empty payload still counts as one.
        EXPECT_EQ(result.state.optionCount, std::int32_t(c.setup.selected.size()));
    }
}

TEST(OptionPayloadDecodeTest, LengthFormsOnTheWire) {
    const auto stream = OptionPayloadBuilder().AddPath(k254, {}).AddPath(k255, {}).EntryStream();
    EXPECT_EQ(stream[0], 254);
    // The first entry takes 1 length byte, 254 path bytes and a 4-byte data length with no data
    // after it, so the second starts at offset 259.
    EXPECT_EQ(stream[1 + 254 + 4], 255);
    EXPECT_EQ(stream[1 + 254 + 4 + 1], 255);  // uint16 length 255, little-endian
    EXPECT_EQ(stream[1 + 254 + 4 + 2], 0);
}

TEST(OptionPayloadDecodeTest, FetchesEachIdOnceSelectedThenProtected) {
    const auto p = Payload(OptionPayloadBuilder().AddPath("a/b", Bytes("1")));
    // Ids match without regard to case: "b" is already covered by the selected "B", and "c" by
    // "C". Five ids therefore become three in one fetch, each in the spelling seen first.
    RunSetup setup{{{"A", p}, {"B", p}}, {{"b", p}, {"C", p}, {"c", p}}, {}};
    auto result = RunDecode(setup);
    ASSERT_EQ(result.fetches.size(), 1u);
    EXPECT_EQ(result.fetches[0], (std::vector<std::string>{"A", "B", "C"}));
    // "b" reads the payload fetched as "B": its path is protected in both selected payloads.
    EXPECT_EQ(result.state.decodedProtectedOperations, 2);
    EXPECT_TRUE(result.state.protectedGgpkPaths.Contains("A/B"));
    EXPECT_TRUE(result.state.customBundleAdditionsByPath.Empty());

    // With no ids at all the callback must not be called, not even with an empty list.
    RunSetup nothing;
    EXPECT_TRUE(RunDecode(nothing).fetches.empty());
}

struct FailureCase {
    std::string name;
    Blob payload;
    ErrorKind kind;
    // Looked for inside the message, not compared with the whole of it.
    std::string messagePart;
};

Blob EntryStreamCutShort() {
    auto stream = OptionPayloadBuilder().AddPath("a/b", Bytes("abcdef")).EntryStream();
    // The cut is made before the stream is packed, so the container itself is sound. The entry
    // still announces 6 data bytes but only 4 are left, and the failure comes from the entry
    // reader.
    stream.resize(stream.size() - 2);
    return OptionPayloadBuilder::Container(stream, *SharedCodec());
}

// The bad path comes second, behind a good entry, and true writes its length in the long form,
// however short it is.
Blob InvalidPathPayload(const std::string& path) {
    return Payload(OptionPayloadBuilder().AddPath("ok/first", Bytes("1")).AddPath(path, Bytes("x"), true));
}

std::vector<FailureCase> FailureCases() {
    // A container is the decoded size N followed by blocks, each led by its own length. This block
    // decodes to 10 bytes, so it satisfies N = 10 alone; a second copy is one too many, and
    // halfBlock with its 5 bytes leaves N unfilled.
    const auto block = OptionPayloadBuilder::Block(Bytes("0123456789"), *SharedCodec());
    const auto halfBlock = OptionPayloadBuilder::Block(Bytes("01234"), *SharedCodec());
    const std::string invalid = "Option payload entry has an invalid game path: '";
    std::vector<FailureCase> cases = {
        {"data cut short", EntryStreamCutShort(), ErrorKind::ArgumentOutOfRange, "data"},
        {"size field cut short", Blob{1, 0}, ErrorKind::ArgumentOutOfRange, "out of the range"},
        {"block length past the end", Concat({Le32(10), Le32(1000), Blob(8, 0)}), ErrorKind::ArgumentOutOfRange, "block"},
        {"more blocks than N allows", Concat({Le32(10), block, block}), ErrorKind::ArgumentOutOfRange, "more blocks"},
        {"fewer blocks than N needs", Concat({Le32(5 * 1024 * 1024), block}), ErrorKind::InvalidData,
         "Option payload block decoded short."},
        {"a block that decodes short", Concat({Le32(10), halfBlock}), ErrorKind::InvalidData,
         "Option payload block decoded short."},
        {"an invalid stream", Concat({Le32(10), Le32(4), Blob{0xFF, 0xFF, 0xFF, 0xFF}}), ErrorKind::InvalidData,
         "Option payload block decoded short."},
        {"negative N", Le32(-1), ErrorKind::Overflow, "overflow"},
        {"data length past the end",
         OptionPayloadBuilder::Container(Concat({Blob{1, 'a'}, Le32(-1)}), *SharedCodec()), ErrorKind::ArgumentOutOfRange, "data"},
    };
    // Control characters appear escaped in the message, while a backslash is printed as it is. The
    // string with the NUL needs its length given, since a plain literal would end at "a". Rows
    // with only the prefix as message leave the quoted path unchecked.
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"", invalid + "'"},          {"/art/a.dds", invalid + "/art/a.dds'"},
        {std::string("a\0b", 3), invalid + "a\\x00b'"}, {"a\x01z", invalid + "a\\x01z'"},
        {"a\nb", invalid + "a\\nb'"},  {"art\\a.dds", invalid + "art\\a.dds'"},
        {"art//a.dds", invalid},       {"art/", invalid},
        {"./a", invalid},              {"art/../../x", invalid},
        {"..", invalid},
    };
    for (const auto& [path, message] : paths)
        cases.push_back({"invalid path " + message, InvalidPathPayload(path), ErrorKind::InvalidData, message});
    return cases;
}

TEST(OptionPayloadDecodeTest, MalformedPayloadsFailWithTheirKind) {
    for (const auto& c : FailureCases()) {
        SCOPED_TRACE(c.name);
        RunSetup setup{{{"A", c.payload}}, {}, {}};
        
        const auto failure = twtest::FailureOf([&] { RunDecode(setup); });
        EXPECT_EQ(failure.Kind(), c.kind) << failure.FullText();
        EXPECT_NE(failure.Message().find(c.messagePart), std::string::npos) << failure.Message();
    }
}

TEST(OptionPayloadDecodeTest, InvalidPathStoresNothing) {
    tw::ApplyRunState state;
    tw::ReplacementMap map;
    // The first entry is valid, yet it must not be stored either: one bad path rejects the whole
    // stream before anything reaches the map.
    const auto stream = OptionPayloadBuilder().AddPath("ok/first", Bytes("1")).AddPath("../x", Bytes("2")).EntryStream();
    EXPECT_EQ(twtest::FailureOf([&] {
                  tw::DecodeOptionPayload(stream, state.pendingBundleReplacementsByHash,
                                          state.customBundleAdditionsByPath, state.protectedGgpkPaths, {});
              }).Kind(),
              ErrorKind::InvalidData);
    EXPECT_TRUE(state.customBundleAdditionsByPath.Empty());
}

TEST(OptionPayloadDecodeTest, MissingPayloadIsKeyNotFoundAndCodecIsDisposed) {
    tw::ApplyRunState state;
    state.serverSelectedOptions = {"A"};
    tw::ApplyRunInputs inputs;
    // This second reference keeps the codec alive after the decoder drops its own, so IsDisposed
    // shows an explicit disposal and not mere destruction.
    std::shared_ptr<OodleCodec> loaded;
    auto loader = [&](const std::string& path) {
        EXPECT_EQ(path, "static://oo2core");
        loaded = OodleCodec::Load(path);
        return loaded;
    };
    const auto failure = twtest::FailureOf([&] {
        // The fetch succeeds but lacks the requested "A", which must surface as a missing key and
        // not as an empty payload.
        tw::DecodeOptionPayloadsAsync(state, inputs, [](const auto&, std::stop_token) { return tw::OptionPayloads{}; },
                                      {}, loader);
    });
    EXPECT_EQ(failure.Kind(), ErrorKind::KeyNotFound);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->IsDisposed());

    // Disposed after a malformed payload and after a good run too.
    for (const auto& payload : {Le32(-1), Le32(0)}) {
        // Cleared so that the assertion after the run proves the loader was called again.
        loaded.reset();
        tw::ApplyRunState again;
        again.serverSelectedOptions = {"A"};
        // Le32(-1) throws and Le32(0) does not; both are fine here, as only the disposal counts.
        // An exception of another type still fails the test.
        try {
            tw::DecodeOptionPayloadsAsync(again, inputs,
                                          [&](const auto&, std::stop_token) { return tw::OptionPayloads{{"A", payload}}; },
                                          {}, loader);
        } catch (const VuVereZaz::TwError&) {
        }
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->IsDisposed());
    }
}

TEST(OptionPayloadDecodeTest, NineMebibytePayloadInThreeBlocks) {
    OptionPayloadBuilder builder;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 9; ++i) {
        // The nine sizes differ, from 40 bytes below 1 MiB to 16 bytes above it, so a mixed-up
        // entry also shows by its length.
        Blob data(1024 * 1024 - 40 + std::size_t(i) * 7);
        for (std::size_t j = 0; j < data.size(); ++j) {
            if (j % 4096 == 0) seed = seed * 1103515245u + 12345u;
            data[j] = std::uint8_t((j * 7 + seed) % 251);  // repeats, so it compresses quickly
        }
        // Entries 0, 3 and 6 go in by hash and the other six by path.
        if (i % 3 == 0)
            builder.AddHash(0x1000u + std::uint64_t(i), std::move(data));
        else
            builder.AddPath("Art/Big/file" + std::to_string(i) + ".dds", std::move(data));
    }
    const auto payload = builder.Build(*SharedCodec());
    const auto stream = builder.EntryStream();
    // More than two full blocks and less than three means that the last of the three blocks is
    // only partly filled, so the odd-sized end is covered too.
    ASSERT_GT(stream.size(), 2u * OptionPayloadBuilder::kBlockSize);
    ASSERT_LT(stream.size(), 3u * OptionPayloadBuilder::kBlockSize);

    const auto decoded = tw::DecompressOptionPayload(payload, *SharedCodec());
    ASSERT_EQ(decoded.Size(), stream.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), decoded.Span().begin()));

    auto result = RunDecode({{{"Big", payload}}, {}, {}});
    for (const auto& e : builder.Entries()) {
        if (e.byHash) {
            EXPECT_EQ(result.state.pendingBundleReplacementsByHash.at(e.hash), e.data);
        } else {
            const auto* stored = result.state.customBundleAdditionsByPath.Find(e.path);
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->bytes, e.data);
        }
    }
    EXPECT_EQ(result.state.decodedReplacementOperations, 9);
    // Views into the one decoded stream, which outlives the fetched payloads.
    const std::uint8_t* start = result.state.pendingBundleReplacementsByHash.at(0x1000u).data();
    for (const auto& entry : result.state.customBundleAdditionsByPath) {
        EXPECT_GT(entry.bytes.data(), start);
        EXPECT_LE(entry.bytes.data() + entry.bytes.size(), start + stream.size());
    }
}

TEST(OptionPayloadDecodeTest, IgnoreMatcherFindsAnyEntryIgnoringCase) {
    std::vector<std::string> entries = {"effects/", "Metadata/Sound", "ß"};
    // The numbers run from 0 to 599, so skill599/fx matches and skill600/fx does not.
    for (int i = 0; i < 600; ++i) entries.push_back("skill" + std::to_string(i) + "/fx");
    tw::IgnoreMatcher matcher(entries);
    // An entry matches anywhere in the path, but only as a whole: "art/effects" lacks the slash
    // and "a/skill5/f" the last letter. In "skill1skill12/fx" the attempt begun at skill1 fails,
    // and the search must still find skill12/fx further on.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"art/EFFECTS/a.dds", true},   {"art/effects", false},       {"metadata/sound/x.ogg", true},
        {"xx/SKILL599/FX/y", true},    {"skill600/fx", false},       {"skill59/fx", true},
        {"a/skill5/f", false},         {"straße", true},             {"", false},
        {"skill1skill12/fx", true},
    };
    for (const auto& [path, ignored] : cases) EXPECT_EQ(tw::IsIgnoredPath(path, matcher), ignored) << path;
    EXPECT_FALSE(tw::IgnoreMatcher().IsIgnored("anything"));
    // Blank entries are dropped when the matcher is built; an empty one would otherwise be found
    // in any path.
    EXPECT_EQ(tw::IgnoreMatcher(std::vector<std::string>{"", " \t"}).EntryCount(), 0u);
}

}  // namespace
