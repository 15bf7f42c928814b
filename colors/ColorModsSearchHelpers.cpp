/*
 * Extracts quoted text and stat ids from description lines and reduces marked-up text to plain
 * text. ExtractCleanModText chains the two removal passes, tags first and braces second, each of
 * which builds a new string in one walk from left to right. Nothing is shared between calls, and
 * input that lacks the expected form gives an empty string or passes through.
 */
#include "colors/ColorModsSearchHelpers.h"

#include "common/gametext/GameTextEncoding.h"
#include "common/gametext/GameTextHelpers.h"

namespace tw {

QString ColorModsSearchHelpers::ExtractQuotedText(const QString& line) {
    const qsizetype first = line.indexOf(QLatin1Char('"'));
    if (first < 0) return QString(QLatin1String(""));
    const qsizetype second = line.indexOf(QLatin1Char('"'), first + 1);
    if (second < 0) return QString(QLatin1String(""));
    // The length leaves out both quotes: for "Fire" they stand at 0 and 5, which gives 4
    // characters.
    return line.mid(first + 1, second - first - 1);
}

QString ColorModsSearchHelpers::DecodeFileContent(std::span<const std::uint8_t> bytes) {
    return DecodeText(bytes);
}

QString ColorModsSearchHelpers::RemoveFormattingTags(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'<') {
            const qsizetype close = text.indexOf(u'>', i + 1);
            // A "<" with no ">" after it is ordinary text and is copied. Otherwise everything up
            // to the first ">" goes, so "<rgb(1,2,3)>Fire" becomes "Fire".
            if (close >= 0) {
                i = close + 1;
                continue;
            }
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

// Drops the double braces around a text but keeps a one-digit placeholder. In "{{{0}% more}}" the
// first branch writes one "{" and moves on to the 0, the lone "}" is copied because "%" follows
// it, and the closing pair is dropped: "{0}% more". "{{Fire}}" becomes "Fire".
QString ColorModsSearchHelpers::UnwrapDescriptionBraces(QStringView text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (i + 4 < n && text[i] == u'{' && text[i + 1] == u'{' && text[i + 2] == u'{' && text[i + 3].isDigit() &&
            text[i + 4] == u'}') {
            out.append(QLatin1Char('{'));
            i += 3;
            continue;
        }
        if (i + 1 < n && text[i] == u'{' && text[i + 1] == u'{') {
            if (i + 3 < n && text[i + 2].isDigit() && text[i + 3] == u'}') {
                out.append(QLatin1Char('{'));
                i += 2;
            } else {
                i += 2;
            }
            continue;
        }
        if (i + 1 < n && text[i] == u'}' && text[i + 1] == u'}') {
            i += 2;
            continue;
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

QString ColorModsSearchHelpers::ExtractCleanModText(const QString& text) {
    if (IsBlank(text)) return text;
    const QString untagged = RemoveFormattingTags(TrimmedView(text));
    // Trimmed once more, as removing a tag or brace can leave spaces at the ends.
    return UnwrapDescriptionBraces(untagged).trimmed();
}

QString ColorModsSearchHelpers::TryReadStatId(const QStringList& lines, qsizetype start) {
    // A negative start counts as 0, and a start past the end skips the loop and gives an empty id.
    for (qsizetype i = start < 0 ? 0 : start; i < lines.size(); ++i) {
        if (IsBlank(lines[i])) continue;
        const QList<QStringView> tokens = SplitTokens(lines[i]);
        if (tokens.size() < 2 || !TryParseInt32Token(tokens[0])) return QString(QLatin1String(""));
        return tokens[1].toString();
    }
    return QString(QLatin1String(""));
}

}  // namespace tw
