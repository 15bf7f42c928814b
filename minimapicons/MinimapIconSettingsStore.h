// The minimap settings file "MinimapIcons/settings.json" in the data folder,
// and the first edition's 33 built-in markers that every normalised record
// keeps. Static: Load, Save and Normalize keep no state beyond the built-in
// tables, which are built once and safe to share between threads.
//
// Load never fails: a missing, unreadable or malformed file gives the
// defaults. Save goes through the atomic writer, so a failed save leaves the
// old file; a file that no longer loads is kept as "settings.json.bad" first.
#pragma once

#include "common/strings/OrdinalIgnoreCase.h"
#include "minimapicons/MinimapIconSettings.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tw {

class MinimapIconSettingsStore {
public:
    MinimapIconSettingsStore() = delete;

    static constexpr std::string_view FolderName = "MinimapIcons";
    static constexpr std::string_view FileName = "settings.json";
    // A file that failed to load is kept under this name before a save replaces it.
    static constexpr std::string_view BadFileSuffix = ".bad";

    using NameMap = std::unordered_map<QString, QString, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

    static const std::vector<MinimapIconCustomMarker>& Poe1DefaultCustomMarkers();
    static const NameMap& BuiltInCustomMarkerNames();

    // The data folder as it is now, joined with FolderName and FileName.
    static std::filesystem::path SettingsPath();
    static std::filesystem::path GetSettingsPath() { return SettingsPath(); }

    static MinimapIconSettings Load(MinimapIconGame game = MinimapIconGame::Poe1);
    // False (with DefaultFor(game)) when no file exists; read and parse
    // failures propagate as TwError.
    static bool TryLoad(const std::filesystem::path& path, MinimapIconGame game, MinimapIconSettings& settings);
    static void Save(const MinimapIconSettings& settings, MinimapIconGame game = MinimapIconGame::Poe1);

    static MinimapIconSettings Normalize(const MinimapIconSettings& settings, MinimapIconGame game);
    static std::optional<std::int32_t> NormalizeIcon(std::optional<std::int32_t> icon);
    static QString NormalizePath(const QString& path);

    static QString GetBuiltInCustomMarkerName(const QString& path);
    static bool IsBuiltInDefaultCustomMarker(const QString& path);

    // The file's text form of a record as it is (not normalised), and the
    // record of a file's text; Parse throws TwError Json for anything that
    // the strict reading refuses. Parse of the literal null gives nothing.
    static QByteArray Serialize(const MinimapIconSettings& settings);
    static std::optional<MinimapIconSettings> Parse(std::string_view utf8);
};

}  // namespace tw
