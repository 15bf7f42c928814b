/*
 * Decides whether bytes can serve as the standard colour-mod list and turns the list's two asset
 * addresses into Qt resource paths. IsUsableStandardProfile is the lenient test, size and parse
 * only, while CheckStandardProfileAsset adds exact demands on the text, the entries and the counts
 * per file. Both parse through ColorModsJsonText and ParseColorModList and turn a std::exception
 * from them into their own result.
 */
#include "colors/StandardColorModsProfile.h"

#include <cstring>
#include <map>
#include <vector>
#include <string_view>

#include "colors/ColorModsJson.h"
#include "common/gametext/GameTextHelpers.h"

namespace tw {
namespace {

constexpr const char* kAssetPath = "Assets/ColorMods/POE1_standard_color_mods.json";

std::string_view Text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool IsUsableStandardProfile(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxStandardProfileBytes) return false;
    try {
        // The parsed list is dropped: getting through without an exception is the whole test.
        ParseColorModList(ColorModsJsonText(Text(bytes)));
        return true;
    } catch (...) {
        return false;
    }
}

QStringList StandardProfileAssetUris() {
    return {QStringLiteral("avares://Tarnwick1/") + QLatin1String(kAssetPath),
            QStringLiteral("avares://Tarnwick/") + QLatin1String(kAssetPath)};
}

QString ResolveAssetAddress(const QString& uri) {
    for (const char* prefix : {"avares://Tarnwick1/", "avares://Tarnwick/"}) {
        if (uri.startsWith(QLatin1String(prefix))) return QStringLiteral(":/") + uri.mid(qsizetype(std::strlen(prefix)));
    }
    return QString();
}

std::optional<std::string> CheckStandardProfileAsset(std::span<const std::uint8_t> bytes) {
    const std::string_view text = Text(bytes);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line feed at index 0 has nothing before it and fails, which also keeps text[i - 1] in
        // range.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return "a line break is not CR LF";
    }
    if (text.find("\"VariantKey\"") != std::string_view::npos) return "an entry has a VariantKey member";
    std::vector<ColorModEntry> list;
    try {
        list = ParseColorModList(ColorModsJsonText(text));
    } catch (const std::exception& e) {
        return std::string("not a colour-mod list: ") + e.what();
    }
    if (list.size() != 142) return "142 entries expected, found " + std::to_string(list.size());
    std::map<std::string, int> perFile;
    for (const ColorModEntry& entry : list) {
        if (!entry.StatId.isEmpty()) return "an entry has a stat id";
        if (entry.IsDisabled) return "an entry is disabled";
        if (IsBlank(entry.Line)) return "an entry has no line";
        ++perFile[entry.FileName.toStdString()];
    }
    const std::map<std::string, int> expected = {{"stat_descriptions.txt", 70},
                                                 {"expedition_relic_stat_descriptions.txt", 32},
                                                 {"primordial_altar_stat_descriptions.txt", 25},
                                                 {"atlas_stat_descriptions.txt", 7},
                                                 {"chest_stat_descriptions.txt", 7},
                                                 {"map_stat_descriptions.txt", 1}};
    // The six counts add up to 142, and map equality also rejects a seventh file name or a name in
    // other letter case.
    if (perFile != expected) return "the entries per file differ from the six files' counts";
    return std::nullopt;
}

}  // namespace tw
