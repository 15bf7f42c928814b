/*
 * Reduces a theme id to a file name stem by classifying each code point by its Unicode category.
 */
#include "themes/ThemeNameText.h"

#include <QChar>

#include "core/base/InvariantText.h"

namespace tw {

bool IsLetterOrDecimalDigit(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
            return true;
        default:
            return false;
    }
}

// "My Theme (v2)" first becomes "My-Theme--v2-" and then "My-Theme--v2".
std::string ThemeFileStem(std::string_view id) {
    std::u32string points = VuVereZaz::Utf8ToUtf32(id);
    for (char32_t& c : points)
        if (!IsLetterOrDecimalDigit(c)) c = U'-';
    const auto first = points.find_first_not_of(U'-');
    // Empty input, or input without a letter or digit, gives an empty stem, which callers must
    // expect.
    if (first == std::u32string::npos) return {};
    const auto last = points.find_last_not_of(U'-');
    return VuVereZaz::Utf32ToUtf8(std::u32string_view(points).substr(first, last - first + 1));
}

}  // namespace tw
