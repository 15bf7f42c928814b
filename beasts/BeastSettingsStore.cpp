/*
 * Turns partly filled beast settings into complete ones and moves them between memory and JSON
 * files. Reading and writing both pass through Normalize, so loaded settings and files on disk
 * obey the same rules. The catalogue plus the valid custom beasts forms the set of known ids,
 * against which the ranking, the enabled list and the overrides are checked. Each of those
 * normalisers rebuilds that set from the settings it is given, so they can be called alone and in
 * any order. Ids and paths are compared without regard to case.
 */
#include "beasts/BeastSettingsStore.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <unordered_set>

#include "beasts/BeastJsonContext.h"
#include "beasts/BeastsLocalGenerator.h"
#include "common/files/SettingsFile.h"
#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/TwError.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;
using IdSet = std::unordered_set<QString, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

bool IsBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

QString CollapseDashes(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c != u'-' || !out.endsWith(u'-')) out += c;
    return out;
}

// Treats chars as a set, not as a prefix or suffix. The second loop stops at begin, so text made
// only of such characters gives an empty result.
QString TrimChars(const QString& text, QStringView chars) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && chars.contains(text[begin])) ++begin;
    while (end > begin && chars.contains(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

std::filesystem::path BeastsFolder() { return VuVereZaz::DataFolderPath() / std::string(BeastSettingsStore::FolderName); }

void CreateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) VuVereZaz::Throw(ErrorKind::IO, "Could not create the folder '" + folder.string() + "': " + ec.message() + ".");
}

// Reads, parses and normalises one file; nothing when it does not exist.
std::optional<BeastSettings> ReadFile(const std::filesystem::path& path) {
    const std::optional<std::string> text = ReadSettingsFile(path);
    if (!text) return std::nullopt;
    // An empty result from the parser stands for the default settings, while an exception passes
    // through to the caller, which KeepBrokenFile relies on.
    const std::optional<BeastSettings> parsed = BeastJsonContext::Deserialize(*text);
    return BeastSettingsStore::Normalize(parsed ? *parsed : BeastSettingsStore::Default());
}

void WriteSettings(const std::filesystem::path& path, const BeastSettings& settings) {
    // Normalising here lets callers pass partial settings. The byte array must stay alive through
    // the write, because the span only points into it.
    const QByteArray text = BeastJsonContext::Serialize(BeastSettingsStore::Normalize(settings));
    VuVereZaz::WriteFileAtomically(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.constData()),
                                            static_cast<std::size_t>(text.size())));
}

// A settings file that exists but no longer loads is kept beside the new one:
// otherwise one stray comma shows the defaults, and saving them deletes the
// user's beasts for good.
void KeepBrokenFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    try {
        // The result is dropped, as only a throw matters. These are the same steps Load runs, so a
        // file that Load can read is not copied.
        ReadFile(path);
        return;
    } catch (const std::exception&) {
    }
    std::filesystem::path bad = path;
    bad += std::string(BeastSettingsStore::BadFileSuffix);
    // An earlier ".bad" file is overwritten, so only the latest broken file survives. A failed
    // copy throws, which ends Save before it replaces the only copy of the user's data.
    if (!std::filesystem::copy_file(path, bad, std::filesystem::copy_options::overwrite_existing, ec) || ec)
        VuVereZaz::Throw(ErrorKind::IO, "Could not keep the unreadable beast settings as '" + bad.string() +
                                            "': " + ec.message() + ".");
}

}  // namespace

// Each tier needs a value here, because NormalizeColors and GetTierColor dereference these entries
// unchecked as fallbacks. The lambda runs once, on first use, and the language makes that
// initialisation thread-safe.
const BeastColorSettings& BeastSettingsStore::DefaultColors() {
    static const BeastColorSettings colors = [] {
        BeastColorSettings c;
        c.Red = BeastRgbColor{1, 0.02f, 0};
        c.Magenta = BeastRgbColor{1, 0, 1};
        c.Lime = BeastRgbColor{0.35f, 1, 0};
        c.Black = BeastRgbColor{0.035f, 0.032f, 0.045f};
        c.Crimson = BeastRgbColor{0.9f, 0, 0.04f};
        c.Cyan = BeastRgbColor{0, 0.95f, 1};
        c.White = BeastRgbColor{1, 1, 1};
        c.Yellow = BeastRgbColor{1, 0.72f, 0};
        return c;
    }();
    return colors;
}

const std::vector<QString>& BeastSettingsStore::DefaultEnabledBeastIds() {
    static const std::vector<QString> ids = {
        u"black-morrigan"_qs,       u"wild-bristle-matron"_qs, u"fenumal-plagued-arachnid"_qs,
        u"craicic-croaker"_qs,      u"wild-hellion-alpha"_qs,  u"vivid-vulture"_qs,
        u"primal-crushclaw"_qs,     u"primal-cystcaller"_qs,   u"wild-brambleback"_qs,
        u"farric-tiger-alpha"_qs,   u"saqawine-rhex"_qs,       u"fenumal-hybrid-arachnid"_qs,
        u"craicic-spider-crab"_qs,  u"vivid-watcher"_qs,       u"farric-ape"_qs,
        u"vivid-abberarach"_qs,     u"primal-rhex-matriarch"_qs, u"infested-ursa"_qs,
        u"war-hound"_qs,            u"wild-chimeral"_qs,
    };
    return ids;
}

const BeastSettings& BeastSettingsStore::Default() {
    static const BeastSettings settings = [] {
        BeastSettings s;
        std::vector<QString> ranked;
        // Ranks follow catalogue order, so a beast's place in the catalogue decides its default
        // tier.
        for (const BeastDefinition& d : BeastsLocalGenerator::DefaultDefinitions()) ranked.push_back(d.Id);
        s.RankedBeasts = std::move(ranked);
        s.EnabledBeasts = DefaultEnabledBeastIds();
        s.CustomBeasts = std::vector<CustomBeastDefinition>{};
        for (int tier = 0; tier < kBeastTierCount; ++tier) *s.IconForTier(static_cast<BeastTier>(tier)) = DefaultIcon;
        s.Colors = DefaultColors();
        s.AppearanceOverrides = std::vector<BeastAppearanceOverride>{};
        return s;
    }();
    return settings;
}

std::filesystem::path BeastSettingsStore::SettingsPath() { return BeastsFolder() / std::string(FileName); }

std::filesystem::path BeastSettingsStore::ProfilesDirectoryPath() {
    return BeastsFolder() / std::string(ProfilesFolderName);
}

BeastSettings BeastSettingsStore::Load() {
    try {
        if (std::optional<BeastSettings> settings = ReadFile(SettingsPath())) return std::move(*settings);
    } catch (const std::exception&) {
        // Any failure gives the defaults; the file stays as it is, and Save keeps it as ".bad".
    }
    return Default();
}

// The order matters: the folder must exist before the write, and a broken file must be copied
// before WriteSettings replaces it. An exception from an earlier step leaves the settings file
// untouched.
void BeastSettingsStore::Save(const BeastSettings& settings) {
    const std::filesystem::path path = SettingsPath();
    CreateFolder(path.parent_path());
    KeepBrokenFile(path);
    WriteSettings(path, settings);
}

std::vector<QString> BeastSettingsStore::GetProfileNames() {
    std::vector<QString> names;
    std::error_code ec;
    const std::filesystem::path folder = ProfilesDirectoryPath();
    if (!std::filesystem::is_directory(folder, ec)) return names;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code keeps a failed type check on one entry from ending the loop, whose
        // condition tests ec.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::filesystem::path& file = it->path();
        if (file.extension() != ".json") continue;
        const QString name = QString::fromStdString(file.stem().string());
        if (name.trimmed().isEmpty()) continue;
        // A name the store would change (such as "-x-") could not be loaded by that name.
        if (NormalizeProfileName(name) != name) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), OrdinalIgnoreCaseLess{});
    return names;
}

// The name is normalised here so that SaveProfile and LoadProfile agree on the file: " my/build "
// leads to "my-build.json" in both.
std::filesystem::path BeastSettingsStore::GetProfilePath(const QString& profileName) {
    return ProfilesDirectoryPath() / (NormalizeProfileName(profileName) + u".json"_qs).toStdString();
}

std::optional<BeastSettings> BeastSettingsStore::LoadProfile(const QString& profileName) {
    const std::filesystem::path path = GetProfilePath(profileName);
    try {
        return ReadFile(path);
    } catch (const VuVereZaz::TwError& e) {
        // A message that already names the path goes on unchanged, so the path is not given twice.
        // Others are raised again with the path in front and the same kind and share value.
        if (e.Message().find(path.string()) != std::string::npos) throw;
        VuVereZaz::ThrowWithInner(e.Kind(), "The beast profile '" + path.string() + "' could not be read: " + e.Message(),
                                  e.Share());
    }
}

void BeastSettingsStore::SaveProfile(const QString& profileName, const BeastSettings& settings) {
    const std::filesystem::path path = GetProfilePath(profileName);
    CreateFolder(path.parent_path());
    WriteSettings(path, settings);
}

BeastSettings BeastSettingsStore::Normalize(const BeastSettings& settings) {
    BeastSettings s;
    s.RankedBeasts = NormalizeRankedBeastIds(settings);
    s.EnabledBeasts = NormalizeEnabledBeastIds(settings);
    s.CustomBeasts = NormalizeCustomBeasts(settings.CustomBeasts);
    for (int value = 0; value < kBeastTierCount; ++value) {
        const auto tier = static_cast<BeastTier>(value);
        *s.IconForTier(tier) = NormalizeIcon(*settings.IconForTier(tier), DefaultIcon);
    }
    s.Colors = NormalizeColors(settings.Colors);
    s.AppearanceOverrides = NormalizeAppearanceOverrides(settings);
    return s;
}

// An entry without a usable path is dropped before its id is claimed, so a later valid entry with
// the same id can still be kept. Among valid entries the first of each id wins.
std::vector<CustomBeastDefinition> BeastSettingsStore::NormalizeCustomBeasts(
    const std::optional<std::vector<CustomBeastDefinition>>& customBeasts) {
    std::vector<CustomBeastDefinition> kept;
    if (!customBeasts) return kept;
    IdSet ids;
    for (const CustomBeastDefinition& entry : *customBeasts) {
        std::vector<QString> paths = NormalizeTargetPaths(entry.TargetPaths);
        if (paths.empty()) continue;
        const QString id = IsBlank(entry.Id) ? CreateCustomBeastId(paths.front()) : NormalizeCustomBeastId(*entry.Id);
        if (!ids.insert(id).second) continue;
        QString name;
        if (IsBlank(entry.DisplayName)) {
            const QString& first = paths.front();
            name = first.mid(first.lastIndexOf(u'/') + 1);
            if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0) name.truncate(dot);
        } else {
            name = entry.DisplayName->trimmed();
        }
        kept.push_back(CustomBeastDefinition{id, name, std::move(paths), entry.Enabled});
    }
    return kept;
}

// The first pass keeps the user's order for known ids, the second appends the missing ones in
// definition order. With definitions ape, bat, cat, the ranking "cat, elk, CAT" becomes "cat, ape,
// bat": elk is unknown and CAT repeats cat.
std::vector<QString> BeastSettingsStore::NormalizeRankedBeastIds(const BeastSettings& settings) {
    const std::vector<BeastDefinition> definitions = BuildDefinitions(settings);
    const DefinitionMap map = BuildDefinitionMap(definitions);
    std::vector<QString> ranked;
    IdSet listed;
    if (settings.RankedBeasts)
        for (const QString& id : *settings.RankedBeasts)
            if (map.contains(id) && listed.insert(id).second) ranked.push_back(id);
    for (const BeastDefinition& d : definitions)
        if (listed.insert(d.Id).second) ranked.push_back(d.Id);
    return ranked;
}

std::vector<QString> BeastSettingsStore::NormalizeEnabledBeastIds(const BeastSettings& settings) {
    std::vector<QString> enabled;
    // A list that is present but empty means that no beast is enabled; only a missing list brings
    // in the defaults. The Enabled flag of a custom beast is read only in that second case, so a
    // present list overrules it.
    if (settings.EnabledBeasts) {
        const DefinitionMap map = BuildDefinitionMap(BuildDefinitions(settings));
        IdSet listed;
        for (const QString& id : *settings.EnabledBeasts)
            if (map.contains(id) && listed.insert(id).second) enabled.push_back(id);
        return enabled;
    }
    const auto& defaults = DefaultEnabledBeastIds();
    for (const BeastDefinition& d : BeastsLocalGenerator::DefaultDefinitions())
        if (std::any_of(defaults.begin(), defaults.end(), [&](const QString& id) { return EqualsOrdinalIgnoreCase(id, d.Id); }))
            enabled.push_back(d.Id);
    for (const CustomBeastDefinition& custom : NormalizeCustomBeasts(settings.CustomBeasts))
        if (custom.Enabled) enabled.push_back(*custom.Id);
    return enabled;
}

// Keeps at most one override for each known beast, in list order. Every entry returned has a
// BeastId, which FindOverride later dereferences.
std::vector<BeastAppearanceOverride> BeastSettingsStore::NormalizeAppearanceOverrides(const BeastSettings& settings) {
    std::vector<BeastAppearanceOverride> kept;
    if (!settings.AppearanceOverrides || settings.AppearanceOverrides->empty()) return kept;
    const DefinitionMap map = BuildDefinitionMap(BuildDefinitions(settings));
    IdSet claimed;
    for (const BeastAppearanceOverride& o : *settings.AppearanceOverrides) {
        if (IsBlank(o.BeastId) || !map.contains(*o.BeastId)) continue;
        // The first override of a beast decides, even when it is dropped below.
        if (!claimed.insert(*o.BeastId).second) continue;
        // Black and undefined tiers count as no tier, so an entry with tier Black, icon 0 and
        // NoColor false carries nothing and is dropped.
        std::optional<BeastTier> tier = IsActiveTier(o.Tier) ? o.Tier : std::nullopt;
        const std::optional<std::int32_t> icon =
            o.Icon && *o.Icon >= 1 && *o.Icon <= 4096 ? o.Icon : std::nullopt;
        if (!tier && !icon && !o.NoColor) continue;
        // NoColor beats a tier, but a valid icon is kept beside it.
        if (o.NoColor) tier.reset();
        kept.push_back(BeastAppearanceOverride{o.BeastId, tier, icon, o.NoColor});
    }
    return kept;
}

BeastColorSettings BeastSettingsStore::NormalizeColors(const std::optional<BeastColorSettings>& colors) {
    BeastColorSettings normalized;
    for (int value = 0; value < kBeastTierCount; ++value) {
        const auto tier = static_cast<BeastTier>(value);
        const std::optional<BeastRgbColor> color = colors ? *colors->ForTier(tier) : std::nullopt;
        *normalized.ForTier(tier) = NormalizeColor(color, **DefaultColors().ForTier(tier));
    }
    return normalized;
}

// Each channel falls back on its own: {2, NaN, 0.5} with the fallback {0, 1, 0} gives {1, 1, 0.5}.
BeastRgbColor BeastSettingsStore::NormalizeColor(const std::optional<BeastRgbColor>& color,
                                                 const BeastRgbColor& fallback) {
    if (!color) return fallback;
    return {ClampColor(color->R, fallback.R), ClampColor(color->G, fallback.G), ClampColor(color->B, fallback.B)};
}

// An icon out of range is replaced, not clamped: with the fallback 201, both 0 and 4097 give 201,
// while 1 and 4096 stay.
std::int32_t BeastSettingsStore::NormalizeIcon(std::optional<std::int32_t> icon, std::int32_t fallback) {
    return icon && *icon >= 1 && *icon <= 4096 ? *icon : fallback;
}

// One entry may hold several paths, split at semicolons, commas and line ends. The entries "A.ot;
// b.txt" and "/a.OT" together give just "a.ot": the text file fails the ending test and the last
// path is a repeat.
std::vector<QString> BeastSettingsStore::NormalizeTargetPaths(const std::optional<std::vector<QString>>& paths) {
    std::vector<QString> kept;
    if (!paths) return kept;
    IdSet seen;
    for (const QString& entry : *paths) {
        QString piece;
        // Empties piece before the early return, so that blanks between two separators do not run
        // into the next path.
        auto flush = [&] {
            const QString trimmed = piece.trimmed();
            piece.clear();
            if (trimmed.isEmpty()) return;
            const QString path = NormalizePath(trimmed);
            if (EqualsOrdinalIgnoreCase(QStringView(path).right(3), u".ot") && seen.insert(path).second) kept.push_back(path);
        };
        for (const QChar c : entry) {
            if (c == u';' || c == u',' || c == u'\r' || c == u'\n') flush();
            else piece += c;
        }
        // The last path of an entry has no separator after it and would be lost without this call.
        flush();
    }
    return kept;
}

// Backslashes must become slashes before the trim, or a leading one would stay as a slash:
// "\Monsters\Ape.ot" gives "monsters/ape.ot".
QString BeastSettingsStore::NormalizePath(const QString& path) {
    QString text = path;
    text.replace(u'\\', u'/');
    return TrimChars(text.trimmed(), u"/").toLower();
}

// The id depends on the path alone, so the same path gives the same id on every run:
// "a/Big_Cat.ot" gives "custom-a-big-cat-ot". The fixed "custom-beast" is left for text without a
// letter or digit.
QString BeastSettingsStore::CreateCustomBeastId(const QString& firstPath) {
    QString text = NormalizePath(firstPath);
    for (QChar& c : text)
        if (!c.isLetter() && !c.isDigit()) c = u'-';
    text = TrimChars(CollapseDashes(text), u"-");
    return text.isEmpty() ? u"custom-beast"_qs : u"custom-"_qs + text;
}

std::vector<BeastDefinition> BeastSettingsStore::BuildDefinitions(const BeastSettings& settings) {
    std::vector<BeastDefinition> definitions = BeastsLocalGenerator::DefaultDefinitions();
    for (CustomBeastDefinition& custom : NormalizeCustomBeasts(settings.CustomBeasts))
        definitions.push_back(BeastDefinition{*custom.Id, *custom.DisplayName, std::move(*custom.TargetPaths), true});
    return definitions;
}

bool BeastSettingsStore::IsActiveTier(std::optional<BeastTier> tier) {
    return tier && IsDefinedTier(*tier) && *tier != BeastTier::Black;
}

QString BeastSettingsStore::NormalizeCustomBeastId(const QString& id) {
    if (EqualsOrdinalIgnoreCase(QStringView(id).left(7), u"custom-")) return id.trimmed();
    return u"custom-"_qs + id.trimmed();
}

// A slash would lead into a subfolder and a null character would end the name early in system
// calls, so both become dashes. Dots are trimmed as well, so ".." ends up empty and takes the
// fixed name.
QString BeastSettingsStore::NormalizeProfileName(const QString& profileName) {
    QString name = profileName.trimmed();
    for (QChar& c : name)
        if (c == u'/' || c == QChar(0)) c = u'-';
    name = TrimChars(CollapseDashes(name), u"-. ");
    return name.trimmed().isEmpty() ? u"beasts-profile"_qs : name;
}

// emplace leaves a present key alone, so when two definitions share an id the first one wins,
// which puts the catalogue before custom beasts.
BeastSettingsStore::DefinitionMap BeastSettingsStore::BuildDefinitionMap(const std::vector<BeastDefinition>& definitions) {
    DefinitionMap map;
    for (const BeastDefinition& d : definitions) map.emplace(d.Id, d);
    return map;
}

// The finite test must come first: NaN fails both comparisons below and would be returned as it
// is. Infinities take the fallback too, not 0 or 1.
float BeastSettingsStore::ClampColor(float value, float fallback) {
    if (!std::isfinite(value)) return fallback;
    if (value < 0) return 0;
    if (value > 1) return 1;
    return value;
}

}  // namespace tw
