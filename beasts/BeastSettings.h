// The beast settings records: the whole document (BeastSettings) and the
// values it is made of, plus the derived rows the tier rules hand to the
// generator and the window. Immutable values with equality and a text form
// ("BeastRgbColor { R = 0.5, G = 0, B = 0 }"); absent members are empty
// optionals. Safe to share between threads.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

// Stored as its integer. A stored value outside 0..7 stays as read until the
// store normalises it.
enum class BeastTier : std::int32_t {
    Red = 0,
    Magenta = 1,
    Lime = 2,
    Black = 3,
    Crimson = 4,
    Cyan = 5,
    White = 6,
    Yellow = 7,
};

inline constexpr int kBeastTierCount = 8;

bool IsDefinedTier(BeastTier tier) noexcept;
// "Red", …, or the integer for a value outside the enumeration.
QString BeastTierName(BeastTier tier);
// "Red aura/flames", "Lime green aura/flames", …; the name for other values.
QString BeastTierDisplayName(BeastTier tier);

struct BeastRgbColor {
    float R = 0;
    float G = 0;
    float B = 0;

    QString ToString() const;
    bool operator==(const BeastRgbColor&) const = default;
};

// One colour per tier, in tier order.
struct BeastColorSettings {
    std::optional<BeastRgbColor> Red;
    std::optional<BeastRgbColor> Magenta;
    std::optional<BeastRgbColor> Lime;
    std::optional<BeastRgbColor> Black;
    std::optional<BeastRgbColor> Crimson;
    std::optional<BeastRgbColor> Cyan;
    std::optional<BeastRgbColor> White;
    std::optional<BeastRgbColor> Yellow;

    // The member of a defined tier; nullptr for other values.
    std::optional<BeastRgbColor>* ForTier(BeastTier tier);
    const std::optional<BeastRgbColor>* ForTier(BeastTier tier) const;

    QString ToString() const;
    bool operator==(const BeastColorSettings&) const = default;
};

struct CustomBeastDefinition {
    std::optional<QString> Id;
    std::optional<QString> DisplayName;
    std::optional<std::vector<QString>> TargetPaths;
    bool Enabled = true;

    QString ToString() const;
    bool operator==(const CustomBeastDefinition&) const = default;
};

struct BeastAppearanceOverride {
    std::optional<QString> BeastId;
    std::optional<BeastTier> Tier;
    std::optional<std::int32_t> Icon;
    bool NoColor = false;

    QString ToString() const;
    bool operator==(const BeastAppearanceOverride&) const = default;
};

struct BeastSettings {
    std::optional<std::vector<QString>> RankedBeasts;
    std::optional<std::vector<QString>> EnabledBeasts;
    std::optional<std::vector<CustomBeastDefinition>> CustomBeasts;
    // Icons in the file's member order, which is not the tier order.
    std::optional<std::int32_t> RedIcon;
    std::optional<std::int32_t> MagentaIcon;
    std::optional<std::int32_t> YellowIcon;
    std::optional<std::int32_t> LimeIcon;
    std::optional<std::int32_t> BlackIcon;
    std::optional<std::int32_t> CrimsonIcon;
    std::optional<std::int32_t> CyanIcon;
    std::optional<std::int32_t> WhiteIcon;
    std::optional<BeastColorSettings> Colors;
    std::optional<std::vector<BeastAppearanceOverride>> AppearanceOverrides;

    // The icon member of a defined tier; nullptr for other values.
    std::optional<std::int32_t>* IconForTier(BeastTier tier);
    const std::optional<std::int32_t>* IconForTier(BeastTier tier) const;

    QString ToString() const;
    bool operator==(const BeastSettings&) const = default;
};

// A beast as the rest of the subsystem sees it: built-in or the user's own.
struct BeastDefinition {
    QString Id;
    QString DisplayName;
    std::vector<QString> TargetPaths;
    bool IsCustom = false;

    QString ToString() const;
    bool operator==(const BeastDefinition&) const = default;
};

// One row of the ranking as the editor shows it.
struct BeastRank {
    BeastDefinition Definition;
    std::int32_t Rank = 0;  // 1-based
    BeastTier Tier = BeastTier::Red;
    bool Enabled = false;

    QString ToString() const;
    bool operator==(const BeastRank&) const = default;
};

// What the generator is told about one target script.
struct BeastTargetAppearance {
    QString BeastId;
    std::optional<BeastTier> Tier;  // absent: no colour
    std::int32_t Icon = 0;
    bool IsCustom = false;

    QString ToString() const;
    bool operator==(const BeastTargetAppearance&) const = default;
};

}  // namespace tw
