// The standard colour-mod profile "POE1_standard_color_mods": which bytes
// may stand for it, where its built-in copy is looked for, and the check of
// that copy against what it must hold (142 entries from six files).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <QString>
#include <QStringList>

namespace tw {

inline constexpr const char* kStandardProfileName = "POE1_standard_color_mods";
inline constexpr std::size_t kMaxStandardProfileBytes = 4 * 1024 * 1024;

// At most 4 MiB and a readable colour-mod list: only such downloaded bytes
// replace the file.
bool IsUsableStandardProfile(std::span<const std::uint8_t> bytes);

// "avares://Tarnwick1/Assets/ColorMods/POE1_standard_color_mods.json", then
// the same below "avares://Tarnwick/".
QStringList StandardProfileAssetUris();
// Both addresses name the embedded ":/Assets/ColorMods/POE1_standard_color_mods.json".
QString ResolveAssetAddress(const QString& uri);

// Nothing when the built-in copy has the required shape: the list format
// with CR LF breaks, no "VariantKey" member, empty stat ids, nothing
// disabled, 142 entries from stat_descriptions.txt (70),
// expedition_relic_stat_descriptions.txt (32),
// primordial_altar_stat_descriptions.txt (25), atlas_stat_descriptions.txt
// (7), chest_stat_descriptions.txt (7) and map_stat_descriptions.txt (1).
// Otherwise what is wrong.
std::optional<std::string> CheckStandardProfileAsset(std::span<const std::uint8_t> bytes);

}  // namespace tw
