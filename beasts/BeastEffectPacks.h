// The coloured flame effects of the beast tiers: for each tier, the seven
// files of the sulphur flask's super-charge effect copied into a folder of
// the tool's own, three colour values set to the tier's colour, and the
// references between the files pointed at the copies. Pure functions.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "beasts/BeastSettings.h"
#include "beasts/BeastTextEncoding.h"

namespace tw {

struct Color3 {
    float R = 0;
    float G = 0;
    float B = 0;
    QString ToString() const;
    bool operator==(const Color3&) const = default;
};

struct Color4 {
    float R = 0;
    float G = 0;
    float B = 0;
    float A = 0;
    QString ToString() const;
    bool operator==(const Color4&) const = default;
};

struct BeastEffectPalette {
    Color3 SkinEmissive;
    Color3 KaioAlbedo;
    Color4 KaioEmissive;
    Color3 RobeAlbedo;
    QString ToString() const;
    bool operator==(const BeastEffectPalette&) const = default;
};

using BeastEffectFiles = std::vector<std::pair<QString, std::vector<std::uint8_t>>>;

class BeastEffectPacks {
public:
    BeastEffectPacks() = delete;

    static const std::array<QString, 7>& OriginalSuperChargeCloneSourcePaths();
    // ".../tw_beasts/super_charge_<colour>" and the seven files of a tier's copy.
    static std::array<QString, 7> CopyPaths(const QString& colorName);

    static BeastEffectPalette BuildEffectPalette(const BeastRgbColor& color);

    // False (and no files) when the flask's effect pack itself is missing.
    static bool TryBuildSuperChargeVariant(const BeastSettings& settings, BeastTier tier, const QString& colorName,
                                           const BeastCloneSources& sources, BeastEffectFiles& files);
    static bool TryBuildSuperChargeVariant(const QString& colorName, const BeastCloneSources& sources,
                                           const BeastEffectPalette& palette, BeastEffectFiles& files);

    static bool TryGetCloneSourceText(const QString& path, const BeastCloneSources& sources, QString& text);
    static QString ReplaceFirstConstantFloat3(const QString& text, const Color3& color);
    // Throws TwError ArgumentNull for an empty parameter name.
    static QString ReplaceMaterialColorValue(const QString& text, const QString& parameterName, const QString& value);

    static QString FormatColor3(const Color3& color);
    static QString FormatColor4(const Color4& color);
    // Up to three decimals, as "0.###" writes them.
    static QString FormatFloat(float value);
};

}  // namespace tw
