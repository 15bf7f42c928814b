// The simulacrum panel patch, built from the archive's own files: a stat
// description file that gives the encounter's map modifiers no description,
// and the encounter object's script with its ObjectMagicProperties block
// pointed at that file. Both go into the run's replacement map. Stateless;
// GenerateAsync blocks on the archive read and runs on the apply run's task.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ReplacementMap.h"

namespace VuVereZaz {
class BundleIndex;
}

namespace tw {

class SimulacrumSmallPanelLocalGenerator {
public:
    static constexpr std::string_view EmptyStatDescriptionsPath =
        "metadata/statdescriptions/tw_empty_stat_descriptions.txt";
    static constexpr std::string_view AfflictionatorPath =
        "metadata/terrain/leagues/affliction/objects/afflictionator.ot";
    static const std::string EmptyStatDescriptionsContent;
    // Takes the place of the script's ObjectMagicProperties block.
    static const std::u16string ReplacementBlock;

    struct ComponentBlock {
        std::int32_t Start = 0;       // where the header match begins
        std::int32_t OpenBrace = 0;
        std::int32_t CloseBrace = 0;  // the matching closing brace
        bool operator==(const ComponentBlock&) const = default;
        std::string ToString() const;
    };

    // The number of files put into the map (1 or 2).
    static std::int32_t GenerateAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map,
                                      std::stop_token token = {});

    // The script with its ObjectMagicProperties block replaced; the same text without one.
    static std::u16string RedirectObjectMagicProperties(std::u16string_view text);
    // The first block "name {" whose name starts a line after optional white space.
    static std::optional<ComponentBlock> FindComponentBlock(std::u16string_view text,
                                                            std::u16string_view name);
    // The index of the brace matching the one at open (braces in strings do not count); -1 when none.
    static std::int32_t FindMatchingBrace(std::u16string_view text, std::int32_t open);

    // By byte-order mark: FF FE UTF-16LE, FE FF UTF-16BE, EF BB BF UTF-8; else UTF-8.
    static std::u16string DecodeText(std::span<const std::uint8_t> bytes);
    static std::vector<std::uint8_t> EncodeUtf16Bom(std::u16string_view text);
    static std::vector<std::uint8_t> BuildUtf16Bom(std::u16string_view text);
};

}  // namespace tw
