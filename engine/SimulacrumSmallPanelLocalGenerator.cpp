/*
 * Builds up to two replacement files for the run's map: a list of stat ids marked as having no
 * description, and the affliction object's script pointed at that list. GenerateAsync drives it:
 * the list goes in first, then the script is read, decoded to UTF-16, searched for its
 * ObjectMagicProperties block and spliced by RedirectObjectMagicProperties. The search is a small
 * hand-written scanner: FindComponentBlock finds the header at a line start, and FindMatchingBrace
 * finds where the block ends. A script that is missing or needs no change leaves only the list in
 * the map.
 */
#include "engine/SimulacrumSmallPanelLocalGenerator.h"

#include "core/base/InvariantText.h"
#include "core/index/BundleIndex.h"
#include "common/gametext/Utf16Bom.h"

namespace tw {

namespace {

// The ids are written out verbatim, one line per id, so each must match the game's own spelling,
// signs included. A plain array of literals is ready before the static strings below are built
// from it.
const char* const kEmptyStatIds[] = {
    "map_item_drop_quantity_+%",
    "map_items_drop_corrupted",
    "map_items_drop_corrupted_%",
    "map_monsters_poison_on_hit",
    "map_monsters_%_physical_damage_to_add_as_lightning",
    "map_affliction_%_chance_additional_reward_on_affliction_unique_monster_killed",
    "map_affliction_contains_bosses",
    "map_affliction_encounter_monster_depth_+%",
    "map_affliction_encounter_reward_types_+",
    "map_hidden_experience_gain_+%",
    "map_hidden_pack_size_+%",
    "map_hidden_monsters_additional_fire_resistance",
    "map_hidden_monsters_additional_cold_resistance",
    "map_hidden_monsters_additional_lightning_resistance",
    "map_hidden_monsters_poison_on_hit",
    "map_hidden_monsters_%_physical_damage_to_add_as_fire",
    "map_hidden_monsters_%_physical_damage_to_add_as_cold",
    "map_hidden_monsters_%_physical_damage_to_add_as_lightning",
    "map_hidden_monsters_%_physical_damage_to_add_as_chaos",
    "map_item_level_override",
    "map_delirium_additional_reward_type_chance_%",
    "map_delirium_splinter_amount_+%",
    "map_delirium_monster_cluster_jewel_drop_chance_permyriad",
    "map_delirium_boss_unique_cluster_jewel_drop_chance_+%",
    "map_delirium_boss_splinter_amount_+%",
    "map_delirium_3_additional_reward_types_chance_%",
    "map_delirium_fog_never_dissipates",
    "map_delirium_no_splinters",
    "map_delirium_no_delirium_orbs",
    "map_delirium_scarab_count",
    "map_delirium_double_difficulty_depth",
    "map_delirium_scarab_more_likely_%",
};

// Newlines go between entries only, so the text neither starts nor ends with one. Ids a and b give
// "no_description a", a newline, then "no_description b".
std::string JoinEmptyStatLines() {
    std::string text;
    for (const char* id : kEmptyStatIds) {
        if (!text.empty()) text += '\n';
        text += "no_description ";
        text += id;
    }
    return text;
}

// White space as the script pattern's \s and a trim see it.
bool IsSpace(char16_t c) {
    // U+FEFF is not in this set, so a byte-order mark left in the text would stop a header on the
    // first line from matching. DecodeText strips the mark for that reason among others.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Returns text.size() when only white space is left, which is still a valid start for substr.
std::size_t SkipSpaces(std::u16string_view text, std::size_t at) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    return at;
}

// Is there "\s*name\s*{" at position at?
bool HeaderAt(std::u16string_view text, std::size_t at, std::u16string_view name) {
    // The skip also crosses line ends, so a match may begin on a blank line above the name, and
    // the brace may stand on a later line than the name. A longer name such as
    // "ObjectMagicPropertiesX {" fails, because the X stands where white space or the brace must
    // come.
    at = SkipSpaces(text, at);
    if (text.substr(at, name.size()) != name) return false;
    at = SkipSpaces(text, at + name.size());
    return at < text.size() && text[at] == u'{';
}

}  // namespace

// Filled during static initialisation, so another file's static initialiser must not rely on it.
const std::string SimulacrumSmallPanelLocalGenerator::EmptyStatDescriptionsContent = JoinEmptyStatLines();

// The path here and EmptyStatDescriptionsPath name the same file and differ only in letter case;
// change them together. The newline at each end replaces the line breaks that
// RedirectObjectMagicProperties trims around the old block.
const std::u16string SimulacrumSmallPanelLocalGenerator::ReplacementBlock =
    u"\nObjectMagicProperties\n{\n\tstat_description_list = "
    u"\"Metadata/StatDescriptions/tw_empty_stat_descriptions.txt\"\n"
    u"\tidentify_on_creation = true\n}\n";

std::string SimulacrumSmallPanelLocalGenerator::ComponentBlock::ToString() const {
    return "ComponentBlock { Start = " + std::to_string(Start) + ", OpenBrace = " +
           std::to_string(OpenBrace) + ", CloseBrace = " + std::to_string(CloseBrace) + " }";
}

// The list is set before the script is read, so if the read throws the map already holds it. The
// count follows the entries set: 1 for the list alone, 2 when the script changed too.
std::int32_t SimulacrumSmallPanelLocalGenerator::GenerateAsync(VuVereZaz::BundleIndex& index,
                                                               ReplacementMap& map,
                                                               std::stop_token token) {
    // The tw:: is needed: the class has a member of the same name that takes UTF-16 text only, and
    // it hides the free function's overload for narrow text.
    map.Set(EmptyStatDescriptionsPath, tw::BuildUtf16Bom(std::string_view(EmptyStatDescriptionsContent)));
    std::int32_t count = 1;
    const auto* script = index.TryGetFile(AfflictionatorPath);
    if (script == nullptr) return count;
    const auto text = DecodeText(index.ReadFileBytesAsync(*script, token));
    const auto rewritten = RedirectObjectMagicProperties(text);
    // Compares decoded text, so a difference in encoding or byte-order mark alone does not count
    // as a change. A script that already holds the replacement block comes out equal and is not
    // set again.
    if (rewritten != text) {
        map.Set(AfflictionatorPath, BuildUtf16Bom(rewritten));
        ++count;
    }
    return count;
}

// Splices three parts: the text before the block without its trailing white space, the
// replacement, and the text after it without its leading line breaks. Thus "A", a blank line, the
// block, a blank line and "B" becomes A, the replacement and B with no blank lines between them.
// Spaces or tabs right after the closing brace stay.
std::u16string SimulacrumSmallPanelLocalGenerator::RedirectObjectMagicProperties(std::u16string_view text) {
    const auto block = FindComponentBlock(text, u"ObjectMagicProperties");
    if (!block) return std::u16string(text);
    auto before = text.substr(0, std::size_t(block->Start));
    while (!before.empty() && IsSpace(before.back())) before.remove_suffix(1);
    auto after = text.substr(std::size_t(block->CloseBrace) + 1);
    while (!after.empty() && (after.front() == u'\r' || after.front() == u'\n')) after.remove_prefix(1);
    std::u16string out;
    out.reserve(before.size() + ReplacementBlock.size() + after.size());
    out.append(before).append(ReplacementBlock).append(after);
    return out;
}

// The first matching header decides: if its block is never closed the result is empty, and later
// headers are not tried.
std::optional<SimulacrumSmallPanelLocalGenerator::ComponentBlock>
SimulacrumSmallPanelLocalGenerator::FindComponentBlock(std::u16string_view text, std::u16string_view name) {
    // Line starts in order: the first one where the header matches is the
    // leftmost match of "(?m)^\s*name\s*\{".
    for (std::size_t lineStart = 0; lineStart <= text.size();) {
        if (HeaderAt(text, lineStart, name)) {
            // Only white space and the name lie between the line start and the header's brace, so
            // the first brace found is the right one as long as name holds none itself.
            const auto open = text.find(u'{', lineStart);
            if (open == std::u16string_view::npos) return std::nullopt;
            const auto close = FindMatchingBrace(text, std::int32_t(open));
            if (close < 0) return std::nullopt;
            return ComponentBlock{std::int32_t(lineStart), std::int32_t(open), close};
        }
        const auto newline = text.find(u'\n', lineStart);
        if (newline == std::u16string_view::npos) break;
        // May equal text.size() when the text ends in a newline. The loop still runs once more,
        // HeaderAt fails on the empty rest, and the missing newline ends the search.
        lineStart = newline + 1;
    }
    return std::nullopt;
}

// Counts from the brace at open, which takes depth to 1. In { "}" { } } the quoted brace at 3 is
// skipped, the inner pair moves depth to 2 and back, and the brace at 10 meets depth 1 and is
// returned.
std::int32_t SimulacrumSmallPanelLocalGenerator::FindMatchingBrace(std::u16string_view text, std::int32_t open) {
    if (open < 0 || std::size_t(open) >= text.size()) return -1;
    std::int32_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = std::size_t(open); i < text.size(); ++i) {
        const char16_t c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            if (depth == 1) return std::int32_t(i);
            --depth;
        }
    }
    return -1;
}

// The mark is removed before decoding, and input shorter than a mark falls through to UTF-8. The
// size tests come first so that short or empty input is never indexed out of range.
std::u16string SimulacrumSmallPanelLocalGenerator::DecodeText(std::span<const std::uint8_t> bytes) {
    auto utf16 = [](std::span<const std::uint8_t> b, bool bigEndian) {
        std::u16string out;
        // One unit more than the pairs need, for the replacement character that stands for an odd
        // last byte: five bytes give two units and U+FFFD.
        out.reserve(b.size() / 2 + 1);
        for (std::size_t i = 0; i + 1 < b.size(); i += 2)
            out.push_back(bigEndian ? char16_t(b[i] << 8 | b[i + 1]) : char16_t(b[i] | b[i + 1] << 8));
        if (b.size() % 2 != 0) out.push_back(u'\uFFFD');  // a lone last byte
        return out;
    };
    auto utf8 = [](std::span<const std::uint8_t> b) {
        return VuVereZaz::Utf8ToUtf16({reinterpret_cast<const char*>(b.data()), b.size()});
    };
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return utf16(bytes.subspan(2), false);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return utf16(bytes.subspan(2), true);
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return utf8(bytes.subspan(3));
    return utf8(bytes);
}

std::vector<std::uint8_t> SimulacrumSmallPanelLocalGenerator::EncodeUtf16Bom(std::u16string_view text) {
    return tw::BuildUtf16Bom(text);
}

std::vector<std::uint8_t> SimulacrumSmallPanelLocalGenerator::BuildUtf16Bom(std::u16string_view text) {
    // Without tw:: this would call itself without end.
    return tw::BuildUtf16Bom(text);
}

}  // namespace tw
