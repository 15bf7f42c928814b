// The colour-mods window's files under the data folder's "ColorMods": the
// current list, the named profiles, the recent colours and the window's own
// language step. No operation throws: a missing, unreadable or malformed file
// reads as empty (a profile as none, the step as its default), and a failed
// write changes nothing. Every loading, saving or deleting operation first
// moves a file of the older layout (directly in the data folder) into place.
// Writes are atomic; reads follow the settings-file rule (a regular file of
// at most 1 MiB). One caller at a time; blocking, so windows call them from a
// worker where the file may be slow.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "colors/ColorModEntry.h"
#include "colors/ColorValue.h"

namespace tw {

// The data folder, asked anew for every path (the window passes App::DataPath).
using DataFolderFunction = std::function<std::filesystem::path()>;

inline constexpr const char* ColorModsFolderName = "ColorMods";

class ColorModsStore {
public:
    static constexpr const char* ColorModsFileName = "color_mods.json";
    static constexpr const char* BadFileSuffix = ".bad";

    explicit ColorModsStore(DataFolderFunction dataFolder) : dataFolder_(std::move(dataFolder)) {}

    std::filesystem::path ColorModsDirectoryPath() const;
    std::filesystem::path ColorModsFilePath() const;
    std::filesystem::path LegacyColorModsFilePath() const;
    std::filesystem::path GetFilePath() const { return ColorModsFilePath(); }

    std::vector<ColorModEntry> Load() const;
    // Writes the list unchanged. A "color_mods.json" that does not read as a
    // list is first kept as "color_mods.json.bad". True when written.
    bool Save(const std::vector<ColorModEntry>& list) const;
    void Clear() const;
    void EnsureMigrated() const;

    // Null Line and StatId become "", a blank or null FileName "unknown".
    static std::vector<ColorModEntry>& Normalize(std::vector<ColorModEntry>& list);

private:
    DataFolderFunction dataFolder_;
};

class ProfilesStore {
public:
    static constexpr const char* ProfilesFolderName = "profiles";

    explicit ProfilesStore(DataFolderFunction dataFolder) : dataFolder_(std::move(dataFolder)) {}

    std::filesystem::path ProfilesDirectoryPath() const;
    std::filesystem::path LegacyProfilesDirectoryPath() const;
    std::filesystem::path GetProfilesDirectoryPath() const { return ProfilesDirectoryPath(); }

    // A profile name is one plain file-name component: not empty, not "." or
    // "..", without '/', '\', NUL or control characters, and at most 246
    // bytes (".json" and the atomic writer's ".tmp" make 255). Any other name
    // has no path and is refused.
    static bool IsValidProfileName(const QString& name);
    std::optional<std::filesystem::path> GetProfilePath(const QString& name) const;

    // Names of the "*.json" files in the folder, ordinal order.
    QStringList GetProfileNames() const;
    // True when the file was written.
    bool SaveProfile(const QString& name, const std::vector<ColorModEntry>& list) const;
    std::optional<std::vector<ColorModEntry>> LoadProfile(const QString& name) const;
    bool DeleteProfile(const QString& name) const;
    void EnsureMigrated() const;

private:
    DataFolderFunction dataFolder_;
};

class RecentColorsStore {
public:
    static constexpr const char* RecentColorsFileName = "recent_colors.json";

    explicit RecentColorsStore(DataFolderFunction dataFolder) : dataFolder_(std::move(dataFolder)) {}

    std::filesystem::path RecentColorsDirectoryPath() const;
    std::filesystem::path RecentColorsFilePath() const;
    std::filesystem::path LegacyRecentColorsFilePath() const;
    std::filesystem::path GetFilePath() const { return RecentColorsFilePath(); }

    // File order, most recent first; strings that are no colour are skipped.
    std::vector<ColorValue> Load() const;
    bool Save(const std::vector<ColorValue>& colors) const;
    void EnsureMigrated() const;

private:
    DataFolderFunction dataFolder_;
};

struct ColorModsSettings {
    std::int32_t LanguageStep = 0;

    explicit ColorModsSettings(std::int32_t languageStep) : LanguageStep(languageStep) {}
    QString ToString() const;
    friend bool operator==(const ColorModsSettings&, const ColorModsSettings&) = default;
};

class ColorModsSettingsStore {
public:
    static constexpr const char* ColorModsSettingsFileName = "color_mods_settings.json";

    explicit ColorModsSettingsStore(DataFolderFunction dataFolder) : dataFolder_(std::move(dataFolder)) {}

    std::filesystem::path SettingsDirectoryPath() const;
    std::filesystem::path SettingsFilePath() const;
    std::filesystem::path LegacySettingsFilePath() const;

    // The stored step clamped into [lowestStep, endStep); defaultStep when
    // there is none, it cannot be read, or the range is empty.
    std::int32_t LoadLanguageStep(std::int32_t defaultStep, std::int32_t lowestStep, std::int32_t endStep) const;
    bool SaveLanguageStep(std::int32_t step) const;
    void EnsureMigrated() const;

private:
    DataFolderFunction dataFolder_;
};

// The recent colours in memory: at most six, most recent first, no duplicates.
class RecentColorsController {
public:
    static constexpr std::size_t kMaxRecentColors = 6;

    explicit RecentColorsController(const RecentColorsStore& store) : store_(store) {}

    // Takes the file's colours (all of them); an empty file leaves the list.
    void Load();
    void Save() const;
    // False when the colour is held already (it keeps its place).
    bool TryAdd(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    std::vector<ColorValue> GetColors() const { return recentColors_; }

private:
    const RecentColorsStore& store_;
    std::vector<ColorValue> recentColors_;  // front is the most recent
};

}  // namespace tw
