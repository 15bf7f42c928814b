/*
 * Turns pattern texts into one list, compiles that list and tests object paths against it. Text
 * goes from ReadSettingsFile through ParseLine into a list that ends with the built-in patterns;
 * PatternSet then gives each entry one of three kinds, and both MatchesAny and MatchesPattern end
 * in MatchesNormalized. Both sides of a comparison must be in NormalizePath's form: PatternSet
 * normalises the patterns and MatchesAny the path, while MatchesPattern and MatchesNormalized rely
 * on the caller for the path. The shared state is two function statics, each filled on first use.
 */
#include "minimapicons/MinimapIconSkipRules.h"

#include "common/files/SettingsFile.h"
#include "common/gametext/GameTextEncoding.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "minimapicons/MinimapIconSettingsStore.h"

#include <QStringList>

#include <algorithm>

namespace tw {

namespace {

// The length test comes first because QStringView::right must not be asked for more characters
// than the view holds.
bool EndsWithOt(QStringView text) {
    return text.size() >= 3 && text.right(3).compare(u".ot", Qt::CaseInsensitive) == 0;
}

// Reads the Linux link to the running program. If that fails, the working folder stands in, and if
// that fails too the path is empty; the error_code overloads keep either failure from throwing.
std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

}  // namespace

// Built on the first call and kept until the process ends, so the returned reference stays valid.
// A plain path and its ".ot" twin are both listed because they cover different things:
// ".../vaaloilground" matches itself and the .ot files in that folder, but not the file
// ".../vaaloilground.ot".
const std::vector<QString>& MinimapIconSkipRules::BuiltInPoe2Patterns() {
    static const std::vector<QString> patterns = [] {
        const char16_t* const texts[] = {
            u"metadata/effects/spells/ascendancy_classes/martialartist/carriedspectralbell",
            u"metadata/effects/spells/ascendancy_classes/martialartist/carriedspectralbell/*.ot",
            u"metadata/effects/spells/ascendancy_classes/martialartist/spectralbell",
            u"metadata/effects/spells/ascendancy_classes/martialartist/spectralbell/*.ot",
            u"metadata/effects/spells/monk_bell",
            u"metadata/effects/spells/monk_bell/*.ot",
            u"metadata/effects/spells/monk_bell/tempest_bell",
            u"metadata/effects/spells/monk_bell/tempest_bell.ot",
            u"metadata/effects/spells/monk_bell/mtx_bellaurora",
            u"metadata/effects/spells/monk_bell/mtx_bellaurora.ot",
            u"metadata/effects/spells/monk_bell/mtx_bellbreach",
            u"metadata/effects/spells/monk_bell/mtx_bellbreach.ot",
            u"metadata/effects/spells/monk_bell/mtx_belldjinn",
            u"metadata/effects/spells/monk_bell/mtx_belldjinn.ot",
            u"metadata/effects/spells/monk_spectral_bells/*.ot",
            u"metadata/effects/spells/monk_spectral_bells/spectral_bell",
            u"metadata/effects/spells/monk_spectral_bells/spectral_bell.ot",
            u"metadata/effects/spells/crossbow_oilgrenade/vaaloilground",
            u"metadata/effects/spells/crossbow_oilgrenade/vaaloilground.ot",
            u"metadata/effects/spells/ground_effects/visibleservergroundeffect",
            u"metadata/effects/spells/ground_effects/visibleservergroundeffect.ot",
            u"metadata/miscellaneousobjects/frostwall/*.ot",
            u"metadata/miscellaneousobjects/frostwall/frostwallbase",
            u"metadata/miscellaneousobjects/frostwall/frostwallbase.ot",
            u"metadata/miscellaneousobjects/frostwall/midnightstar",
            u"metadata/miscellaneousobjects/frostwall/midnightstar.ot",
            u"metadata/miscellaneousobjects/poisonbloomarrow/*.ot",
        };
        std::vector<QString> list;
        for (const char16_t* text : texts) list.push_back(QString::fromUtf16(text));
        return list;
    }();
    return patterns;
}

QString MinimapIconSkipRules::ParseLine(const QString& line) {
    QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char(';'))) return QString();
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
    // The earlier of the two comment signs wins, and a missing one (-1) must not take part in the
    // minimum. In "a/b.ot ; x # y" the signs stand at 7 and 11, so the cut is 7 and "a/b.ot" is
    // left after trimming.
    const qsizetype cut = hash < 0 ? semicolon : (semicolon < 0 ? hash : std::min(hash, semicolon));
    if (cut >= 0) text = text.left(cut).trimmed();
    return MinimapIconSettingsStore::NormalizePath(text);
}

std::vector<QString> MinimapIconSkipRules::LoadPoe2Patterns(const std::filesystem::path& baseFolder,
                                                            std::string_view relativePath) {
    // '/' is the separator here already.
    const std::optional<std::string> text = ReadSettingsFile(baseFolder / std::filesystem::path(relativePath));
    // Only an absent file ends here. An empty one goes on through the loop, adds nothing and still
    // gets the built-in patterns below.
    if (!text) return BuiltInPoe2Patterns();
    const QString content =
        DecodeText(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()),
                   GameTextEncoding::Utf8);
    std::vector<QString> patterns;
    // Repeats are found without regard to case, and the spelling met first is the one kept.
    std::unordered_set<QString, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> seen;
    const auto add = [&](const QString& pattern) {
        if (seen.insert(pattern).second) patterns.push_back(pattern);
    };
    for (QString line : SplitLines(content)) {
        // Trimming does not remove this mark, so a first line that is a comment would otherwise
        // leave the mark behind as a pattern.
        if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);  // the byte-order mark of the first line
        const QString pattern = ParseLine(line);
        if (!pattern.trimmed().isEmpty()) add(pattern);
    }
    // Added after the file's lines, so the file can extend the built-in list but cannot take
    // anything out of it.
    for (const QString& pattern : BuiltInPoe2Patterns()) add(pattern);
    return patterns;
}

bool MinimapIconSkipRules::IsFolderWildcard(const QString& pattern) {
    return pattern.size() >= 5 && pattern.right(5).compare(u"/*.ot", Qt::CaseInsensitive) == 0;
}

MinimapIconSkipRules::PatternSet::PatternSet(const std::vector<QString>& patterns) {
    compiled_.reserve(patterns.size());
    for (const QString& pattern : patterns) {
        Compiled c;
        c.normalized = MinimapIconSettingsStore::NormalizePath(pattern);
        // Has to be asked before the ".ot" test, since a folder wildcard ends in ".ot" as well and
        // would be taken for a single file.
        if (IsFolderWildcard(c.normalized)) {
            c.prefix = c.normalized.left(c.normalized.size() - 4);
            c.matchesItself = false;
        } else {
            c.matchesItself = true;
            if (!EndsWithOt(c.normalized)) c.prefix = c.normalized + QLatin1Char('/');
        }
        compiled_.push_back(std::move(c));
    }
}

bool MinimapIconSkipRules::PatternSet::MatchesNormalized(const QString& path) const {
    const bool ot = EndsWithOt(path);
    for (const Compiled& c : compiled_) {
        if (c.matchesItself && EqualsOrdinalIgnoreCase(path, c.normalized)) return true;
        // An empty prefix marks a file pattern. Without the check it would match every .ot path,
        // as any text starts with the empty one.
        if (ot && !c.prefix.isEmpty() && StartsWithOrdinalIgnoreCase(path, c.prefix)) return true;
    }
    return false;
}

bool MinimapIconSkipRules::MatchesPattern(const QString& normalizedPath, const QString& pattern) {
    return PatternSet({pattern}).MatchesNormalized(normalizedPath);
}

// Compiles the whole list on each call. To test many paths, build one PatternSet and use the other
// overload, as EnumerateMatchedPaths does.
bool MinimapIconSkipRules::MatchesAny(const QString& path, const std::vector<QString>& patterns) {
    return MatchesAny(path, PatternSet(patterns));
}

bool MinimapIconSkipRules::MatchesAny(const QString& path, const PatternSet& patterns) {
    return patterns.MatchesNormalized(MinimapIconSettingsStore::NormalizePath(path));
}

const std::vector<QString>& Poe2GlobalMarkerSkipPatterns() {
    // LoadOnce catches a failure inside call_once, so the load counts as done; a plain static
    // whose initialiser throws would be tried again at the next call. An edited pattern file
    // therefore counts only after a restart.
    static LoadOnce<std::vector<QString>> patterns([] {
        return MinimapIconSkipRules::LoadPoe2Patterns(ExecutableFolder(),
                                                      MinimapIconSkipRules::Poe2MinimapIconsIniRelativePath);
    });
    return patterns.Get();
}

}  // namespace tw
