// Maps one VS Code colour theme document to a theme file of the tool's own
// format, in memory: each interface colour from the first workbench key of a
// fixed list that the theme defines, the syntax colours from its token rules,
// everything else from a base palette (light or dark by the theme's "type").
// Stateless; any thread.
//
// Colour texts from the theme are copied as written, except the 4- and
// 8-digit hex forms: VS Code puts alpha last there, the tool's colour texts
// put it first, so those are stored as the Hex of the colour VS Code means
// ("#ffffff20" as "#20FFFFFF"). Copied unchanged, a translucent tint would
// become a different, opaque colour.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "themes/TwThemeFile.h"

namespace tw {

class TwVsCodeThemeImporter {
public:
    // Fails with the file system's error, a Json failure for text that is no
    // JSON document or a token rule of the wrong type, and InvalidData "This
    // does not look like a VS Code theme JSON file." without a "colors" object.
    static TwThemeFile Import(const std::filesystem::path& path, const TwThemePalette& lightBase,
                              const TwThemePalette& darkBase);
    // The same from bytes already read; `fileStem` names a theme without "name".
    static TwThemeFile ImportBytes(std::span<const std::uint8_t> bytes, std::string_view fileStem,
                                   const TwThemePalette& lightBase, const TwThemePalette& darkBase);

    static TwSyntaxThemeFile ReadSyntax(const nlohmann::json& root, const TwThemePalette& base);
    static std::vector<std::string> EnumerateScopes(const nlohmann::json& scope);
    static std::optional<std::string> GetColor(const nlohmann::json& colors, std::span<const std::string_view> keys);
    static std::optional<std::string> GetString(const nlohmann::json& object, std::string_view name);
    // Lower-cased (invariant), runs of other characters as one "-", none at the ends.
    static std::string SanitizeId(std::string_view name);
};

}  // namespace tw
