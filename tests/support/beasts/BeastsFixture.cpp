/*
 * Builds a small game archive in memory for tests of the beasts generator. Each script's text is
 * kept once, decoded and with LF line ends. Builder encodes it on the way into the archive, so
 * ScriptText gives the plain form to compare results with. FlaskSources makes the effect files
 * under the paths the generator itself lists, and Builder adds them only on request.
 */
#include "tests/support/beasts/BeastsFixture.h"

#include <map>

#include "beasts/BeastEffectPacks.h"
#include "beasts/BeastScriptBlocks.h"
#include "common/gametext/GameTextEncoding.h"

namespace twtest::beasts {
namespace {

using tw::GameTextEncoding;

const QString kFlask = u"metadata/effects/microtransactions/misc/flaskeffects/sulphur_flask/super_charge"_qs;

// The mark goes in before the loop because that assignment replaces the whole vector. "a" with a
// mark becomes EF BB BF 61; the 3 extra reserved bytes are room for the mark.
std::vector<std::uint8_t> Utf8(const QString& text, bool mark = false) {
    const QByteArray utf8 = text.toUtf8();
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(utf8.size()) + 3);
    if (mark) out = {0xEF, 0xBB, 0xBF};
    for (const char c : utf8) out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

// Expects LF only: a CR LF already in the text would come out as CR CR LF. The parameter is a
// copy, so the in-place replace leaves the caller's text alone.
QString WithCrLf(QString text) { return text.replace(u"\n"_qs, u"\r\n"_qs); }

// One table, built on the first call and shared by ScriptText and Builder, so both see the same
// text. Being a std::map, it is walked in path order, not in the order written here.
const std::map<std::string, QString>& Scripts() {
    static const std::map<std::string, QString> scripts = {
        {kMorriganScript, u"version 2\nextends \"Metadata/Monsters/GullGoliath\"\n\nLife\n{\n\tmax_life = 10\n}\n"_qs},
        {kMatronScript, u"version 2\n\nLife\n{\n}\n"_qs},
        {kMatronMemoryScript, u"version 2\n\nPositioned\n{\n}\n"_qs},
        {kArachnidScript, u"version 2\n\nMinimapIcon\n{\n\ticon = 12\n}\n\nLife\n{\n}\n"_qs},
        {kCroakerScript, u"version 2\n\nclient\n{\n\tAnimated\n\t{\n\t\tspeed = 2\n\t}\n}\n"_qs},
        {kHoundScript, u"version 2\n\nLife\n{\n}\n"_qs},
        {kSerpentScript, u"version 2\n\nLife\n{\n}\n"_qs + tw::BeastScriptBlocks::LegacyGoldenMarkerBlock()},
    };
    return scripts;
}

}  // namespace

// A path that is not in the table, such as one of the marker paths, throws std::out_of_range.
QString ScriptText(const std::string& path) { return Scripts().at(path); }

// Sources are matched to paths by position, so the list must hold at least seven entries in the
// order used here.
tw::BeastCloneSources FlaskSources() {
    const auto& paths = tw::BeastEffectPacks::OriginalSuperChargeCloneSourcePaths();
    tw::BeastCloneSources sources;
    // Spells the same folder in mixed case first and in lower case (kFlask) after it, so both
    // spellings occur in one file.
    sources[paths[0]] = tw::EncodeText(WithCrLf(u"version 2\nMetadata/Effects/Microtransactions/Misc/FlaskEffects/"
                                                u"Sulphur_Flask/Super_Charge/FX/Root_Minion.pet\n"_qs +
                                                kFlask + u"/mat/Avatar.MAT\n"_qs),
                                       GameTextEncoding::Utf16LeWithMark);
    sources[paths[1]] = Utf8(kFlask + u"/mat/minion/fire_caustics_Render.mat\n"_qs + kFlask +
                             u"/mat/minion/kaioAura_Render.mat\n"_qs + kFlask + u"/mat/minion/robe_suckin_edge_Render.mat\n"_qs);
    sources[paths[2]] = Utf8(u"{ \"graph\": \""_qs + kFlask + u"/graph/avatar_skin_fx.fxgraph\" }\n"_qs, true);
    // Two nodes of the same type with different values, so a test can tell which of them was
    // changed.
    sources[paths[3]] = Utf8(uR"({"nodes":[{"type":"ConstantFloat3","value":[1,2,3]},{"type":"ConstantFloat3","value":[4,5,6]}]})"_qs);
    sources[paths[4]] = Utf8(u"{ \"fire\": [0.5] }\n"_qs);
    sources[paths[5]] = Utf8(uR"({"p":[{"name":"03. Color Multi","value":[1,1,1,1]},{"name":"00. Color","value":[1,1,1]}]})"_qs);
    // The raw string needs the x delimiter: the name ends in a bracket followed by a quote, which
    // would close a plain raw literal early.
    sources[paths[6]] = Utf8(uR"x({"p":[{"name":"00. Albedo Multiplier ( R G B )","value":[1,1,1]}]})x"_qs);
    return sources;
}

BundleIndexBuilder Builder(bool withFlask) {
    BundleIndexBuilder builder;
    for (const auto& [path, text] : Scripts()) {
        std::vector<std::uint8_t> bytes;
        // The scripts named here get their special encodings; the others fall through to UTF-8
        // without a mark.
        if (path == kMorriganScript) bytes = tw::EncodeText(WithCrLf(text), GameTextEncoding::Utf16LeWithMark);
        else if (path == kMatronScript) bytes = tw::EncodeText(text, GameTextEncoding::Utf16Le);
        else if (path == kMatronMemoryScript) bytes = Utf8(text, true);
        else bytes = Utf8(text);
        builder.Add("Folders/beasts", path, std::move(bytes));
    }
    for (const std::string& marker : {kOldTierMarker, kOldBeastMarker, kOldUnusedMarker, kLegacyMarker})
        builder.Add("Folders/beasts", marker, Utf8(u"version 3\n"_qs));
    if (withFlask)
        for (const auto& [path, bytes] : FlaskSources()) builder.Add("Folders/flask", path.toStdString(), bytes);
    builder.Add("Folders/other", "art/2dart/minimap/player.dds", Utf8(u"not a texture"_qs));
    return builder;
}

}  // namespace twtest::beasts
