// The character rule that theme ids and file names share: letters (upper,
// lower, title case, modifier and other letters) and decimal digits stay,
// anything else is a separator. UTF-8 in and out.
#pragma once

#include <string>
#include <string_view>

namespace tw {

bool IsLetterOrDecimalDigit(char32_t c);

// Every character that is neither becomes "-"; letter case is kept; leading
// and trailing "-" are removed, inner runs stay.
std::string ThemeFileStem(std::string_view id);

}  // namespace tw
