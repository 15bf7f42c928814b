// Pure text functions over stat description files, shared by the search, the
// colour markup, the apply and restore controllers and the mod rows. None of
// them fails, whatever the text.
#pragma once

#include <cstdint>
#include <span>

#include <QString>
#include <QStringList>

namespace tw {

class ColorModsSearchHelpers {
public:
    // Between the first double quote and the next one; empty with fewer than
    // two quotes. There is no escaping.
    static QString ExtractQuotedText(const QString& line);

    // The game text encoding rule (see common/gametext).
    static QString DecodeFileContent(std::span<const std::uint8_t> bytes);

    // What the game shows of a quoted text: tags ("<rgb(1,2,3)>",
    // "<enchanted>") and brace escapes removed, trimmed. Empty or blank input
    // comes back unchanged.
    static QString ExtractCleanModText(const QString& text);
    static QString RemoveFormattingTags(QStringView text);
    static QString UnwrapDescriptionBraces(QStringView text);

    // The stat id of the first non-blank line at or after start: its second
    // token when the first is an integer, else empty. The line is read
    // wherever it stands, even past the next description line.
    static QString TryReadStatId(const QStringList& lines, qsizetype start);
};

}  // namespace tw
