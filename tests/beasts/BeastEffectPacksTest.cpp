/*
 * Checks how a set of effect files is copied and recoloured for each beast tier. Small made-up
 * sources are passed to TryBuildSuperChargeVariant, which redirects the references between them to
 * the tier's own folder, puts in the tier's colours and returns pairs of path and bytes. The order
 * of the source paths matters throughout, since a copy is found at the index of its source. The
 * tests also cover the colour palette, the number format, incomplete sources and the literal
 * handling of names and values.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "beasts/BeastEffectPacks.h"
#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastsLocalGenerator.h"
#include "common/gametext/GameTextEncoding.h"
#include "core/base/TwError.h"
#include "tests/beasts/BeastTestRecords.h"

namespace tw {
namespace {

using Packs = BeastEffectPacks;
using Bytes = std::vector<std::uint8_t>;

// All in lower case, while some sources below spell it differently on purpose, so references must
// be matched without regard to case.
const QString kFolder = u"metadata/effects/microtransactions/misc/flaskeffects/sulphur_flask/super_charge"_qs;

// Turns text into file bytes, with the three-byte UTF-8 mark in front if asked for. The reserve
// leaves room for that mark.
Bytes Utf8(const QString& text, bool mark = false) {
    const QByteArray utf8 = text.toUtf8();
    Bytes out;
    out.reserve(static_cast<std::size_t>(utf8.size()) + 3);
    if (mark) out = {0xEF, 0xBB, 0xBF};
    for (const char c : utf8) out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

// Seven small source files in the shapes the copies are made from.
BeastCloneSources SyntheticSources() {
    const auto& paths = Packs::OriginalSuperChargeCloneSourcePaths();
    BeastCloneSources sources;
    // 1: the effect pack names sources 2 and 3, in mixed case; UTF-16LE with a mark and CR LF.
    sources[paths[0]] = EncodeText(u"version 2\r\nMETADATA/Effects/Microtransactions/Misc/FlaskEffects/Sulphur_Flask/"
                                   u"Super_Charge/FX/Root_Minion.pet\r\n"_qs +
                                       kFolder + u"/mat/Avatar.MAT\r\n"_qs + kFolder + u"/fx/root_minion.pet\r\n"_qs,
                                   GameTextEncoding::Utf16LeWithMark);
    // 2: the particle file names the three capitalised material paths.
    sources[paths[1]] = Utf8(u"particles\n"_qs + kFolder + u"/mat/minion/fire_caustics_Render.mat\n"_qs + kFolder +
                             u"/mat/minion/kaioAura_Render.mat\n"_qs + kFolder +
                             u"/mat/minion/ROBE_suckin_edge_Render.mat\n"_qs);
    // 3: a material naming source 4; UTF-8 with a mark.
    sources[paths[2]] = Utf8(u"{ \"graph\": \""_qs + kFolder.toUpper() + u"/graph/avatar_skin_fx.fxgraph\" }\n"_qs, true);
    // 4: a graph with two constant float3 nodes.
    sources[paths[3]] = Utf8(uR"({"nodes":[{"type": "ConstantFloat3", "name": "a", "value": [ 1, 2, 3 ]},)"
                             uR"({"type":"ConstantFloat3","value":[4,5,6]}]})"_qs);
    // Holds no value to recolour, so its copy shows that only the line end changes.
    sources[paths[4]] = Utf8(u"{ \"fire\": [0.5, 0.5] }\r\n"_qs);
    // 6: "03. Color Multi" before "00. Color".
    sources[paths[5]] = Utf8(uR"({"parameters":[{"name": "03. Color Multi", "kind": "x", "value": [1, 1, 1, 1]},)"
                             uR"({"name":"00. Color","value":[0.5,0.5,0.5]}]})"_qs);
    sources[paths[6]] = Utf8(uR"x({"parameters":[{"name":"00. Albedo Multiplier ( R G B )","value":[1,1,1]}]})x"_qs);
    return sources;
}

QString Decoded(const Bytes& bytes) { return DecodeText(bytes); }

TEST(BeastEffectPacks, PaletteFromTheTierColour) {
    struct Case {
        BeastRgbColor color;
        Color4 emissive;
        Color3 robe;
    };
    // A dark colour is multiplied by 52 with a last value of 18, others by 28 with 22, so that
    // dark tiers still glow. The cases show that the sum of the channels does not decide: three
    // times 0.1 adds up to 0.3 and is dark, while a single 0.15 is not. The robe takes 0.95 of
    // each channel in both cases.
    const Case cases[] = {
        {{1, 0, 0}, {28, 0, 0, 22}, {0.95f, 0, 0}},
        {{0.1f, 0.1f, 0.1f}, {0.1f * 52, 0.1f * 52, 0.1f * 52, 18}, {0.1f * 0.95f, 0.1f * 0.95f, 0.1f * 0.95f}},
        {{0.14f, 0.1f, 0}, {0.14f * 52, 0.1f * 52, 0, 18}, {0.14f * 0.95f, 0.1f * 0.95f, 0}},  // dark
        {{0.15f, 0, 0}, {0.15f * 28, 0, 0, 22}, {0.15f * 0.95f, 0, 0}},                    // not dark
    };
    for (const Case& c : cases) {
        const BeastEffectPalette p = Packs::BuildEffectPalette(c.color);
        EXPECT_EQ(p.SkinEmissive, (Color3{c.color.R, c.color.G, c.color.B}));
        EXPECT_EQ(p.KaioAlbedo, p.SkinEmissive);
        EXPECT_EQ(p.KaioEmissive, c.emissive) << p.ToString().toStdString();
        EXPECT_EQ(p.RobeAlbedo, c.robe);
    }
    EXPECT_EQ(Packs::FormatColor4(Packs::BuildEffectPalette({0.1f, 0.1f, 0.1f}).KaioEmissive), u"[5.2, 5.2, 5.2, 18]"_qs);
}

// At most three decimals, no trailing zeros, no exponent and no minus on zero. Rounding starts
// from the short decimal form of the float and not from its stored value: 1.0005f is stored
// slightly below 1.0005 but must give 1.001, and 123456.7f is stored as 123456.703125 but must
// give 123456.7.
TEST(BeastEffectPacks, FormatFloat) {
    const std::pair<float, const char*> cases[] = {
        {1, "1"},           {0.5f, "0.5"},     {0.95f * 0.3f, "0.285"}, {52 * 0.9f, "46.8"},
        {0.35f * 0.95f, "0.333"}, {0.95f * 0.95f, "0.903"}, {1.0005f, "1.001"}, {0, "0"},
        {-0.0f, "0"},       {0.0004f, "0"},    {0.0005f, "0.001"},      {0.9996f, "1"},
        {9.9996f, "10"},    {123456.7f, "123456.7"}, {1e10f, "10000000000"}, {-2.5f, "-2.5"},
        {0.035f, "0.035"},  {28, "28"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Packs::FormatFloat(value), QString::fromLatin1(text)) << value;
}

TEST(BeastEffectPacks, AllSevenSourcesGiveSevenRecolouredFilesPerTier) {
    const BeastCloneSources sources = SyntheticSources();
    const auto& sourcePaths = Packs::OriginalSuperChargeCloneSourcePaths();
    std::size_t total = 0;
    for (int value = 0; value < kBeastTierCount; ++value) {
        const auto tier = static_cast<BeastTier>(value);
        const QString colour = BeastsLocalGenerator::BuildTierId(tier);
        SCOPED_TRACE(colour.toStdString());
        BeastEffectFiles files;
        // An assertion, because the checks that follow index into the files and would read past
        // the end of a failed result.
        ASSERT_TRUE(Packs::TryBuildSuperChargeVariant(BeastSettingsStore::Default(), tier, colour, sources, files));
        ASSERT_EQ(files.size(), 7u);
        total += files.size();
        const auto copies = Packs::CopyPaths(colour);
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].first, copies[i]);
            EXPECT_TRUE(files[i].first.startsWith(u"metadata/effects/microtransactions/misc/flaskeffects/tw_beasts/super_charge_"_qs + colour + u"/"_qs));
            const QString text = Decoded(files[i].second);
            EXPECT_FALSE(text.contains(u"\r\n"_qs)) << i;
            // No reference to a flask file is left, whatever its case.
            if (i != 4) {
                EXPECT_FALSE(text.contains(u"sulphur_flask"_qs, Qt::CaseInsensitive)) << i << text.toStdString();
            }
        }
        EXPECT_EQ(files[0].first, u"metadata/effects/microtransactions/misc/flaskeffects/tw_beasts/super_charge_"_qs + colour +
                                      u"/avatar_minion.epk"_qs);
        const QString pack = Decoded(files[0].second);
        // The pack names the particle file twice, once in mixed case, and both must be redirected.
        EXPECT_EQ(pack.count(copies[1]), 2);
        EXPECT_EQ(pack.count(copies[2]), 1);
        const QString particles = Decoded(files[1].second);
        // The particle file names the last three sources, with capitals in their file names.
        for (std::size_t m = 4; m < 7; ++m) EXPECT_TRUE(particles.contains(copies[m])) << m;
        EXPECT_TRUE(Decoded(files[2].second).contains(copies[3]));
        // Compares the raw bytes, so an added mark or any other rewriting would show as well.
        EXPECT_EQ(files[4].second, Utf8(u"{ \"fire\": [0.5, 0.5] }\n"_qs)) << "unchanged but for line ends";

        // The encodings and marks of the sources.
        EXPECT_EQ(DetectTextEncoding(files[0].second), GameTextEncoding::Utf16LeWithMark);
        // Decoding keeps the mark as a first character U+FEFF. The checks below make sure that
        // writing the text back does not put a second one in front.
        EXPECT_EQ(files[2].second[0], 0xEF);
        EXPECT_FALSE(Decoded(files[2].second).mid(1).contains(QChar(0xFEFF)));
        EXPECT_EQ(Decoded(files[2].second).count(QChar(0xFEFF)), 1);
        EXPECT_EQ(files[3].second[0], '{');
    }
    // Seven files for each of eight tiers; a new tier changes this number.
    EXPECT_EQ(total, 56u);
    (void)sourcePaths;
}

TEST(BeastEffectPacks, TheDefaultLimeTierCarriesItsColours) {
    BeastEffectFiles files;
    // The expected values below follow from the lime colour 0.35, 1, 0.
    ASSERT_TRUE(Packs::TryBuildSuperChargeVariant(BeastSettingsStore::Default(), BeastTier::Lime, u"lime"_qs,
                                                  SyntheticSources(), files));
    EXPECT_EQ(Decoded(files[3].second),
              uR"({"nodes":[{"type": "ConstantFloat3", "name": "a", "value": [0.35, 1, 0]},)"
              uR"({"type":"ConstantFloat3","value":[4,5,6]}]})"_qs)
        << "only the first float3 changes";
    // The emissive value is 28 times the colour, so 0.35 gives 9.8 and 1 gives 28, followed by 22.
    // The parameters stand in reverse order of their numbers, which shows that each replacement
    // goes by name and not by position.
    EXPECT_EQ(Decoded(files[5].second),
              uR"({"parameters":[{"name": "03. Color Multi", "kind": "x", "value": [9.8, 28, 0, 22]},)"
              uR"({"name":"00. Color","value":[0.35, 1, 0]}]})"_qs)
        << "each value after its own name";
    // 0.35 times 0.95 is 0.3325, written with three decimals as 0.333.
    EXPECT_EQ(Decoded(files[6].second),
              uR"x({"parameters":[{"name":"00. Albedo Multiplier ( R G B )","value":[0.333, 0.95, 0]}]})x"_qs);
}

// Only the effect pack is essential. Without the other sources it is still delivered alone, but
// without the pack there is nothing to deliver, even if the other six are present.
TEST(BeastEffectPacks, MissingSourcesShrinkOrRemoveThePacks) {
    const auto& paths = Packs::OriginalSuperChargeCloneSourcePaths();
    const BeastCloneSources all = SyntheticSources();
    BeastCloneSources onlyPack;
    onlyPack[paths[0]] = all.at(paths[0]);
    BeastCloneSources noPack = all;
    noPack.erase(paths[0]);

    for (int value = 0; value < kBeastTierCount; ++value) {
        const auto tier = static_cast<BeastTier>(value);
        const QString colour = BeastsLocalGenerator::BuildTierId(tier);
        BeastEffectFiles files;
        ASSERT_TRUE(Packs::TryBuildSuperChargeVariant(BeastSettingsStore::Default(), tier, colour, onlyPack, files));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].first, Packs::CopyPaths(colour)[0]);
        // References to sources that were not supplied stay on the original files, since a
        // redirected one would point to a copy that was never made.
        EXPECT_EQ(Decoded(files[0].second), NormalizeNewlines(Decoded(all.at(paths[0])))) << "an unchanged copy";

        // Filled beforehand, so that the empty list afterwards proves that a failed call clears
        // the output.
        files.assign(1, {});
        EXPECT_FALSE(Packs::TryBuildSuperChargeVariant(BeastSettingsStore::Default(), tier, colour, noPack, files));
        EXPECT_TRUE(files.empty());
    }
}

TEST(BeastEffectPacks, ValueReplacementsFindTheirNames) {
    EXPECT_EQ(Packs::ReplaceMaterialColorValue(uR"({"name":"a+b","value":[1]})"_qs, u"a+b"_qs, u"[2]"_qs),
              uR"({"name":"a+b","value":[2]})"_qs);
    // Read as a pattern, "a+b" would match "aab"; the text must therefore come back unchanged.
    EXPECT_EQ(Packs::ReplaceMaterialColorValue(uR"({"name":"aab","value":[1]})"_qs, u"a+b"_qs, u"[$1]"_qs),
              uR"({"name":"aab","value":[1]})"_qs)
        << "metacharacters escaped";
    // "$1" and "\0" could be taken for group references in a replacement, so they must arrive in
    // the text as written.
    EXPECT_EQ(Packs::ReplaceMaterialColorValue(uR"({"name":"x","value":[1]})"_qs, u"x"_qs, u"[$1\\0]"_qs),
              uR"({"name":"x","value":[$1\0]})"_qs)
        << "the value is inserted literally";
    // Text without a matching node comes back as it is, while the empty name below is refused with
    // an error.
    EXPECT_EQ(Packs::ReplaceFirstConstantFloat3(u"no nodes"_qs, {1, 1, 1}), u"no nodes"_qs);
    EXPECT_THROW(Packs::ReplaceMaterialColorValue(u"x"_qs, QString(), u"[1]"_qs), VuVereZaz::TwError);
}

}  // namespace
}  // namespace tw
