// The game's text files come in three encodings, told apart by their first two
// bytes: FF FE is UTF-16LE with a byte-order mark, a zero second byte is
// UTF-16LE without one, anything else (an empty or one-byte file too) is
// UTF-8. A file is written back in the kind it was read in. UTF-16 code units
// are copied raw, so unpaired surrogates survive a round trip; a UTF-8 mark
// stays in the text as U+FEFF and is written out again from it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QString>
#include <QStringList>

namespace tw {

enum class GameTextEncoding : int {
    Utf16LeWithMark = 1,
    Utf16Le = 2,
    Utf8 = 3,
};

GameTextEncoding DetectTextEncoding(std::span<const std::uint8_t> bytes) noexcept;

// Decodes by the detected kind. An odd last byte of UTF-16 is dropped; invalid
// UTF-8 becomes U+FFFD, one per invalid sequence.
QString DecodeText(std::span<const std::uint8_t> bytes);
QString DecodeText(std::span<const std::uint8_t> bytes, GameTextEncoding kind);

// Any kind other than the two UTF-16 ones is written as UTF-8 (an unpaired
// surrogate then becomes U+FFFD).
std::vector<std::uint8_t> EncodeText(const QString& text, GameTextEncoding kind);

// Splits at CR LF, CR and LF, keeping empty lines, the one after a final
// break included.
QStringList SplitLines(const QString& text);
// Lines joined with LF.
QString JoinLines(const QStringList& lines);

}  // namespace tw
