// Ordinal comparison without regard to case: each UTF-16 unit is compared by
// its simple upper-case form, then by its value. Upper-casing (not Qt's
// lower-case folding) is what puts '_' after the letters: "ab" < "a_b".
// Settings paths, marker groups and script lists are sorted and keyed with it.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>

namespace tw {

// The simple upper-case form of one UTF-16 unit; surrogates stay as they are,
// and so does a non-ASCII unit whose upper case is ASCII.
char16_t UpperUnit(char16_t unit) noexcept;
// The text with every unit in that form: keys for repeated ignore-case searches.
QString UpperUnits(const QString& text);

// <0, 0 or >0 as a sorts before, with or after b.
int CompareOrdinalIgnoreCase(QStringView a, QStringView b) noexcept;
bool EqualsOrdinalIgnoreCase(QStringView a, QStringView b) noexcept;
// Whether part occurs in text under the same comparison; an empty part always does.
bool ContainsOrdinalIgnoreCase(QStringView text, QStringView part) noexcept;
// Whether text starts, or ends, with part under the same comparison.
inline bool StartsWithOrdinalIgnoreCase(QStringView text, QStringView prefix) noexcept {
    return text.size() >= prefix.size() && EqualsOrdinalIgnoreCase(text.left(prefix.size()), prefix);
}
inline bool EndsWithOrdinalIgnoreCase(QStringView text, QStringView suffix) noexcept {
    return text.size() >= suffix.size() && EqualsOrdinalIgnoreCase(text.right(suffix.size()), suffix);
}
// Equal for texts that EqualsOrdinalIgnoreCase calls equal.
std::size_t HashOrdinalIgnoreCase(QStringView text) noexcept;

struct OrdinalIgnoreCaseLess {
    bool operator()(QStringView a, QStringView b) const noexcept { return CompareOrdinalIgnoreCase(a, b) < 0; }
};

struct OrdinalIgnoreCaseEqual {
    bool operator()(QStringView a, QStringView b) const noexcept { return EqualsOrdinalIgnoreCase(a, b); }
};

struct OrdinalIgnoreCaseHash {
    std::size_t operator()(QStringView text) const noexcept { return HashOrdinalIgnoreCase(text); }
};

}  // namespace tw
