// Small text rules of the game's text files: white space is what
// QChar::isSpace says (U+FEFF is not white space), tokens are split at spaces
// and tabs, and an integer token is an optional sign and decimal digits that
// fit 32 bits.
#pragma once

#include <cstdint>

#include <QList>
#include <QString>
#include <QStringView>

namespace tw {

QStringView TrimmedView(QStringView text) noexcept;
// Empty, or white space only.
bool IsBlank(QStringView text) noexcept;
// The text without the white space at its end.
QString TrimEnd(const QString& text);

// The trimmed text split at spaces and tabs, empty pieces dropped.
QList<QStringView> SplitTokens(QStringView text);

// "+" or "-" (optional), then ASCII digits; false for anything else or for a
// value outside the 32-bit range.
bool TryParseInt32Token(QStringView token, std::int32_t* value = nullptr) noexcept;

// Equality with an ASCII word, ignoring ASCII case. Under the ignore-case rule
// no non-ASCII unit equals an ASCII one, so this is that rule for such words.
bool EqualsAsciiWordIgnoreCase(QStringView text, QLatin1StringView word) noexcept;

}  // namespace tw
