// The beast settings file "Beasts/settings.json" and the named profiles in
// "Beasts/profiles" of the data folder, and the normalisation that turns any
// settings into complete ones: every catalogue beast and valid custom beast
// ranked once, only known ids enabled, icons and colours in range, overrides
// cleaned. Static and stateless apart from its immutable defaults: safe on
// any thread. The data folder is looked up on every call.
//
// Load never fails (a missing or broken file gives the defaults, and nothing
// is written). Saves go through the atomic writer, so a failed save leaves
// the old file; a settings file that no longer loads is kept as
// "settings.json.bad" before a save replaces it.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "beasts/BeastSettings.h"
#include "beasts/BeastTargetAppearanceMap.h"
#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {

class BeastSettingsStore {
public:
    BeastSettingsStore() = delete;

    static constexpr std::string_view FolderName = "Beasts";
    static constexpr std::string_view FileName = "settings.json";
    static constexpr std::string_view ProfilesFolderName = "profiles";
    static constexpr std::string_view BadFileSuffix = ".bad";
    static constexpr std::int32_t DefaultIcon = 201;

    using DefinitionMap =
        std::unordered_map<QString, BeastDefinition, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

    static const BeastSettings& Default();
    static const BeastColorSettings& DefaultColors();
    static const std::vector<QString>& DefaultEnabledBeastIds();

    static std::filesystem::path SettingsPath();
    static std::filesystem::path ProfilesDirectoryPath();

    static BeastSettings Load();
    static void Save(const BeastSettings& settings);

    // Profile file names in the profiles folder, sorted ignoring case.
    static std::vector<QString> GetProfileNames();
    static std::filesystem::path GetProfilePath(const QString& profileName);
    // Nothing for a missing profile; read and parse failures name the file.
    static std::optional<BeastSettings> LoadProfile(const QString& profileName);
    static void SaveProfile(const QString& profileName, const BeastSettings& settings);

    static BeastSettings Normalize(const BeastSettings& settings);
    static std::vector<CustomBeastDefinition> NormalizeCustomBeasts(
        const std::optional<std::vector<CustomBeastDefinition>>& customBeasts);
    static std::vector<QString> NormalizeRankedBeastIds(const BeastSettings& settings);
    static std::vector<QString> NormalizeEnabledBeastIds(const BeastSettings& settings);
    static std::vector<BeastAppearanceOverride> NormalizeAppearanceOverrides(const BeastSettings& settings);
    static BeastColorSettings NormalizeColors(const std::optional<BeastColorSettings>& colors);
    static BeastRgbColor NormalizeColor(const std::optional<BeastRgbColor>& color, const BeastRgbColor& fallback);
    static std::int32_t NormalizeIcon(std::optional<std::int32_t> icon, std::int32_t fallback);
    static std::vector<QString> NormalizeTargetPaths(const std::optional<std::vector<QString>>& paths);
    static QString NormalizePath(const QString& path);
    static QString CreateCustomBeastId(const QString& firstPath);
    // The catalogue in catalogue order, then the normalised custom beasts.
    static std::vector<BeastDefinition> BuildDefinitions(const BeastSettings& settings);
    static bool IsActiveTier(std::optional<BeastTier> tier);

    // Tier rules. Each normalises the parts of the settings it reads, so the
    // settings need not have been normalised. A position is the 0-based place
    // in the normalised ranking, enabled or not.
    static BeastTier GetTierForRank(int position);
    static BeastTier GetBeastTier(const BeastSettings& settings, const QString& beastId, int position);
    static std::int32_t GetBeastIcon(const BeastSettings& settings, const BeastDefinition& definition, int position);
    // 201 for a tier value outside the enumeration.
    static std::int32_t GetTierIcon(const BeastSettings& settings, BeastTier tier);
    // The default Red colour for a tier value outside the enumeration.
    static BeastRgbColor GetTierColor(const BeastSettings& settings, BeastTier tier);
    static std::vector<BeastRank> BuildRankedBeasts(const BeastSettings& settings);
    // Every target path of every enabled beast, in ranking order.
    static BeastTargetAppearanceMap BuildTargetAppearances(const BeastSettings& settings);

private:
    static QString NormalizeCustomBeastId(const QString& id);
    static QString NormalizeProfileName(const QString& profileName);
    static DefinitionMap BuildDefinitionMap(const std::vector<BeastDefinition>& definitions);
    static float ClampColor(float value, float fallback);
};

}  // namespace tw
