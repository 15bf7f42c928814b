// The one tolerant JSON reading step of all theme code (theme files, editor
// colour themes, extension manifests): bytes in UTF-8 unless a byte-order
// mark names UTF-16 or UTF-32 (either byte order); line and block comments
// and trailing commas accepted anywhere; nesting deeper than 64 refused.
// Every failure is a Json TwError naming the line and column.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tw {

inline constexpr int kThemeJsonMaxDepth = 64;

// The whole file; FileNotFound, UnauthorizedAccess (a folder) or IO failures naming the path.
std::vector<std::uint8_t> ReadThemeFileBytes(const std::filesystem::path& path);

// The bytes as UTF-8 text: a UTF-8 mark is dropped, UTF-16 and UTF-32 text
// (named by its mark) is converted; malformed units become U+FFFD.
std::string DecodeThemeJsonText(std::span<const std::uint8_t> bytes);

// `text` with every comma that directly precedes a closing bracket or brace
// (blanks and comments between) turned into a blank, so line and column
// numbers stay those of the input. Commas inside strings and comments stay.
std::string BlankTrailingCommas(std::string_view text);

nlohmann::json ParseThemeJson(std::span<const std::uint8_t> bytes);
nlohmann::json ParseThemeJsonText(std::string_view utf8);

}  // namespace tw
