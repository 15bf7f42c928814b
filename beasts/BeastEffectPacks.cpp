/*
 * Turns one tier colour into the files of that tier's flame effect. The colour becomes a palette
 * first; TryBuildSuperChargeVariant then looks up and decodes the source texts, rewrites paths and
 * colour lists in them, and encodes each result under its copy path. Source paths, copy paths and
 * texts are arrays in the order of kFiles, so an index means the same file in all of them. When a
 * text other than the effect pack is absent, the output shrinks to that pack alone.
 */
#include "beasts/BeastEffectPacks.h"

#include <QRegularExpressionMatch>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "beasts/BeastSettingsStore.h"
#include "common/gamescript/ScriptRegex.h"
#include "common/gametext/GameTextEncoding.h"
#include "core/base/TwError.h"

namespace tw {
namespace {

const QString kSourceFolder = u"metadata/effects/microtransactions/misc/flaskeffects/sulphur_flask/super_charge"_qs;
const QString kCopyFolder = u"metadata/effects/microtransactions/misc/flaskeffects/tw_beasts/super_charge_"_qs;

// The names the root minion file gives the three materials.
const std::array<QString, 3> kCapitalisedMaterialPaths = {
    kSourceFolder + u"/mat/minion/fire_caustics_Render.mat"_qs,
    kSourceFolder + u"/mat/minion/kaioAura_Render.mat"_qs,
    kSourceFolder + u"/mat/minion/robe_suckin_edge_Render.mat"_qs,
};

// The order matters: TryBuildSuperChargeVariant picks files by number, and entries 4 to 6 have to
// match kCapitalisedMaterialPaths one for one.
const std::array<const char16_t*, 7> kFiles = {
    u"/avatar_minion.epk",
    u"/fx/root_minion.pet",
    u"/mat/avatar.mat",
    u"/graph/avatar_skin_fx.fxgraph",
    u"/mat/minion/fire_caustics_render.mat",
    u"/mat/minion/kaioaura_render.mat",
    u"/mat/minion/robe_suckin_edge_render.mat",
};

// Every occurrence, ignoring case; the new path is inserted literally.
QString ReplacePath(const QString& text, const QString& from, const QString& to) {
    // Without Escape, the dot in a name such as avatar.mat would match any character.
    const ScriptRegex pattern(ScriptRegex::Escape(from), ScriptRegex::Case::Ignore);
    return pattern.ReplaceAll(text, to);
}

// The first match only, as its first group followed by the value text.
QString ReplaceFirstList(const QString& text, const ScriptRegex& pattern, const QString& value) {
    const QRegularExpressionMatch match = pattern.Match(text);
    // Text without a match comes back unchanged, so a missing colour list is not an error. The
    // pieces are joined by hand, which keeps anything in the value from being read as a group
    // reference.
    if (!match.hasMatch()) return text;
    return text.left(match.capturedStart()) + match.captured(1) + value + text.mid(match.capturedEnd());
}

// Adds one unit at the last digit of a decimal digit string; true on a carry out.
bool Increment(std::string& digits) {
    // "129" becomes "130" and returns false; "999" becomes "000" and returns true, and the caller
    // must then put the leading 1 in front.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

}  // namespace

QString Color3::ToString() const {
    return QStringLiteral("Color3 { R = %1, G = %2, B = %3 }").arg(R).arg(G).arg(B);
}

QString Color4::ToString() const {
    return QStringLiteral("Color4 { R = %1, G = %2, B = %3, A = %4 }").arg(R).arg(G).arg(B).arg(A);
}

QString BeastEffectPalette::ToString() const {
    // The four texts go in with a single arg call, so a percent sign in one of them could not be
    // taken for a later placeholder.
    return QStringLiteral("BeastEffectPalette { SkinEmissive = %1, KaioAlbedo = %2, KaioEmissive = %3, RobeAlbedo = %4 }")
        .arg(SkinEmissive.ToString(), KaioAlbedo.ToString(), KaioEmissive.ToString(), RobeAlbedo.ToString());
}

const std::array<QString, 7>& BeastEffectPacks::OriginalSuperChargeCloneSourcePaths() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::array<QString, 7> paths = [] {
        std::array<QString, 7> p;
        for (std::size_t i = 0; i < kFiles.size(); ++i) p[i] = kSourceFolder + QString::fromUtf16(kFiles[i]);
        return p;
    }();
    return paths;
}

std::array<QString, 7> BeastEffectPacks::CopyPaths(const QString& colorName) {
    std::array<QString, 7> paths;
    for (std::size_t i = 0; i < kFiles.size(); ++i) paths[i] = kCopyFolder + colorName + QString::fromUtf16(kFiles[i]);
    return paths;
}

// A colour whose largest component is below 0.15 gets a stronger emissive factor and a lower
// fourth value. So (0.1, 0, 0) gives the emissive (5.2, 0, 0, 18), while (1, 0.5, 0) gives (28,
// 14, 0, 22). Nothing is clamped, so emissive components can lie far above 1.
BeastEffectPalette BeastEffectPacks::BuildEffectPalette(const BeastRgbColor& c) {
    const float brightest = std::max({c.R, c.G, c.B});
    const bool dark = brightest < 0.15f;
    const float k = dark ? 52.0f : 28.0f;
    const float a = dark ? 18.0f : 22.0f;
    const float robe = 0.95f;
    return {{c.R, c.G, c.B}, {c.R, c.G, c.B}, {c.R * k, c.G * k, c.B * k, a}, {c.R * robe, c.G * robe, c.B * robe}};
}

bool BeastEffectPacks::TryBuildSuperChargeVariant(const BeastSettings& settings, BeastTier tier,
                                                  const QString& colorName, const BeastCloneSources& sources,
                                                  BeastEffectFiles& files) {
    const BeastEffectPalette palette = BuildEffectPalette(BeastSettingsStore::GetTierColor(settings, tier));
    return TryBuildSuperChargeVariant(colorName, sources, palette, files);
}

bool BeastEffectPacks::TryBuildSuperChargeVariant(const QString& colorName, const BeastCloneSources& sources,
                                                  const BeastEffectPalette& palette, BeastEffectFiles& files) {
    // Cleared before the first lookup, so that a false return never leaves files from an earlier
    // call behind.
    files.clear();
    const auto& source = OriginalSuperChargeCloneSourcePaths();
    std::array<QString, 7> texts;
    if (!TryGetCloneSourceText(source[0], sources, texts[0])) return false;
    const std::array<QString, 7> copy = CopyPaths(colorName);

    bool complete = true;
    // Stops at the first missing text. The six dependent files are used as a full set or not at
    // all, since the copies refer to one another.
    for (std::size_t i = 1; i < source.size() && complete; ++i) complete = TryGetCloneSourceText(source[i], sources, texts[i]);
    if (!complete) {
        // The flask's own effect pack under the tier's path: its references
        // lead to the flask's files, so it shows the flask's own colours.
        files.emplace_back(copy[0], EncodeLikeSource(source[0], texts[0], sources));
        return true;
    }

    std::array<QString, 7> out;
    // The pack names the avatar material and the root minion file; both references have to move,
    // or the copy would go on using the flask's own.
    out[0] = ReplacePath(ReplacePath(texts[0], source[2], copy[2]), source[1], copy[1]);
    out[1] = texts[1];
    // Entry m belongs to file 4 + m. ReplacePath ignores case, so the capitalised names are found
    // however the text spells them, and the copy's lower-case path takes their place.
    for (std::size_t m = 0; m < kCapitalisedMaterialPaths.size(); ++m)
        out[1] = ReplacePath(out[1], kCapitalisedMaterialPaths[m], copy[4 + m]);
    out[2] = ReplacePath(texts[2], source[3], copy[3]);
    out[3] = ReplaceFirstConstantFloat3(texts[3], palette.SkinEmissive);
    // This material takes no palette colour, but the root minion copy now points at its new path,
    // so it must still be written.
    out[4] = texts[4];
    // The inner call sets the three-part albedo and the outer one works on its result, setting the
    // four-part emissive value.
    out[5] = ReplaceMaterialColorValue(
        ReplaceMaterialColorValue(texts[5], u"00. Color"_qs, FormatColor3(palette.KaioAlbedo)), u"03. Color Multi"_qs,
        FormatColor4(palette.KaioEmissive));
    out[6] = ReplaceMaterialColorValue(texts[6], u"00. Albedo Multiplier ( R G B )"_qs, FormatColor3(palette.RobeAlbedo));
    for (std::size_t i = 0; i < out.size(); ++i) files.emplace_back(copy[i], EncodeLikeSource(source[i], out[i], sources));
    return true;
}

bool BeastEffectPacks::TryGetCloneSourceText(const QString& path, const BeastCloneSources& sources, QString& text) {
    const auto found = sources.find(path);
    if (found == sources.end()) {
        // Emptied on failure, so the caller never sees the text of an earlier lookup.
        text.clear();
        return false;
    }
    text = DecodeText(found->second);
    return true;
}

QString BeastEffectPacks::ReplaceFirstConstantFloat3(const QString& text, const Color3& color) {
    // Group 1 keeps everything from the type entry up to the list, and only the bracketed list is
    // replaced. The lazy [\s\S]*? crosses line breaks and stops at the nearest "value" that holds
    // a list.
    static const ScriptRegex pattern(uR"(("type"\s*:\s*"ConstantFloat3"[\s\S]*?"value"\s*:\s*)\[[^\]]+\])"_qs);
    return ReplaceFirstList(text, pattern, FormatColor3(color));
}

QString BeastEffectPacks::ReplaceMaterialColorValue(const QString& text, const QString& parameterName,
                                                    const QString& value) {
    if (parameterName.isEmpty())
        VuVereZaz::Throw(VuVereZaz::ErrorKind::ArgumentNull, "Value cannot be null.", "parameterName");
    // The parameter names contain dots and parentheses, which would act as pattern syntax if they
    // were not escaped. The pattern depends on the name, so it is built for each call.
    const ScriptRegex pattern(uR"(("name"\s*:\s*")"_qs + ScriptRegex::Escape(parameterName) +
                              uR"("[\s\S]*?"value"\s*:\s*)\[[^\]]+\])"_qs);
    return ReplaceFirstList(text, pattern, value);
}

QString BeastEffectPacks::FormatColor3(const Color3& c) {
    return u"["_qs + FormatFloat(c.R) + u", "_qs + FormatFloat(c.G) + u", "_qs + FormatFloat(c.B) + u"]"_qs;
}

QString BeastEffectPacks::FormatColor4(const Color4& c) {
    return u"["_qs + FormatFloat(c.R) + u", "_qs + FormatFloat(c.G) + u", "_qs + FormatFloat(c.B) + u", "_qs +
           FormatFloat(c.A) + u"]"_qs;
}

// "0.###" leaves open which digits are rounded. We take the float to seven
// significant digits, correctly rounded (its usual text form), and round that
// decimal to three places with halves away from zero; trailing zeros and the
// point go. So 0.35 × 0.95 (0.33249998 as a float, 0.3325000 in seven digits)
// gives 0.333, and 0.95 × 0.95 gives 0.903.
QString BeastEffectPacks::FormatFloat(float value) {
    if (std::isnan(value)) return u"NaN"_qs;
    if (std::isinf(value)) return value > 0 ? u"Infinity"_qs : u"-Infinity"_qs;
    const bool negative = std::signbit(value);
    char text[32];
    std::snprintf(text, sizeof text, "%.6e", static_cast<double>(std::fabs(value)));
    // "d.dddddde±xx": seven digits and the power of ten of the first.
    std::string digits;
    // The separator at index 1 is skipped, and index 9 holds the exponent's sign. For 0.0123 the
    // text is "1.230000e-02", giving the digits 1230000 and the exponent -2.
    digits += text[0];
    digits.append(text + 2, 6);
    const int exponent = std::atoi(text + 9);

    const int point = exponent + 1;  // digits before the decimal point
    std::string whole;
    std::string fraction;
    // With 0.0123 the point is -1, so one zero goes in front and the fraction is 01230000, cut
    // later to 012. With a point of 10, three zeros are added behind the seven digits.
    if (point <= 0) {
        whole = "0";
        fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= static_cast<int>(digits.size())) {
        whole = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<std::size_t>(point));
        fraction = digits.substr(static_cast<std::size_t>(point));
    }
    const bool roundUp = fraction.size() > 3 && fraction[3] >= '5';
    if (fraction.size() > 3) fraction.resize(3);
    fraction.resize(3, '0');
    // Whole part and fraction are rounded as one number so that a carry can cross the point:
    // 9.9996 gives 9 and 999, the joined 9999 becomes 10000, and the split yields 10 and 000.
    if (roundUp) {
        std::string all = whole + fraction;
        if (Increment(all)) all.insert(all.begin(), '1');
        whole = all.substr(0, all.size() - 3);
        fraction = all.substr(all.size() - 3);
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // The limit of size minus one keeps a single zero when the whole part is all zeros.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    std::string result = whole;
    if (!fraction.empty()) result += "." + fraction;
    // Checked after rounding, so -0.0001 gives "0" and not "-0".
    if (negative && result != "0") result.insert(result.begin(), '-');
    return QString::fromStdString(result);
}

}  // namespace tw
