/*
 * Keeps the saved list, the named profiles, the recent colours and the language step as JSON files
 * under one data folder. The stores work alike: they first move a file from its old place, then
 * read through ReadJsonText and a parser, or write through WriteAtomically. The loaders turn
 * failures into an empty or default result, and the savers report them as false.
 * RecentColorsController keeps the recent colours in memory and reaches the disk only in its Load
 * and Save.
 */
#include "colors/ColorModsStores.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <system_error>

#include "colors/ColorModsJson.h"
#include "common/files/SettingsFile.h"
#include "common/gametext/GameTextHelpers.h"
#include "core/base/AtomicFile.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Moves from to to unless to exists (also when it appears meanwhile).
// Failures are left for the next operation to try again.
void MoveWithoutReplacing(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec) || fs::exists(to, ec)) return;
    // A rename does not create missing folders, so the target's parent has to exist first.
    fs::create_directories(to.parent_path(), ec);
    if (ec) return;
    ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

// Turns an exception from creating the folder or writing the file into false, so the stores can
// return the result directly.
bool WriteAtomically(const fs::path& folder, const fs::path& path, const QByteArray& text) {
    try {
        fs::create_directories(folder);
        VuVereZaz::WriteFileAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size())));
        return true;
    } catch (...) {
        return false;
    }
}

// The file as UTF-8 JSON text, or nothing when there is no file; throws when
// it cannot be read.
std::optional<std::string> ReadJsonText(const fs::path& path) {
    // A missing file is an empty optional and not an error, which lets callers tell a first start
    // from a file that cannot be read.
    std::optional<std::string> bytes = ReadSettingsFile(path);
    if (!bytes) return std::nullopt;
    return ColorModsJsonText(*bytes);
}

// Non-null on purpose: the JSON writer turns a null QString into null, and this one into "".
QString EmptyText() { return QString(QLatin1String("")); }

}  // namespace

// --- ColorModsStore ---------------------------------------------------------

fs::path ColorModsStore::ColorModsDirectoryPath() const { return dataFolder_() / ColorModsFolderName; }
fs::path ColorModsStore::ColorModsFilePath() const { return ColorModsDirectoryPath() / ColorModsFileName; }
fs::path ColorModsStore::LegacyColorModsFilePath() const { return dataFolder_() / ColorModsFileName; }

// Runs at the start of each load, save and clear. A save that came before the move would create
// the new file, and the old one would then never be taken over.
void ColorModsStore::EnsureMigrated() const {
    try {
        MoveWithoutReplacing(LegacyColorModsFilePath(), ColorModsFilePath());
    } catch (...) {
    }
}

// Works in place and returns the same list. A blank file name becomes "unknown", so the entry is
// kept; VariantKey is left alone and may stay null.
std::vector<ColorModEntry>& ColorModsStore::Normalize(std::vector<ColorModEntry>& list) {
    for (ColorModEntry& entry : list) {
        if (entry.Line.isNull()) entry.Line = EmptyText();
        if (entry.FileName.isNull() || IsBlank(entry.FileName)) entry.FileName = QStringLiteral("unknown");
        if (entry.StatId.isNull()) entry.StatId = EmptyText();
    }
    return list;
}

std::vector<ColorModEntry> ColorModsStore::Load() const {
    EnsureMigrated();
    try {
        const std::optional<std::string> text = ReadJsonText(ColorModsFilePath());
        if (!text) return {};
        std::vector<ColorModEntry> list = ParseColorModList(*text);
        // Normalize returns a reference, so without the move the whole vector would be copied.
        return std::move(Normalize(list));
    } catch (...) {
        return {};
    }
}

bool ColorModsStore::Save(const std::vector<ColorModEntry>& list) const {
    EnsureMigrated();
    try {
        const fs::path path = ColorModsFilePath();
        // Stays true when there is no file yet, so a first save makes no backup.
        bool readable = true;
        try {
            // The parsed list is thrown away; only whether reading or parsing throws matters here.
            if (const std::optional<std::string> text = ReadJsonText(path)) ParseColorModList(*text);
        } catch (...) {
            readable = false;
        }
        if (!readable) {
            // A list that no longer reads (a slip in a hand edit) is kept, not lost.
            std::error_code ec;
            fs::path bad = path;
            // Appends to the file name itself, where the / operator would add another path
            // component.
            bad += BadFileSuffix;
            // Replaces an earlier backup, so only the latest unreadable list is kept. An error
            // goes into ec and does not stop the save.
            fs::copy_file(path, bad, fs::copy_options::overwrite_existing, ec);
        }
        return WriteAtomically(ColorModsDirectoryPath(), path, WriteColorModList(list));
    } catch (...) {
        return false;
    }
}

void ColorModsStore::Clear() const {
    // Needed before the removal: an old file still at the legacy place would otherwise be moved in
    // by the next call, and the cleared list would come back.
    EnsureMigrated();
    std::error_code ec;
    fs::remove(ColorModsFilePath(), ec);
}

// --- ProfilesStore ----------------------------------------------------------

fs::path ProfilesStore::ProfilesDirectoryPath() const {
    return dataFolder_() / ColorModsFolderName / ProfilesFolderName;
}
fs::path ProfilesStore::LegacyProfilesDirectoryPath() const { return dataFolder_() / ProfilesFolderName; }

void ProfilesStore::EnsureMigrated() const {
    try {
        // Moves the profile folder as a whole. When the new folder already exists, the old one
        // stays where it is and is not merged.
        MoveWithoutReplacing(LegacyProfilesDirectoryPath(), ProfilesDirectoryPath());
    } catch (...) {
    }
}

// Keeps a name to one path component: no separators, no control characters, not "." or "..". The
// limit counts UTF-8 bytes, not characters: 246 bytes plus 9 is 255 and fits, while 247 is
// refused.
bool ProfilesStore::IsValidProfileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u'\0' || c.category() == QChar::Other_Control) return false;
    }
    // The atomic writer's temporary file adds ".tmp": the longest file name
    // written is name + ".json.tmp", which must fit the file system's 255 bytes.
    return name.toUtf8().size() + 9 <= 255;
}

// The other profile methods get their path here, so a name that is not valid ends them before the
// disk is touched for it.
std::optional<fs::path> ProfilesStore::GetProfilePath(const QString& name) const {
    if (!IsValidProfileName(name)) return std::nullopt;
    return ProfilesDirectoryPath() / (name.toStdString() + ".json");
}

QStringList ProfilesStore::GetProfileNames() const {
    EnsureMigrated();
    QStringList names;
    try {
        const fs::path folder = ProfilesDirectoryPath();
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return names;
        for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
            if (!item.is_regular_file(ec)) continue;
            const std::string file = item.path().filename().string();
            // 5 is the length of ".json". The comparison is case-sensitive, so "Fire.JSON" is not
            // listed, while "Fire.json" gives the name "Fire".
            if (file.size() < 5 || file.compare(file.size() - 5, 5, ".json") != 0) continue;
            const QString name = QString::fromStdString(file.substr(0, file.size() - 5));
            // Lists only names that GetProfilePath will accept. A file called just ".json" has an
            // empty name and is left out.
            if (IsValidProfileName(name)) names.append(name);
        }
        std::sort(names.begin(), names.end());  // ordinal, UTF-16 units
    } catch (...) {
        // An error in the middle of the listing gives an empty list and not a partial one.
        return {};
    }
    return names;
}

bool ProfilesStore::SaveProfile(const QString& name, const std::vector<ColorModEntry>& list) const {
    EnsureMigrated();
    const std::optional<fs::path> path = GetProfilePath(name);
    if (!path) return false;
    return WriteAtomically(ProfilesDirectoryPath(), *path, WriteColorModList(list));
}

// Nothing means the profile is missing, unreadable or wrongly named. A file that holds [] or null
// is a valid profile with an empty list, so callers can tell the two apart.
std::optional<std::vector<ColorModEntry>> ProfilesStore::LoadProfile(const QString& name) const {
    EnsureMigrated();
    const std::optional<fs::path> path = GetProfilePath(name);
    if (!path) return std::nullopt;
    try {
        const std::optional<std::string> text = ReadJsonText(*path);
        if (!text) return std::nullopt;
        std::vector<ColorModEntry> list = ParseColorModList(*text);
        return std::move(ColorModsStore::Normalize(list));
    } catch (...) {
        return std::nullopt;
    }
}

bool ProfilesStore::DeleteProfile(const QString& name) const {
    EnsureMigrated();
    const std::optional<fs::path> path = GetProfilePath(name);
    if (!path) return false;
    std::error_code ec;
    // fs::remove would also delete an empty directory, so anything but a regular file is refused
    // first.
    if (!fs::is_regular_file(*path, ec)) return false;
    return fs::remove(*path, ec) && !ec;
}

// --- RecentColorsStore ------------------------------------------------------

fs::path RecentColorsStore::RecentColorsDirectoryPath() const { return dataFolder_() / ColorModsFolderName; }
fs::path RecentColorsStore::RecentColorsFilePath() const {
    return RecentColorsDirectoryPath() / RecentColorsFileName;
}
fs::path RecentColorsStore::LegacyRecentColorsFilePath() const { return dataFolder_() / RecentColorsFileName; }

void RecentColorsStore::EnsureMigrated() const {
    try {
        MoveWithoutReplacing(LegacyRecentColorsFilePath(), RecentColorsFilePath());
    } catch (...) {
    }
}

std::vector<ColorValue> RecentColorsStore::Load() const {
    EnsureMigrated();
    std::vector<ColorValue> colors;
    try {
        const std::optional<std::string> text = ReadJsonText(RecentColorsFilePath());
        if (!text) return colors;
        for (const std::optional<QString>& item : ParseStringList(*text)) {
            if (!item) continue;
            // A string that does not parse as a colour is skipped and the rest are kept. An
            // element that is not a string makes ParseStringList throw, and then the result is
            // empty.
            if (const std::optional<ColorValue> color = ColorValue::Parse(*item)) colors.push_back(*color);
        }
    } catch (...) {
        return {};
    }
    return colors;
}

bool RecentColorsStore::Save(const std::vector<ColorValue>& colors) const {
    EnsureMigrated();
    std::vector<QString> texts;
    texts.reserve(colors.size());
    for (const ColorValue& color : colors) texts.push_back(color.ToString());
    return WriteAtomically(RecentColorsDirectoryPath(), RecentColorsFilePath(), WriteStringList(texts));
}

// --- ColorModsSettingsStore -------------------------------------------------

QString ColorModsSettings::ToString() const {
    return QStringLiteral("ColorModsSettings { LanguageStep = %1 }").arg(LanguageStep);
}

fs::path ColorModsSettingsStore::SettingsDirectoryPath() const { return dataFolder_() / ColorModsFolderName; }
fs::path ColorModsSettingsStore::SettingsFilePath() const {
    return SettingsDirectoryPath() / ColorModsSettingsFileName;
}
fs::path ColorModsSettingsStore::LegacySettingsFilePath() const { return dataFolder_() / ColorModsSettingsFileName; }

void ColorModsSettingsStore::EnsureMigrated() const {
    try {
        MoveWithoutReplacing(LegacySettingsFilePath(), SettingsFilePath());
    } catch (...) {
    }
}

std::int32_t ColorModsSettingsStore::LoadLanguageStep(std::int32_t defaultStep, std::int32_t lowestStep,
                                                      std::int32_t endStep) const {
    EnsureMigrated();
    try {
        const std::optional<std::string> text = ReadJsonText(SettingsFilePath());
        if (!text) return defaultStep;
        const std::optional<std::int32_t> step = ParseLanguageStep(*text);
        // The subtraction is done in 64 bits, as endStep - 1 would overflow for the lowest int32.
        // The test also ensures that the upper bound is not below the lower one, which std::clamp
        // requires.
        if (!step || std::int64_t(endStep) - 1 < lowestStep) return defaultStep;
        // endStep itself is excluded: with lowestStep 0 and endStep 5, a stored 9 becomes 4 and a
        // stored -2 becomes 0. The default returned elsewhere is not clamped.
        return std::clamp(*step, lowestStep, endStep - 1);
    } catch (...) {
        return defaultStep;
    }
}

bool ColorModsSettingsStore::SaveLanguageStep(std::int32_t step) const {
    EnsureMigrated();
    return WriteAtomically(SettingsDirectoryPath(), SettingsFilePath(), WriteLanguageStep(step));
}

// --- RecentColorsController -------------------------------------------------

void RecentColorsController::Load() {
    std::vector<ColorValue> colors = store_.Load();
    // An empty result may mean a missing or unreadable file, so the colours already in memory are
    // kept.
    if (colors.empty()) return;
    recentColors_ = std::move(colors);
}

void RecentColorsController::Save() const { store_.Save(recentColors_); }

// Changes the list in memory only; Save has to be called to keep it. A colour already present
// returns false and keeps its position.
bool RecentColorsController::TryAdd(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const ColorValue color = ColorValue::Opaque(red, green, blue);
    if (std::find(recentColors_.begin(), recentColors_.end(), color) != recentColors_.end()) return false;
    // Newest first, so the pop_back below drops the colour at the old end once the limit is
    // passed.
    recentColors_.insert(recentColors_.begin(), color);
    if (recentColors_.size() > kMaxRecentColors) recentColors_.pop_back();
    return true;
}

}  // namespace tw
