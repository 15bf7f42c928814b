/*
 * Checks the text blocks that are put into a beast's object script, and that they can be taken out
 * again. Scripts from the fixtures go through BuildPatchedContent and are compared with golden
 * files, then through RemoveKnownMarkerBlocks, which has to give back the script's own text.
 * Further tests pin down the parts this rests on: brace matching, finding a component by name,
 * rewriting the minimap icon and deriving marker ids. Removal goes by exact text, so a changed
 * template also affects whether blocks already written to scripts are still recognised.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "beasts/BeastScriptBlocks.h"
#include "beasts/BeastsLocalGenerator.h"
#include "core/base/TwError.h"
#include "tests/beasts/BeastBlockFixtures.h"
#include "tests/beasts/BeastTestRecords.h"

namespace tw {
namespace {

using namespace beasttest;
using Blocks = BeastScriptBlocks;

// Reads an expected text from the test data folder, which the build supplies as a string literal
// joined at compile time. A missing file is reported by name and gives an empty text, so the
// comparison fails too instead of ending the run. The file is opened without text mode, so its
// line ends are compared as they are.
QString Golden(const char* name) {
    QFile file(QStringLiteral(TW_BEASTS_TEST_DATA "/blocks/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// Strips white space at the end only, unlike trimmed(), so a change at the start of a script still
// shows up in the comparison.
QString TrimEnd(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return text;
}

// The last field is false for a built-in beast; the custom beasts below pass true and are treated
// differently when the script has no "Life".
const BeastTargetAppearance kHound{u"war-hound"_qs, BeastTier::Yellow, 230, false};
const BeastTierSet kYellowAvailable{BeastTier::Yellow};

// The lengths catch a single lost or added character, white space included. They also hang
// together: the effect adds 153 characters in both forms (510 - 357 and 498 - 345), and the form
// merged into an existing client block is 12 shorter in both (510 - 498 and 357 - 345).
TEST(BeastBlocks, TemplatesHaveTheirLengths) {
    EXPECT_EQ(Blocks::MarkerBlockTemplate().size(), 510);
    EXPECT_EQ(Blocks::IconOnlyMarkerBlockTemplate().size(), 357);
    EXPECT_EQ(Blocks::MergedClientMarkerBlockTemplate().size(), 498);
    EXPECT_EQ(Blocks::MergedClientIconOnlyMarkerBlockTemplate().size(), 345);
    EXPECT_EQ(Blocks::TierMarkerControllerBodyTemplate().size(), 245);
    EXPECT_EQ(Blocks::TierMarkerConstructionStatementsTemplate().size(), 330);
    EXPECT_EQ(Blocks::SkipStatement().size(), 52);
    EXPECT_EQ(Blocks::LegacyEffectBlockTemplate().size(), 322);
    EXPECT_EQ(Blocks::LegacyGoldenMarkerBlock().size(), 1139);
}

TEST(BeastBlocks, PatchedScriptsAreTheGoldenTexts) {
    struct Case {
        const char* name;
        // A reference and not a copy, because the loop below recognises the own-icon script by its
        // address.
        const QString& script;
        BeastTierSet available;
        const char* golden;
    };
    const Case cases[] = {
        {"neither MinimapIcon nor client, tier available", kPlainScript, kYellowAvailable, "plain-with-effect.ot"},
        {"neither MinimapIcon nor client, no effect pack", kPlainScript, {}, "plain-without-effect.ot"},
        {"own MinimapIcon", kOwnIconScript, kYellowAvailable, "own-icon.ot"},
        {"own client", kOwnClientScript, kYellowAvailable, "own-client.ot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString patched = Blocks::BuildPatchedContent(c.script, kHound, c.available);
        EXPECT_EQ(patched, Golden(c.golden));
        // Patching must be repeatable: output of an earlier run is replaced and never piled up, so
        // a second pass changes nothing.
        EXPECT_EQ(Blocks::BuildPatchedContent(patched, kHound, c.available), patched) << "patching twice";
        // The own-icon script is left out because an icon number overwritten in place leaves no
        // trace of the old one, so removal could not bring back its 12.
        if (&c.script != &kOwnIconScript) {
            // Both sides are trimmed because the fixtures end in blank lines that need not survive
            // the round trip.
            EXPECT_EQ(Blocks::RemoveKnownMarkerBlocks(patched).trimmed(), c.script.trimmed()) << "removing";
        }
    }
    // No tier (a colourless override): no effect even when packs exist.
    BeastTargetAppearance colourless = kHound;
    // An empty tier differs from a tier without a pack: here Yellow is available, yet there is no
    // colour to choose it by.
    colourless.Tier.reset();
    EXPECT_EQ(Blocks::BuildPatchedContent(kPlainScript, colourless, kYellowAvailable), Golden("plain-without-effect.ot"));
}

TEST(BeastBlocks, TheScriptsOwnClientMembersComeBackByteForByte) {
    const QString patched = Blocks::BuildPatchedContent(kOwnClientScript, kHound, kYellowAvailable);
    // The statements are merged into the script's existing client block; a second block of that
    // name would make the count 2.
    EXPECT_EQ(patched.count(u"\nclient\n"_qs), 1);
    // Every shape of merged statements leaves the script's own block as it was.
    const QString forms[] = {
        patched,
        Blocks::BuildPatchedContent(kOwnClientScript, kHound, {}),
        Blocks::BuildPatchedContent(kOwnIconScript + u"\nclient\n{\n\tOwn = 1\n}\n"_qs, kHound, kYellowAvailable),
        Blocks::BuildPatchedContent(kOwnClientScript, {u"custom-x"_qs, BeastTier::Red, 5, true}, {BeastTier::Red}),
    };
    // The four forms cover an available effect, no effect, a script with both its own icon and its
    // own client block, and a custom beast.
    for (const QString& form : forms) {
        const QString removed = Blocks::RemoveKnownMarkerBlocks(form);
        EXPECT_FALSE(removed.contains(u"tw_beast_marker_"_qs)) << removed.toStdString();
        EXPECT_FALSE(removed.contains(u"tw_beasts_option_active"_qs)) << removed.toStdString();
    }
    // Equal down to the character except for white space at the end. The fixture's own sound name
    // contains "tw_beasts", so a removal that went by that word alone would damage it.
    EXPECT_EQ(Blocks::RemoveKnownMarkerBlocks(forms[0]), TrimEnd(kOwnClientScript));
    EXPECT_EQ(Blocks::RemoveKnownMarkerBlocks(forms[1]), TrimEnd(kOwnClientScript));
    // Only the client block is checked, since the script's own icon block was altered by the patch
    // and the whole text cannot match.
    EXPECT_TRUE(Blocks::RemoveKnownMarkerBlocks(forms[2]).contains(u"\nclient\n{\n\tOwn = 1\n}"_qs));

    // A client block with "tw_beasts" that is none of ours stays as it is.
    const QString foreign = u"client\n{\n\tthis.tw_beasts_custom = 1;\n}\n"_qs;
    EXPECT_EQ(Blocks::RemoveTwBeastsMarkerBlocks(foreign), foreign);
}

TEST(BeastBlocks, ACustomBeastWithoutLifeOnlyLosesEarlierOutput) {
    const BeastTargetAppearance custom{u"custom-metadata-x-ot"_qs, BeastTier::Red, 40, true};
    // Even with nothing to insert the script passes through the clean-up, so its final newline is
    // gone.
    EXPECT_EQ(Blocks::BuildPatchedContent(kNoLifeScript, custom, {BeastTier::Red}), TrimEnd(kNoLifeScript));
    // Imitates a script that an earlier run gave a block, which must now disappear without a new
    // one taking its place.
    const QString earlier = kNoLifeScript + Blocks::BuildMarkerBlock(Blocks::GetEffectPack(BeastTier::Red), custom.BeastId, true);
    EXPECT_EQ(Blocks::BuildPatchedContent(earlier, custom, {BeastTier::Red}), TrimEnd(kNoLifeScript));
    // A built-in beast's script without Life still gets its block.
    EXPECT_TRUE(Blocks::BuildPatchedContent(kNoLifeScript, kHound, {}).endsWith(u"\t}\n}"_qs));
}

TEST(BeastBlocks, TextsOfEarlierVersionsAreRemovedExactly) {
    std::vector<std::pair<QString, QString>> texts = {
        {u"legacy golden block"_qs, Blocks::LegacyGoldenMarkerBlock()},
        {u"skip block"_qs, Blocks::BuildSkipGlobalMarkerBlock()},
    };
    // Goes through the whole range of tiers, because each one puts its own pack path into the
    // block and so makes a different text to recognise.
    for (int tier = 0; tier < kBeastTierCount; ++tier)
        texts.emplace_back(u"legacy effect block "_qs + QString::number(tier),
                           Blocks::BuildMarkerBlock(Blocks::GetEffectPack(static_cast<BeastTier>(tier))));
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(text.contains(u"__"_qs));
        // Only the block itself goes: the newline added after it and the script's trailing blank
        // lines stay, as this function removes without trimming.
        EXPECT_EQ(Blocks::RemoveKnownMarkerBlocks(kPlainScript + text + u"\n"_qs), kPlainScript + u"\n"_qs);
        // An almost equal text is not ours to remove.
        const QString changed = QString(text).replace(u"}"_qs, u" }"_qs);
        // One space before each closing brace is enough to make the text foreign, and then nothing
        // at all is cut.
        EXPECT_EQ(Blocks::RemoveKnownMarkerBlocks(kPlainScript + changed), kPlainScript + changed);
    }
    EXPECT_TRUE(Blocks::BuildSkipGlobalMarkerBlock().contains(u"tw_minimap_icons_skip_global_marker"_qs));
}

TEST(BeastBlocks, EffectPacksByTier) {
    EXPECT_EQ(Blocks::GetEffectPack(BeastTier::Lime),
              u"metadata/effects/microtransactions/misc/flaskeffects/tw_beasts/super_charge_lime/avatar_minion.epk"_qs);
    // A value outside the enum falls back to the Yellow pack, so the caller still gets a usable
    // path.
    EXPECT_EQ(Blocks::GetEffectPack(static_cast<BeastTier>(42)), Blocks::GetEffectPack(BeastTier::Yellow));
}

// The result is the position just after the matching brace: in "a{b}c" from 1 the brace closes at
// 3, which gives 4. An unclosed block or a start outside the text gives -1. Quotes are not
// understood, so in "x{ '}' }" the quoted brace at 4 ends the block and the result is 5.
TEST(BeastBlocks, FindMatchingBraceEnd) {
    struct Case {
        const char* text;
        int start;
        int end;
    };
    const Case cases[] = {
        {"{}", 0, 2},       {"a{b}c", 1, 4},     {"{{}{}}x", 0, 6}, {"{{}", 0, -1},  {"{}", 2, -1},
        {"{}", -1, -1},     {"", 0, -1},         {"x{ '}' }", 1, 5}, {"{ {} } }", 2, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Blocks::FindMatchingBraceEnd(QString::fromLatin1(c.text), c.start), c.end) << c.text << " @" << c.start;
}

// The block holds the positions of both braces, the closing one included, unlike the end position
// of FindMatchingBraceEnd. In "Life = 1\nLife\n{}" the first "Life" is passed over because no
// brace follows it, and the second gives 14 and 15.
TEST(BeastBlocks, FindComponentBlock) {
    struct Case {
        const char* text;
        const char* name;
        std::optional<ComponentBlock> block;
    };
    const Case cases[] = {
        {"Life\n{\n}", "Life", ComponentBlock{5, 7}},
        {"client\n{\n\tLife { x }\n}", "Life", ComponentBlock{15, 19}},  // any depth
        {"  Life  {}", "Life", ComponentBlock{8, 9}},
        {"AfterLife\n{\n}", "Life", std::nullopt},                      // a longer word
        {"Life = 1\nLife\n{}", "Life", ComponentBlock{14, 15}},
        {"Life\n{\n", "Life", std::nullopt},                            // unclosed
        {"a.b\n{}", "a.b", ComponentBlock{4, 5}},
        {"axb\n{}", "a.b", std::nullopt},                               // metacharacters escaped
        {"(x)+ {}", "(x)+", ComponentBlock{5, 6}},
        {"life\n{}", "Life", std::nullopt},                             // case matters
    };
    for (const Case& c : cases)
        EXPECT_EQ(Blocks::FindComponentBlock(QString::fromLatin1(c.text), QString::fromLatin1(c.name)), c.block)
            << c.text;
    // A try block is used in place of EXPECT_THROW because the kind of the error matters as well
    // as its type.
    try {
        Blocks::FindComponentBlock(u"Life {}"_qs, QString());
        FAIL() << "no name accepted";
    } catch (const VuVereZaz::TwError& e) {
        EXPECT_EQ(e.Kind(), VuVereZaz::ErrorKind::ArgumentNull);
    }
}

TEST(BeastBlocks, ApplyNativeMinimapIcon) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // A line that exists is replaced to its end, so a trailing comment or carriage return on it is
    // lost. A missing icon goes right after the opening brace. A missing view distance goes before
    // the closing brace with a newline of its own, which leaves a blank line when the block
    // already ended in one.
    const Case cases[] = {
        {"both present", u"MinimapIcon\n{\n\ticon = 12\n\tview_distance = 100\n}\nx"_qs,
         u"MinimapIcon\n{\n\ticon = 7\n\tview_distance = \"9999\"\n}\nx"_qs},
        {"icon missing", u"MinimapIcon\n{\n  view_distance=5\n}"_qs,
         u"MinimapIcon\n{\n\ticon = 7\n  view_distance = \"9999\"\n}"_qs},
        {"view distance missing", u"MinimapIcon\n{\n\ticon=1 // old\n}"_qs,
         u"MinimapIcon\n{\n\ticon = 7\n\n\tview_distance = \"9999\"\n}"_qs},
        {"both missing", u"MinimapIcon {}"_qs, u"MinimapIcon {\n\ticon = 7\n\tview_distance = \"9999\"\n}"_qs},
        {"CR LF", u"MinimapIcon\r\n{\r\n\ticon = 12\r\n\tview_distance = 1\r\n}\r\n"_qs,
         u"MinimapIcon\r\n{\r\n\ticon = 7\n\tview_distance = \"9999\"\n}\r\n"_qs},
        {"no block", u"Life\n{\n\ticon = 3\n}"_qs, u"Life\n{\n\ticon = 3\n}"_qs},
        {"only inside the block", u"icon = 3\nMinimapIcon\n{\n}\nicon = 4"_qs,
         u"icon = 3\nMinimapIcon\n{\n\ticon = 7\n\n\tview_distance = \"9999\"\n}\nicon = 4"_qs},
    };
    for (const Case& c : cases) EXPECT_EQ(Blocks::ApplyNativeMinimapIcon(c.text, 7), c.expected) << c.name;
    // In a one-line block no line begins with "icon" or "view_distance".
    EXPECT_EQ(Blocks::ApplyNativeMinimapIcon(u"MinimapIcon { icon = 1 view_distance = 1 }"_qs, -3),
              u"MinimapIcon {\n\ticon = -3 icon = 1 view_distance = 1 \n\tview_distance = \"9999\"\n}"_qs);
}

TEST(BeastBlocks, MarkerIds) {
    EXPECT_EQ(BeastsLocalGenerator::BuildMarkerId(u"farrul-first-of-the-plains"_qs), u"farrul_first_of_the_plains"_qs);
    // Marker ids become file names, so two beasts with the same id would share one file; the set
    // reveals such a clash as a size below 30.
    QSet<QString> ids;
    for (const BeastDefinition& d : BeastsLocalGenerator::DefaultDefinitions()) {
        const QString id = BeastsLocalGenerator::BuildMarkerId(d.Id);
        EXPECT_EQ(id, QString(d.Id).replace(u'-', u'_'));
        // This prefix belongs to the hashed ids, so a built-in beast must not produce it.
        EXPECT_FALSE(id.startsWith(u"custom_"));
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 30);
    // Ids that begin with "custom-" or are longer than 32 characters become "custom_" and 12 hex
    // digits. The alphabet, a hyphen and "012345" make 33 and are hashed, while one digit fewer is
    // kept. In ids that are kept, letters are lowered, a run of other characters becomes one
    // underscore and none remains at the ends.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"custom-metadata-monsters-a-ot", u"custom_eabe166111a1"},
        {u"CUSTOM-metadata-monsters-a-ot", u"custom_eabe166111a1"},  // the lower-cased id is hashed
        {u"abcdefghijklmnopqrstuvwxyz-012345", u"custom_f5ef3e42904b"},  // 33 characters
        {u"abcdefghijklmnopqrstuvwxyz-01234", u"abcdefghijklmnopqrstuvwxyz_01234"},
        {u"--War  Hound!!", u"war_hound"},
    };
    for (const auto& [id, marker] : cases)
        EXPECT_EQ(BeastsLocalGenerator::BuildMarkerId(QString::fromUtf16(id)), QString::fromUtf16(marker));
    EXPECT_EQ(BeastsLocalGenerator::BuildBeastMarkerPath(u"black-morrigan"_qs),
              u"metadata/miscellaneousobjects/tw_beast_marker_black_morrigan.ot"_qs);
    // The object path is the file path without ".ot"; the two must stay in step to name the same
    // marker.
    EXPECT_EQ(BeastsLocalGenerator::BuildBeastMarkerObjectPath(u"black-morrigan"_qs),
              u"metadata/miscellaneousobjects/tw_beast_marker_black_morrigan"_qs);
    EXPECT_EQ(BeastsLocalGenerator::BuildBeastMarkerFollowState(u"black-morrigan"_qs),
              u"tw_beast_marker_black_morrigan_follow"_qs);
    EXPECT_EQ(BeastsLocalGenerator::BuildTierMarkerPath(BeastTier::Crimson),
              u"metadata/miscellaneousobjects/tw_beast_marker_crimson.ot"_qs);
}

}  // namespace
}  // namespace tw
