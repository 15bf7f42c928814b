// The cleaned marker list, the target expansion and the path classes.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/strings/OrdinalIgnoreCase.h"
#include "core/base/AsciiCase.h"
#include "core/base/InvariantText.h"
#include "minimapicons/MinimapIconSettingsStore.h"

#include <QStringList>

#include <unordered_map>
#include <unordered_set>

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

// Prepares the markers from the settings and decides which paths they apply to. GetCustomMarkers
// filters and merges the list; EnumerateCustomTargetPaths then expands one marker path into
// itself, its form without .ot, known aliases and a sibling path, without duplicates. The path
// tests choose between the texts in CustomMarkerControllerTexts.cpp. The alias tables are built on
// first use and shared by reference afterwards. Some helpers expect a path that is already
// normalized, while others normalize it themselves.
bool StartsWithAsciiIgnoreCase(QStringView text, std::string_view prefix) {
    if (text.size() < qsizetype(prefix.size())) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char16_t c = text[qsizetype(i)].unicode();
        // The range test has to come first: the cast to char would cut U+016D down to 0x6D, which
        // is 'm', and a wrong path would match.
        if (c > 0x7F || VuVereZaz::AsciiLower(char(c)) != VuVereZaz::AsciiLower(prefix[i])) return false;
    }
    return true;
}

// Compares whole paths, so a listed path does not cover longer ones that begin with it.
bool EqualsAny(QStringView path, std::initializer_list<QStringView> candidates) {
    for (QStringView c : candidates)
        if (EqualsOrdinalIgnoreCase(path, c)) return true;
    return false;
}

QString Str(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

std::vector<QString> Prefixed(std::u16string_view prefix, std::initializer_list<const char16_t*> names) {
    std::vector<QString> out;
    out.reserve(names.size());
    for (const char16_t* name : names) out.push_back(Str(prefix) + QString::fromUtf16(name));
    return out;
}

// The length is passed along explicitly, so the conversion does not depend on a terminating zero.
QString LowerInvariant(const QString& text) {
    const std::u16string lower =
        VuVereZaz::ToLowerInvariant(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    return QString::fromUtf16(lower.data(), qsizetype(lower.size()));
}

constexpr std::u16string_view kDeepwaterPrefix = u"metadata/chests/leaguedeepwater/";

}  // namespace

// For paths that are equal apart from case, the last entry wins but keeps the place of the first.
// Entries A with icon 3, B with icon 4 and a with icon 7 give a with 7, then B with 4. A missing
// list gives an empty result.
std::vector<MinimapIconCustomMarker> Gen::GetCustomMarkers(const MinimapIconSettings& settings) {
    std::vector<MinimapIconCustomMarker> markers;
    if (!settings.CustomMarkers) return markers;
    // Holds indexes and not pointers, because push_back may move the markers in memory.
    std::unordered_map<QString, std::size_t, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> slotOfPath;
    for (const MinimapIconCustomMarker& m : *settings.CustomMarkers) {
        // The test for a missing path must stand before the path is read. Icon numbers of 0 and
        // below are treated as no marker.
        if (m.Icon <= 0 || !m.Path || m.Path->trimmed().isEmpty()) continue;
        MinimapIconCustomMarker cleaned = m.WithPath(MinimapIconSettingsStore::NormalizePath(*m.Path));
        // markers.size() is the index the new entry will get, so this has to run before push_back.
        // The map keeps its own copy of the path, which leaves cleaned free to be moved.
        const auto [slot, inserted] = slotOfPath.emplace(*cleaned.Path, markers.size());
        if (inserted)
            markers.push_back(std::move(cleaned));
        else
            markers[slot->second] = std::move(cleaned);
    }
    return markers;
}

// Keeps the first of several equal candidates, so the order of the candidate list decides the
// order of the targets.
std::vector<QString> Gen::EnumerateCustomTargetPaths(const QString& markerPath) {
    std::vector<QString> targets;
    std::unordered_set<QString, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> seen;
    for (QString& candidate : EnumerateCustomTargetPathCandidates(markerPath))
        if (seen.insert(candidate).second) targets.push_back(std::move(candidate));
    return targets;
}

// The order is the path itself, the path without .ot, the aliases, then the sibling. For
// metadata/monsters/wolf/wolfelite.ot this gives that path, metadata/monsters/wolf/wolfelite and
// metadata/monsters/wolf/wolf.ot. Duplicates may occur, for example when the path is its own
// sibling; the caller removes them.
std::vector<QString> Gen::EnumerateCustomTargetPathCandidates(const QString& markerPath) {
    const QString n = MinimapIconSettingsStore::NormalizePath(markerPath);
    std::vector<QString> candidates{n};
    if (EndsInOt(n)) candidates.push_back(n.left(n.size() - 3));
    for (QString& alias : EnumerateKnownCustomTargetAliases(n)) candidates.push_back(std::move(alias));
    if (std::optional<QString> sibling = BuildSiblingBaseMonsterPath(markerPath)) candidates.push_back(std::move(*sibling));
    return candidates;
}

// Expects a normalized path. The two deepwater chests are accepted with and without .ot, and both
// forms lead to the same aliases.
std::vector<QString> Gen::EnumerateKnownCustomTargetAliases(const QString& normalizedPath) {
    std::vector<QString> aliases;
    if (EqualsAny(normalizedPath, {u"metadata/chests/leaguedeepwater/currencytreasurechest.ot",
                                   u"metadata/chests/leaguedeepwater/currencytreasurechest"})) {
        const auto& table = SunkenLootAliases();
        aliases.insert(aliases.end(), table.begin(), table.end());
    }
    if (EqualsAny(normalizedPath, {u"metadata/chests/leaguedeepwater/deepwaterchestbase.ot",
                                   u"metadata/chests/leaguedeepwater/deepwaterchestbase"})) {
        const auto& table = DeepwaterRewardAliases();
        aliases.insert(aliases.end(), table.begin(), table.end());
    }
    for (QString& alias : EnumeratePoe1DelveCustomAliases(normalizedPath)) aliases.push_back(std::move(alias));
    return aliases;
}

// Looks up the last path segment, so an ending in LostWealth finds the row "lostwealth". A segment
// that still carries .ot matches no row and gives no aliases.
std::vector<QString> Gen::EnumeratePoe1DelveCustomAliases(const QString& normalizedPath) {
    std::vector<QString> aliases;
    if (!StartsWithOrdinalIgnoreCase(normalizedPath, Poe1DelveChestDataPrefix)) return aliases;
    // Lowered because the comparison with the table keys below is exact. The keys therefore have
    // to be written in lower case.
    const QString key = LowerInvariant(normalizedPath.mid(normalizedPath.lastIndexOf(QLatin1Char('/')) + 1));
    for (const auto& [family, names] : Poe1DelveAliasTable()) {
        if (family != key) continue;
        for (const QString& name : names) aliases.push_back(Str(Poe1DelveChestDataPrefix) + name);
        // A key has one row, so the search can stop after the first match.
        break;
    }
    return aliases;
}

// Names the file after its folder: metadata/monsters/wolf/wolfelite.ot gives
// metadata/monsters/wolf/wolf.ot. Nothing limits this to monster paths, and nothing here checks
// that the file exists. There is no result without .ot, without a slash or with a blank folder
// name.
std::optional<QString> Gen::BuildSiblingBaseMonsterPath(const QString& markerPath) {
    const QString p = MinimapIconSettingsStore::NormalizePath(markerPath);
    if (!EndsInOt(p)) return std::nullopt;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return std::nullopt;
    const QString dir = p.left(slash);
    // If the folder has no slash, lastIndexOf returns -1 and the whole folder text becomes the
    // name.
    const QString name = dir.mid(dir.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.trimmed().isEmpty()) return std::nullopt;
    return dir + QLatin1Char('/') + name + QStringLiteral(".ot");
}

bool Gen::EndsInOt(QStringView path) {
    // Guards the three index reads below; a path of exactly ".ot" passes.
    if (path.size() < 3) return false;
    const QStringView tail = path.right(3);
    return tail[0] == QLatin1Char('.') && (tail[1] == QLatin1Char('o') || tail[1] == QLatin1Char('O')) &&
           (tail[2] == QLatin1Char('t') || tail[2] == QLatin1Char('T'));
}

bool Gen::IsChestMarkerPath(const QString& path) {
    return StartsWithAsciiIgnoreCase(MinimapIconSettingsStore::NormalizePath(path), "metadata/chests/");
}

bool Gen::IsPoe1DeepwaterChestMarkerPath(const QString& path) {
    return StartsWithOrdinalIgnoreCase(MinimapIconSettingsStore::NormalizePath(path), kDeepwaterPrefix);
}

// Compares the path as given, unlike the tests around it, so callers must normalize first.
bool Gen::IsPoe1DeepwaterBaseMarkerPath(const QString& path) {
    return EqualsAny(path, {u"metadata/chests/leaguedeepwater/deepwaterchestbase.ot",
                            u"metadata/chests/leaguedeepwater/deepwaterchestbase"});
}

// Wider than the base test: it covers names such as deepwaterchestrareboots and
// deepwateranchoruniquearmour, and also the base chest, but not currencytreasurechest.
bool Gen::IsPoe1DeepwaterRandomRewardDatPath(const QString& path) {
    return StartsWithOrdinalIgnoreCase(MinimapIconSettingsStore::NormalizePath(path),
                                u"metadata/chests/leaguedeepwater/deepwater");
}

// Applies to delve chest paths without .ot. BuildCustomMarkerFollowTimerBody polls
// delve_chest_open for them; the same path with .ot is not covered.
bool Gen::IsPoe1VirtualDelveChestCustomMarker(const QString& path) {
    const QString p = MinimapIconSettingsStore::NormalizePath(path);
    return !EndsInOt(p) && StartsWithOrdinalIgnoreCase(p, Poe1DelveChestDataPrefix);
}

// Lists exact paths including .ot, so the form without the ending falls back to the basic follow
// text. A chest added here also loses respawning from the follow tick, since the deepwater text
// stops when the marker is missing.
bool Gen::ShouldPollDeepwaterActivatedForCustomMarker(const QString& path) {
    return EqualsAny(MinimapIconSettingsStore::NormalizePath(path),
                     {u"metadata/chests/leaguedeepwater/bottleditemchest.ot",
                      u"metadata/chests/leaguedeepwater/deepwaterchestbase.ot",
                      u"metadata/chests/leaguedeepwater/clamtreasurechest.ot",
                      u"metadata/chests/leaguedeepwater/goldtreasurechest.ot",
                      u"metadata/chests/leaguedeepwater/randomducatchest.ot"});
}

// Aliases of currencytreasurechest, stored as full paths without .ot. The list is static, so the
// returned reference stays valid between calls.
const std::vector<QString>& Gen::SunkenLootAliases() {
    static const std::vector<QString> aliases =
        Prefixed(kDeepwaterPrefix, {u"currencytreasurechestlow", u"currencytreasurechestmedium",
                                    u"currencytreasurechesthardmode", u"currencytreasurechestlowhardmode",
                                    u"currencytreasurechestmediumhardmode", u"currencytreasurechestopulent",
                                    u"currencygemcutterschest1", u"currencygemcutterschest2"});
    return aliases;
}

// Aliases of deepwaterchestbase. A marker on the base chest thereby reaches these reward paths as
// well.
const std::vector<QString>& Gen::DeepwaterRewardAliases() {
    static const std::vector<QString> aliases = Prefixed(
        kDeepwaterPrefix,
        {u"deepwaterchestrareboots", u"deepwaterchestrarehelmets", u"deepwaterchestraregloves",
         u"deepwaterchestrarebodyarmour", u"deepwaterchestraremeleeweapon", u"deepwaterchestrarerangedweapon",
         u"deepwaterchestrareshield", u"deepwaterchestrarejewellery", u"deepwateranchoruniquearmour",
         u"deepwateranchoruniqueweapon", u"deepwateranchoruniquejewellery", u"deepwaterchestmaps",
         u"deepwaterchestscarabs", u"deepwatercheststackeddecks", u"deepwaterchestallflameembers",
         u"deepwaterchesthazardboat", u"deepwaterchestmapshardmode", u"deepwaterchestscarabshardmode"});
    return aliases;
}

const std::vector<std::pair<QString, std::vector<QString>>>& Gen::Poe1DelveAliasTable() {
    // The lambda runs once, on the first call, and turns the compact rows into lists. The row
    // "potentchaoticresonator", for instance, yields three aliases.
    static const std::vector<std::pair<QString, std::vector<QString>>> table = [] {
        // Key, then its aliases separated by blanks.
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"primitivechaoticresonator", u"resonator1 resonator1encounter hardmoderesonators1"},
            {u"potentchaoticresonator", u"resonator2 resonator2encounter hardmoderesonators2"},
            {u"powerfulchaoticresonator", u"resonator3 resonator3encounter hardmoderesonators3"},
            {u"primechaoticresonator", u"delvechestcityprotovaalresonator"},
            {u"bloodstainedfossil", u"bloodstainedfossilchest"},
            {u"sanctifiedfossil", u"sanctifiedfossilchest hardmodesanctifiedfossilexplore"},
            {u"shudderingfossil", u"shudderingfossilchest shudderingfossilchestdynamite hardmodeshudderingfossil hardmodeshudderingfossilexplore"},
            {u"fracturedfossil", u"fracturedfossilchest"},
            {u"pureazuritevein", u"delveazuritevein2_1"},
            {u"richazuritevein", u"delveazuritevein1_3"},
            {u"corrodedfossil", u"corrodedfossilchest corrodedfossilchestdynamite hardmodecorrodedfossil hardmodecorrodedfossilexplore"},
            {u"facetedfossil", u"facetedfossilchest"},
            {u"glyphicfossil", u"glyphicfossilchest"},
            {u"gildedfossil", u"gildedfossilchest hardmodegildedfossilexplore"},
            {u"hollowfossil", u"hollowfossilchest"},
            {u"densefossil", u"densefossilchest densefossilchestdynamite hardmodedensefossil hardmodedensefossilexplore"},
            {u"lostwealth", u"delvechestcurrency1 delvechestcurrency2 delvechestcurrency3 delvechestcurrencydivination delvechestcurrencyhigh delvechestcurrencymaps delvechestcurrencysockets delvechestcurrencysockets2 delvechestcurrencyvaal delvechestcurrencywisdomscrolls delvechestgenericcurrency dynamitecurrency dynamitecurrency2 dynamitecurrency3 hardmodecurrency1 hardmodecurrency2 hardmodecurrency3 hardmodedynamitecurrency hardmodeoffpathcurrency offpathcurrency pathcurrency"},
        };
        std::vector<std::pair<QString, std::vector<QString>>> out;
        for (const auto& [key, names] : rows) {
            std::vector<QString> aliases;
            // Names must be separated by exactly one blank. Two in a row would yield an empty
            // name, which EnumeratePoe1DelveCustomAliases would turn into the bare prefix as a
            // target.
            for (const QString& name : QString::fromUtf16(names).split(QLatin1Char(' '))) aliases.push_back(name);
            out.emplace_back(QString::fromUtf16(key), std::move(aliases));
        }
        return out;
    }();
    return table;
}

}  // namespace tw
