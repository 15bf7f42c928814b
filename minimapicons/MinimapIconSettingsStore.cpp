/*
 * Loads, cleans and saves the minimap settings as a JSON file in the data folder. Loading goes
 * from TryLoad through Parse and ReadSettings to Normalize; saving runs Normalize and Serialize,
 * sets a broken old file aside and then writes the new one. Malformed JSON or a member of the
 * wrong type throws: TryLoad passes that on, Load turns it into the defaults, and Save uses it to
 * detect a file worth keeping. One built-in table feeds both the default markers and their display
 * names, each built on first use and shared afterwards.
 */
#include "minimapicons/MinimapIconSettingsStore.h"

#include "common/files/SettingsFile.h"
#include "common/json/JsonWriter.h"
#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/TwError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <span>

namespace tw {

namespace {

using VuVereZaz::ErrorKind;
using Json = nlohmann::ordered_json;

// The name map uses these paths as keys unchanged but is searched with the output of
// NormalizePath, so a new row needs forward slashes and no blanks or slashes at either end.
struct BuiltInMarker {
    const char16_t* path;
    std::int32_t icon;
    const char16_t* name;
};

// Table order is the order Default() and the unseeded merge use.
constexpr BuiltInMarker kBuiltInMarkers[] = {
    {u"metadata/chests/breach/brequelchestbase.ot", 68, u"Hive Chests"},
    {u"metadata/chests/delvechests/bloodstainedfossil", 329, u"Bloodstained Fossil"},
    {u"metadata/chests/delvechests/corrodedfossil", 317, u"Corroded Fossil"},
    {u"metadata/chests/delvechests/delvechestbase.ot", 68, u"Delve Chests"},
    {u"metadata/chests/delvechests/densefossil", 323, u"Dense Fossil"},
    {u"metadata/chests/delvechests/facetedfossil", 311, u"Faceted Fossil"},
    {u"metadata/chests/delvechests/fracturedfossil", 320, u"Fractured Fossil"},
    {u"metadata/chests/delvechests/gildedfossil", 314, u"Gilded Fossil"},
    {u"metadata/chests/delvechests/glyphicfossil", 302, u"Glyphic Fossil"},
    {u"metadata/chests/delvechests/dynamitecurrency2", 79, u"Hidden Riches"},
    {u"metadata/chests/delvechests/dynamitecurrency3", 79, u"Hidden Opulence"},
    {u"metadata/chests/delvechests/hollowfossil", 332, u"Hollow Fossil"},
    {u"metadata/chests/delvechests/lostwealth", 79, u"Lost Wealth"},
    {u"metadata/chests/delvechests/potentchaoticresonator", 131, u"Potent Chaotic Resonator"},
    {u"metadata/chests/delvechests/powerfulchaoticresonator", 272, u"Powerful Chaotic Resonator"},
    {u"metadata/chests/delvechests/primechaoticresonator", 284, u"Prime Chaotic Resonator"},
    {u"metadata/chests/delvechests/primitivechaoticresonator", 134, u"Primitive Chaotic Resonator"},
    {u"metadata/chests/delvechests/pureazuritevein", 227, u"Pure Azurite Vein"},
    {u"metadata/chests/delvechests/richazuritevein", 227, u"Rich Azurite Vein"},
    {u"metadata/chests/delvechests/sanctifiedfossil", 305, u"Sanctified Fossil"},
    {u"metadata/chests/delvechests/shudderingfossil", 308, u"Shuddering Fossil"},
    {u"metadata/chests/leaguedeepwater/bottleditemchest.ot", 239, u"Message in a Bottle"},
    {u"metadata/chests/leaguedeepwater/brinerotstoreschestencounter.ot", 65, u"Brinerot Plunder"},
    {u"metadata/chests/leaguedeepwater/clamtreasurechest.ot", 77, u"Treasure Clam"},
    {u"metadata/chests/leaguedeepwater/currencytreasurechest.ot", 177, u"Sunken Loot"},
    {u"metadata/chests/leaguedeepwater/cursedtreasurechestencounter.ot", 74, u"Cursed Treasure"},
    {u"metadata/terrain/leagues/deepwater/objects/deepwateraltarbase.ot", 228, u"Deepwater Altars"},
    {u"metadata/terrain/leagues/deepwater/objects/deepwateraltarcrab.ot", 121, u"Impenetrable Shell Altar"},
    {u"metadata/terrain/leagues/deepwater/objects/deepwatergoldenlantern.ot", 416, u"Golden Lantern"},
    {u"metadata/chests/leaguedeepwater/deepwaterchestbase.ot", 189, u"Random Rewards"},
    {u"metadata/chests/leaguedeepwater/giantcoralchest.ot", 71, u"Coral Nest"},
    {u"metadata/chests/leaguedeepwater/goldtreasurechest.ot", 117, u"Gold Pile"},
    {u"metadata/chests/leaguedeepwater/randomducatchest.ot", 541, u"Pirate's Locker"},
};

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

// --- Reading -------------------------------------------------------------

[[noreturn]] void FailMember(std::string_view member, std::string_view expected) {
    // Throw does not return, and ReadInt32 relies on that: it ends with a call to this function
    // and has no return after it.
    VuVereZaz::Throw(ErrorKind::Json,
                     "The minimap settings member '" + std::string(member) + "' must be " + std::string(expected) + ".");
}

// Only JSON integers within int32 count: a quoted number, a fraction or an
// exponent form is refused, as is anything beyond the range.
std::int32_t ReadInt32(const Json& value, std::string_view member) {
    // The parser stores a number without a minus sign as unsigned, and is_number_integer is true
    // for both kinds, so the two are split here. -5 takes this branch and 196 the next. 3000000000
    // enters the next one, exceeds 2147483647 and falls through to the error.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto v = value.get<std::int64_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            return std::int32_t(v);
    } else if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= std::uint64_t(std::numeric_limits<std::int32_t>::max())) return std::int32_t(v);
    }
    FailMember(member, "a 32-bit integer");
}

// Null means "no icon chosen" for the rarity icons. A marker's Icon goes straight to ReadInt32, so
// null is an error there.
std::optional<std::int32_t> ReadOptionalInt32(const Json& value, std::string_view member) {
    if (value.is_null()) return std::nullopt;
    return ReadInt32(value, member);
}

bool ReadBool(const Json& value, std::string_view member) {
    if (!value.is_boolean()) FailMember(member, "true or false");
    return value.get<bool>();
}

QString ReadString(const Json& value, std::string_view member) {
    if (!value.is_string()) FailMember(member, "a string");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// A member left out keeps the default of the struct, and unknown names are skipped. A marker
// without Icon therefore gets 0, which Normalize later drops.
MinimapIconCustomMarker ReadMarker(const Json& item) {
    if (!item.is_object()) FailMember("CustomMarkers", "an array of objects");
    MinimapIconCustomMarker marker;
    for (const auto& [name, value] : item.items()) {
        if (name == "Path")
            marker.Path = value.is_null() ? std::nullopt : std::optional<QString>(ReadString(value, "Path"));
        else if (name == "Icon")
            marker.Icon = ReadInt32(value, "Icon");
        else if (name == "Enabled")
            marker.Enabled = ReadBool(value, "Enabled");
    }
    return marker;
}

// Starts from an empty value, not from the defaults: a file without NormalIcon gives an absent
// icon, not 196. Unknown members are ignored and so are not written back at the next save. One
// member of the wrong type fails the whole read.
MinimapIconSettings ReadSettings(const Json& root) {
    if (!root.is_object()) VuVereZaz::Throw(ErrorKind::Json, "The minimap settings must be a JSON object.");
    MinimapIconSettings settings;
    for (const auto& [name, value] : root.items()) {
        if (name == "NormalIcon") {
            settings.NormalIcon = ReadOptionalInt32(value, name);
        } else if (name == "MagicIcon") {
            settings.MagicIcon = ReadOptionalInt32(value, name);
        } else if (name == "RareIcon") {
            settings.RareIcon = ReadOptionalInt32(value, name);
        } else if (name == "UniqueIcon") {
            settings.UniqueIcon = ReadOptionalInt32(value, name);
        } else if (name == "CustomMarkers") {
            // Null reads the same as a missing member, whereas an empty array gives a list that is
            // present but has no entries.
            if (value.is_null()) {
                settings.CustomMarkers.reset();
                continue;
            }
            if (!value.is_array()) FailMember(name, "an array or null");
            std::vector<MinimapIconCustomMarker> markers;
            markers.reserve(value.size());
            // Null entries carry nothing; normalisation would skip them anyway.
            for (const Json& item : value)
                if (!item.is_null()) markers.push_back(ReadMarker(item));
            settings.CustomMarkers = std::move(markers);
        } else if (name == "DefaultCustomMarkersSeeded") {
            // Normalize treats an absent flag like false, so the built-in markers are then merged
            // in as for a list that never had them.
            settings.DefaultCustomMarkersSeeded =
                value.is_null() ? std::nullopt : std::optional<bool>(ReadBool(value, name));
        } else if (name == "CustomMarkerGroupExpanded") {
            if (value.is_null()) {
                settings.CustomMarkerGroupExpanded.reset();
                continue;
            }
            if (!value.is_object()) FailMember(name, "an object or null");
            // The ordered_json type keeps members in file order, so the groups keep theirs; the
            // library's plain json type would sort them by name.
            MinimapIconGroupExpanded groups;
            for (const auto& [group, expanded] : value.items())
                groups.emplace_back(QString::fromStdString(group), ReadBool(expanded, name));
            settings.CustomMarkerGroupExpanded = std::move(groups);
        }
    }
    return settings;
}

// A file that exists but no longer loads is kept beside the new one, so that
// a stray comma does not cost every marker at the next save.
void KeepBrokenFile(const std::filesystem::path& path, MinimapIconGame game) {
    std::error_code ec;
    // The error code overload returns false for a missing file or a failed query instead of
    // throwing, and then nothing is kept.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    try {
        // Runs the same reading path as a real load and discards the result; only whether it
        // throws matters. A file that loads needs no copy.
        MinimapIconSettings ignored;
        MinimapIconSettingsStore::TryLoad(path, game, ignored);
        return;
    } catch (const std::exception&) {
    }
    std::filesystem::path bad = path;
    bad += std::string(MinimapIconSettingsStore::BadFileSuffix);
    // Copying leaves the original in place until Save replaces it. An earlier kept copy is
    // overwritten, so there is one at most. If the copy fails, the throw ends Save before it
    // writes, and the broken file stays untouched.
    if (!std::filesystem::copy_file(path, bad, std::filesystem::copy_options::overwrite_existing, ec) || ec)
        VuVereZaz::Throw(ErrorKind::IO, "Could not keep the unreadable minimap settings as '" + bad.string() +
                                            "': " + ec.message() + ".");
}

}  // namespace

const std::vector<MinimapIconCustomMarker>& MinimapIconSettingsStore::Poe1DefaultCustomMarkers() {
    // A local static is initialised once even when several threads arrive together, so the
    // returned reference stays valid and unchanged for later callers.
    static const std::vector<MinimapIconCustomMarker> markers = [] {
        std::vector<MinimapIconCustomMarker> list;
        for (const BuiltInMarker& m : kBuiltInMarkers) list.push_back({QString::fromUtf16(m.path), m.icon, true});
        return list;
    }();
    return markers;
}

const MinimapIconSettingsStore::NameMap& MinimapIconSettingsStore::BuiltInCustomMarkerNames() {
    static const NameMap names = [] {
        NameMap map;
        for (const BuiltInMarker& m : kBuiltInMarkers) map.emplace(QString::fromUtf16(m.path), QString::fromUtf16(m.name));
        return map;
    }();
    return names;
}

std::filesystem::path MinimapIconSettingsStore::SettingsPath() {
    return VuVereZaz::DataFolderPath() / std::string(FolderName) / std::string(FileName);
}

MinimapIconSettings MinimapIconSettingsStore::Load(MinimapIconGame game) {
    // The caller cannot tell a missing file from a broken one here; TryLoad can, as it returns
    // false or throws. The fallback does not pass through Normalize, so its Poe1 markers are in
    // table order, while those of a loaded file are sorted by path.
    try {
        MinimapIconSettings settings;
        if (TryLoad(SettingsPath(), game, settings)) return settings;
    } catch (const std::exception&) {
        // A broken file reads as the defaults; Save keeps it as ".bad".
    }
    return MinimapIconSettings::DefaultFor(game);
}

bool MinimapIconSettingsStore::TryLoad(const std::filesystem::path& path, MinimapIconGame game,
                                       MinimapIconSettings& settings) {
    // Set before anything can fail, so the caller's object holds the defaults both when this
    // returns false and when reading or parsing throws.
    settings = MinimapIconSettings::DefaultFor(game);
    const std::optional<std::string> text = ReadSettingsFile(path);
    if (!text) return false;
    const std::optional<MinimapIconSettings> parsed = Parse(*text);
    // Parse returns nothing for a file that holds just the JSON value null. That counts as loaded,
    // with the defaults as its content.
    settings = Normalize(parsed ? *parsed : MinimapIconSettings::DefaultFor(game), game);
    return true;
}

void MinimapIconSettingsStore::Save(const MinimapIconSettings& settings, MinimapIconGame game) {
    const std::filesystem::path path = SettingsPath();
    std::error_code ec;
    // A folder that already exists is not an error for this call, so ec is set only on a real
    // failure.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        VuVereZaz::Throw(ErrorKind::IO, "Could not create the folder '" + path.parent_path().string() +
                                            "': " + ec.message() + ".");
    // The text is complete before any settings file is touched, so a failure while building it
    // leaves the old file as it was.
    const QByteArray text = Serialize(Normalize(settings, game));
    // Has to come before the write, because it reads the old content that the write replaces.
    KeepBrokenFile(path, game);
    VuVereZaz::WriteFileAtomically(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.constData()),
                                            std::size_t(text.size())));
}

// Produces the form that is saved and used: built-ins merged for Poe1, one marker per path,
// markers sorted by path, rarity icons in range and group names trimmed. The input is not changed.
MinimapIconSettings MinimapIconSettingsStore::Normalize(const MinimapIconSettings& settings, MinimapIconGame game) {
    std::vector<MinimapIconCustomMarker> merged = settings.CustomMarkers.value_or(std::vector<MinimapIconCustomMarker>{});
    if (game == MinimapIconGame::Poe1) {
        const auto& builtIns = Poe1DefaultCustomMarkers();
        // A list that has had the built-ins before gets just the missing ones, so rows added to
        // the table later reach old files. A built-in that was removed from the list also comes
        // back, with its table icon and enabled.
        if (settings.DefaultCustomMarkersSeeded.value_or(false)) {
            std::vector<QString> present;
            present.reserve(merged.size());
            for (const MinimapIconCustomMarker& m : merged)
                if (m.Path) present.push_back(NormalizePath(*m.Path));
            for (const MinimapIconCustomMarker& builtIn : builtIns) {
                const QString key = NormalizePath(*builtIn.Path);
                const bool found = std::any_of(present.begin(), present.end(),
                                               [&](const QString& p) { return EqualsOrdinalIgnoreCase(p, key); });
                if (!found) merged.push_back(builtIn);
            }
        } else {
            // The built-ins go in front because the later marker of a path wins below. A stored
            // "metadata/chests/delvechests/lostwealth" with icon 90 thus replaces the table's 79.
            merged.insert(merged.begin(), builtIns.begin(), builtIns.end());
        }
    }

    // Keep the last marker of each path; the order is settled by the sort.
    std::vector<MinimapIconCustomMarker> markers;
    // Maps a path, ignoring case, to its index in markers, so a repeated path is found without a
    // search through the list.
    std::unordered_map<QString, std::size_t, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> slotOfPath;
    for (const MinimapIconCustomMarker& m : merged) {
        // Unusable entries are dropped before the duplicate check, so a later one with icon 0
        // cannot push out an earlier valid one. Disabled markers pass and are kept.
        if (!m.Path || IsBlank(*m.Path) || m.Icon <= 0) continue;
        MinimapIconCustomMarker cleaned = m.WithPath(NormalizePath(*m.Path));
        // For a known path emplace changes nothing and returns the existing entry. With A icon 68,
        // B icon 79 and then "a" icon 90, the third finds slot 0 and overwrites it, leaving "a"
        // with 90 and B with 79. The later spelling of the path is kept too.
        const auto [slot, inserted] = slotOfPath.emplace(*cleaned.Path, markers.size());
        if (inserted)
            markers.push_back(std::move(cleaned));
        else
            markers[slot->second] = std::move(cleaned);
    }
    // Paths are unique by now, so the order is total.
    std::vector<std::size_t> order(markers.size());
    // Sorts indices instead of the markers, so the comparison reads strings that stay in place.
    // Each index occurs once, so each marker is moved out just once afterwards.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return CompareOrdinalIgnoreCase(*markers[a].Path, *markers[b].Path) < 0;
    });
    std::vector<MinimapIconCustomMarker> sorted;
    sorted.reserve(markers.size());
    for (const std::size_t i : order) sorted.push_back(std::move(markers[i]));

    // Absent groups stay absent, and a present but empty list stays present.
    std::optional<MinimapIconGroupExpanded> groups;
    if (settings.CustomMarkerGroupExpanded) {
        groups.emplace();
        for (const auto& [name, expanded] : *settings.CustomMarkerGroupExpanded) {
            const QString key = name.trimmed();
            if (key.isEmpty()) continue;
            // Keys equal but for case or blanks merge, the later one winning.
            const auto same = std::find_if(groups->begin(), groups->end(),
                                           [&](const auto& entry) { return EqualsOrdinalIgnoreCase(entry.first, key); });
            // A replaced group keeps the position of the first. " Fossils " false followed by
            // "fossils" true gives one entry, "fossils" true, in the earlier place.
            if (same == groups->end())
                groups->emplace_back(key, expanded);
            else
                *same = {key, expanded};
        }
    }

    // The flag is true whatever the input held, so the next pass over a saved Poe1 file adds just
    // the missing built-ins. The marker list is present even when it is empty.
    return MinimapIconSettings{NormalizeIcon(settings.NormalIcon),
                               NormalizeIcon(settings.MagicIcon),
                               NormalizeIcon(settings.RareIcon),
                               NormalizeIcon(settings.UniqueIcon),
                               std::move(sorted),
                               true,
                               std::move(groups)};
}

// A value outside 1 to 4096 becomes absent and is not moved to the nearest limit: 0 and 4097 both
// give no icon. Marker icons are not checked here; Normalize just requires them to be above zero.
std::optional<std::int32_t> MinimapIconSettingsStore::NormalizeIcon(std::optional<std::int32_t> icon) {
    if (icon && *icon >= 1 && *icon <= 4096) return icon;
    return std::nullopt;
}

QString MinimapIconSettingsStore::NormalizePath(const QString& path) {
    QString text = path;
    // Backslashes are converted first so that the loops below can strip them at the ends as well.
    // " \Metadata\Chests\x.ot/ " becomes " /Metadata/Chests/x.ot/ ", then loses its blanks and
    // finally its outer slashes, giving "Metadata/Chests/x.ot". Letter case and the extension are
    // kept, so "x" and "x.ot" remain different paths.
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    text = text.trimmed();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char('/')) ++begin;
    while (end > begin && text[end - 1] == QLatin1Char('/')) --end;
    // For text made of slashes alone, begin has reached end, and the result is empty.
    return text.mid(begin, end - begin);
}

QString MinimapIconSettingsStore::GetBuiltInCustomMarkerName(const QString& path) {
    const auto& names = BuiltInCustomMarkerNames();
    if (const auto found = names.find(NormalizePath(path)); found != names.end()) return found->second;
    // A path outside the table is named after its last segment without the final extension:
    // "metadata/chests/foo.bar.ot" gives "foo.bar". Without a slash lastIndexOf returns -1, so the
    // segment starts at 0 and is the whole path.
    QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) segment.truncate(dot);
    return segment;
}

// Looks at the path alone, so a built-in marker still counts as one after its icon or enabled flag
// has changed.
bool MinimapIconSettingsStore::IsBuiltInDefaultCustomMarker(const QString& path) {
    return BuiltInCustomMarkerNames().contains(NormalizePath(path));
}

// The member names must match those compared in ReadSettings and ReadMarker. A name changed on one
// side alone would be skipped as unknown on the next load, and its value lost without an error.
QByteArray MinimapIconSettingsStore::Serialize(const MinimapIconSettings& settings) {
    JsonWriter out;
    out.BeginObject();
    out.Name(u"NormalIcon").Int(settings.NormalIcon);
    out.Name(u"MagicIcon").Int(settings.MagicIcon);
    out.Name(u"RareIcon").Int(settings.RareIcon);
    out.Name(u"UniqueIcon").Int(settings.UniqueIcon);
    out.Name(u"CustomMarkers");
    // An absent list is written as null and an empty one as an empty array, which ReadSettings
    // turns back into the same two states.
    if (settings.CustomMarkers) {
        out.BeginArray();
        for (const MinimapIconCustomMarker& m : *settings.CustomMarkers) {
            out.BeginObject();
            out.Name(u"Path").String(m.Path);
            out.Name(u"Icon").Int(std::int64_t(m.Icon));
            out.Name(u"Enabled").Bool(m.Enabled);
            out.EndObject();
        }
        out.EndArray();
    } else {
        out.Null();
    }
    out.Name(u"DefaultCustomMarkersSeeded").Bool(settings.DefaultCustomMarkersSeeded);
    out.Name(u"CustomMarkerGroupExpanded");
    if (settings.CustomMarkerGroupExpanded) {
        out.BeginObject();
        // Names are written as they stand. Save passes normalised settings, in which no two names
        // are equal, so the object gets no repeated member.
        for (const auto& [name, expanded] : *settings.CustomMarkerGroupExpanded) out.Name(name).Bool(expanded);
        out.EndObject();
    } else {
        out.Null();
    }
    out.EndObject();
    return out.Text();
}

std::optional<MinimapIconSettings> MinimapIconSettingsStore::Parse(std::string_view utf8) {
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
    Json root;
    try {
        // Comments in the file are refused like any other syntax error, and so is empty text.
        root = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const Json::exception& e) {
        // Library errors are rethrown with the same error kind that the member checks use, so
        // callers see one kind for all bad content.
        VuVereZaz::Throw(ErrorKind::Json, std::string("The minimap settings are not valid JSON (") + e.what() + ").");
    }
    if (root.is_null()) return std::nullopt;
    return ReadSettings(root);
}

}  // namespace tw
