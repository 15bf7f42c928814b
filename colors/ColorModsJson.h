// The JSON forms of the colour-mod files. Reading is strict: member names
// match ignoring case and unknown members are skipped, but numbers must be
// 32-bit integers, booleans true or false, and comments or trailing commas
// make the text unreadable. The parsers throw TwError (InvalidData) for text
// that does not read; the stores turn that into their empty results.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>

#include "colors/ColorModEntry.h"

namespace tw {

// File bytes to UTF-8 text: a UTF-8, UTF-16 or UTF-32 byte-order mark is
// honoured and dropped.
std::string ColorModsJsonText(std::string_view fileBytes);

// A JSON null root gives an empty list.
std::vector<ColorModEntry> ParseColorModList(std::string_view utf8);
// Null elements come back as nothing.
std::vector<std::optional<QString>> ParseStringList(std::string_view utf8);
// A null root gives nothing; a missing member reads as 0.
std::optional<std::int32_t> ParseLanguageStep(std::string_view utf8);

// Indented, two spaces, LF, nulls written; [] for an empty list.
QByteArray WriteColorModList(const std::vector<ColorModEntry>& list);
QByteArray WriteStringList(const std::vector<QString>& strings);
// {"LanguageStep":n}
QByteArray WriteLanguageStep(std::int32_t step);

}  // namespace tw
