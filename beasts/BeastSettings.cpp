/*
 * Turns the settings records into text and maps tiers to their names, colours and icons. The
 * ToString methods share the small helpers at the top, which print an absent value as nothing, and
 * records that contain others call the inner ToString. Tier lookups accept values outside the
 * enumeration, since stored ones may be: names fall back to the number and member lookups to
 * nullptr. Nothing here changes a record, though the non-const lookups hand out pointers through
 * which a caller can.
 */
#include "beasts/BeastSettings.h"

#include <QStringList>

#include <array>
#include <charconv>

namespace tw {
namespace {

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString FloatText(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, end - text);
}

// Absent gives an empty text, while a stored zero gives "0", so the two stay distinct.
QString OptionalInt(const std::optional<std::int32_t>& value) {
    return value ? QString::number(*value) : QString();
}

QString OptionalText(const std::optional<QString>& value) { return value.value_or(QString()); }

// An empty list prints as "[  ]" with two spaces, whereas OptionalList prints an absent list as
// nothing.
QString List(const std::vector<QString>& items) {
    return QStringLiteral("[ ") + QStringList(items.begin(), items.end()).join(QStringLiteral(", ")) +
           QStringLiteral(" ]");
}

QString OptionalList(const std::optional<std::vector<QString>>& items) { return items ? List(*items) : QString(); }

// Works for a record type whose const ToString returns a QString.
template <class T>
QString OptionalRecords(const std::optional<std::vector<T>>& items) {
    if (!items) return {};
    QStringList texts;
    for (const T& item : *items) texts << item.ToString();
    return QStringLiteral("[ ") + texts.join(QStringLiteral(", ")) + QStringLiteral(" ]");
}

template <class T>
QString OptionalRecord(const std::optional<T>& value) {
    return value ? value->ToString() : QString();
}

QString OptionalTier(const std::optional<BeastTier>& tier) { return tier ? BeastTierName(*tier) : QString(); }

// Indexed by the tier's integer, so the order must follow the enumeration: Lime is 2 and Yellow
// comes last. The display names below follow the same order.
constexpr std::array<const char*, kBeastTierCount> kTierNames = {"Red",     "Magenta", "Lime",  "Black",
                                                                 "Crimson", "Cyan",    "White", "Yellow"};
constexpr std::array<const char*, kBeastTierCount> kTierDisplayNames = {
    "Red aura/flames",     "Magenta aura/flames", "Lime green aura/flames", "Black aura/flames",
    "Crimson aura/flames", "Cyan aura/flames",    "White aura/flames",      "Yellow/gold aura/flames"};

}  // namespace

// The enumeration has a fixed underlying type and can hold any 32-bit integer, so this check must
// come before a tier is used as an array index.
bool IsDefinedTier(BeastTier tier) noexcept {
    const auto value = static_cast<std::int32_t>(tier);
    return value >= 0 && value < kBeastTierCount;
}

// Value 3 gives "Black" and value 9 gives "9". Marker and effect paths are built from the lowered
// name, so renaming a tier also changes those paths.
QString BeastTierName(BeastTier tier) {
    if (!IsDefinedTier(tier)) return QString::number(static_cast<std::int32_t>(tier));
    return QString::fromLatin1(kTierNames[static_cast<std::size_t>(tier)]);
}

QString BeastTierDisplayName(BeastTier tier) {
    if (!IsDefinedTier(tier)) return BeastTierName(tier);
    return QString::fromLatin1(kTierDisplayNames[static_cast<std::size_t>(tier)]);
}

QString BeastRgbColor::ToString() const {
    return QStringLiteral("BeastRgbColor { R = %1, G = %2, B = %3 }").arg(FloatText(R), FloatText(G), FloatText(B));
}

// Reuses the const lookup so the switch exists once. Casting const away is valid because this
// overload is only called on a non-const object.
std::optional<BeastRgbColor>* BeastColorSettings::ForTier(BeastTier tier) {
    return const_cast<std::optional<BeastRgbColor>*>(std::as_const(*this).ForTier(tier));
}

// Returns the address of the member itself, so there are two kinds of absence: nullptr means an
// undefined tier, and a pointer to an empty optional means a defined tier without a colour. The
// pointer is valid only as long as the settings object.
const std::optional<BeastRgbColor>* BeastColorSettings::ForTier(BeastTier tier) const {
    switch (tier) {
        case BeastTier::Red: return &Red;
        case BeastTier::Magenta: return &Magenta;
        case BeastTier::Lime: return &Lime;
        case BeastTier::Black: return &Black;
        case BeastTier::Crimson: return &Crimson;
        case BeastTier::Cyan: return &Cyan;
        case BeastTier::White: return &White;
        case BeastTier::Yellow: return &Yellow;
    }
    return nullptr;
}

QString BeastColorSettings::ToString() const {
    return QStringLiteral(
               "BeastColorSettings { Red = %1, Magenta = %2, Lime = %3, Black = %4, Crimson = %5, Cyan = %6, "
               "White = %7, Yellow = %8 }")
        .arg(OptionalRecord(Red), OptionalRecord(Magenta), OptionalRecord(Lime), OptionalRecord(Black),
             OptionalRecord(Crimson), OptionalRecord(Cyan), OptionalRecord(White), OptionalRecord(Yellow));
}

QString CustomBeastDefinition::ToString() const {
    return QStringLiteral("CustomBeastDefinition { Id = %1, DisplayName = %2, TargetPaths = %3, Enabled = %4 }")
        .arg(OptionalText(Id), OptionalText(DisplayName), OptionalList(TargetPaths), BoolText(Enabled));
}

QString BeastAppearanceOverride::ToString() const {
    return QStringLiteral("BeastAppearanceOverride { BeastId = %1, Tier = %2, Icon = %3, NoColor = %4 }")
        .arg(OptionalText(BeastId), OptionalTier(Tier), OptionalInt(Icon), BoolText(NoColor));
}

std::optional<std::int32_t>* BeastSettings::IconForTier(BeastTier tier) {
    return const_cast<std::optional<std::int32_t>*>(std::as_const(*this).IconForTier(tier));
}

// Selects by name and not by position, because the icon members are declared in another order than
// the tiers. An empty optional behind the pointer means that no icon is stored.
const std::optional<std::int32_t>* BeastSettings::IconForTier(BeastTier tier) const {
    switch (tier) {
        case BeastTier::Red: return &RedIcon;
        case BeastTier::Magenta: return &MagentaIcon;
        case BeastTier::Lime: return &LimeIcon;
        case BeastTier::Black: return &BlackIcon;
        case BeastTier::Crimson: return &CrimsonIcon;
        case BeastTier::Cyan: return &CyanIcon;
        case BeastTier::White: return &WhiteIcon;
        case BeastTier::Yellow: return &YellowIcon;
    }
    return nullptr;
}

// The first arg call fills the nine lowest placeholders, %1 to %9, and the second fills %10 to
// %13. A new member needs its placeholder and its argument at the same position, and the icons
// here follow the declaration order, with Yellow third.
QString BeastSettings::ToString() const {
    return QStringLiteral(
               "BeastSettings { RankedBeasts = %1, EnabledBeasts = %2, CustomBeasts = %3, RedIcon = %4, "
               "MagentaIcon = %5, YellowIcon = %6, LimeIcon = %7, BlackIcon = %8, CrimsonIcon = %9, "
               "CyanIcon = %10, WhiteIcon = %11, Colors = %12, AppearanceOverrides = %13 }")
        .arg(OptionalList(RankedBeasts), OptionalList(EnabledBeasts), OptionalRecords(CustomBeasts),
             OptionalInt(RedIcon), OptionalInt(MagentaIcon), OptionalInt(YellowIcon), OptionalInt(LimeIcon),
             OptionalInt(BlackIcon), OptionalInt(CrimsonIcon))
        .arg(OptionalInt(CyanIcon), OptionalInt(WhiteIcon), OptionalRecord(Colors),
             OptionalRecords(AppearanceOverrides));
}

QString BeastDefinition::ToString() const {
    return QStringLiteral("BeastDefinition { Id = %1, DisplayName = %2, TargetPaths = %3, IsCustom = %4 }")
        .arg(Id, DisplayName, List(TargetPaths), BoolText(IsCustom));
}

// The definition is printed as a nested record, so its own braces appear inside these.
QString BeastRank::ToString() const {
    return QStringLiteral("BeastRank { Definition = %1, Rank = %2, Tier = %3, Enabled = %4 }")
        .arg(Definition.ToString(), QString::number(Rank), BeastTierName(Tier), BoolText(Enabled));
}

// A target without a colour shows nothing after "Tier =", while its icon is a plain number and is
// printed even when zero.
QString BeastTargetAppearance::ToString() const {
    return QStringLiteral("BeastTargetAppearance { BeastId = %1, Tier = %2, Icon = %3, IsCustom = %4 }")
        .arg(BeastId, OptionalTier(Tier), QString::number(Icon), BoolText(IsCustom));
}

}  // namespace tw
