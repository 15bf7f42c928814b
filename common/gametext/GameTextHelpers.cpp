/*
 * Trims, splits, parses and compares pieces of text without changing the input. The view-returning
 * functions point into the caller's text, which must outlive their results. SplitTokens trims
 * first and yields views that can go straight to the integer parser or the word comparison.
 */
#include "common/gametext/GameTextHelpers.h"

#include <limits>

namespace tw {

QStringView TrimmedView(QStringView text) noexcept {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSpace()) ++begin;
    while (end > begin && text[end - 1].isSpace()) --end;
    return text.sliced(begin, end - begin);
}

QString TrimEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    // With nothing to trim, the QString is returned as it is, sharing its data.
    return end == text.size() ? text : text.left(end);
}

bool IsBlank(QStringView text) noexcept {
    for (const QChar c : text) {
        if (!c.isSpace()) return false;
    }
    return true;
}

QList<QStringView> SplitTokens(QStringView text) {
    QList<QStringView> tokens;
    const QStringView trimmed = TrimmedView(text);
    qsizetype start = -1;
    // Runs one step past the end, where the size test acts as a last separator and closes the
    // final token. In "a  b" the token "a" closes at 1, index 2 has no open token and adds
    // nothing, and "b" closes at 4.
    for (qsizetype i = 0; i <= trimmed.size(); ++i) {
        const bool separator = i == trimmed.size() || trimmed[i] == u' ' || trimmed[i] == u'\t';
        if (separator) {
            if (start >= 0) tokens.append(trimmed.sliced(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return tokens;
}

bool TryParseInt32Token(QStringView token, std::int32_t* value) noexcept {
    qsizetype i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) {
        negative = token[i] == u'-';
        ++i;
    }
    // Rejects an empty token and a lone sign.
    if (i == token.size()) return false;
    std::int64_t magnitude = 0;
    // The negative side reaches one further: 2147483648 is accepted after "-" but otherwise
    // 2147483647 is the most.
    const std::int64_t limit = negative ? -std::int64_t(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    for (; i < token.size(); ++i) {
        const char16_t c = token[i].unicode();
        if (c < u'0' || c > u'9') return false;
        magnitude = magnitude * 10 + (c - u'0');
        // Checking after each digit keeps the 64-bit sum from overflowing, however long the token
        // is.
        if (magnitude > limit) return false;
    }
    // Written only on success; a failed parse leaves the caller's value untouched.
    if (value) *value = std::int32_t(negative ? -magnitude : magnitude);
    return true;
}

bool EqualsAsciiWordIgnoreCase(QStringView text, QLatin1StringView word) noexcept {
    if (text.size() != word.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t a = text[i].unicode();
        char16_t b = char16_t(static_cast<unsigned char>(word[i].toLatin1()));
        if (a >= u'a' && a <= u'z') a = char16_t(a - 32);
        if (b >= u'a' && b <= u'z') b = char16_t(b - 32);
        if (a != b) return false;
    }
    return true;
}

}  // namespace tw
