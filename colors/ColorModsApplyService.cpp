#include "colors/ColorModsApplyService.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "common/gametext/GameTextHelpers.h"
#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

QString EmptyText() { return QString(QLatin1String("")); }

QString Concat(std::initializer_list<QStringView> parts) {
    qsizetype size = 0;
    for (const QStringView part : parts) size += part.size();
    QString out;
    out.reserve(size);
    for (const QStringView part : parts) out.append(part);
    return out;
}

std::int32_t ClampComponent(std::int32_t value) { return std::clamp(value, 0, 255); }

QString ColorTag(std::int32_t red, std::int32_t green, std::int32_t blue) {
    return QStringLiteral("<rgb(%1,%2,%3)>")
        .arg(ClampComponent(red))
        .arg(ClampComponent(green))
        .arg(ClampComponent(blue));
}

// The first non-blank line after the description line, inside the block; -1 if none.
qsizetype StatLineIndex(const QStringList& lines, qsizetype start, qsizetype end) {
    for (qsizetype i = start + 1; i < end; ++i) {
        if (!IsBlank(lines[i])) return i;
    }
    return -1;
}

bool IsValidStatLine(QStringView line, QList<QStringView>* tokensOut = nullptr) {
    QList<QStringView> tokens = SplitTokens(line);
    const bool valid = tokens.size() >= 2 && TryParseInt32Token(tokens[0]);
    if (tokensOut) *tokensOut = std::move(tokens);
    return valid;
}

bool HoldsQuoteOrControl(QStringView text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'"' || c.category() == QChar::Other_Control; });
}

bool QuotedOrCleanEquals(const QString& line, const QString& selectedLine, const TextExtractor& extractQuotedText,
                         const TextExtractor& extractCleanModText) {
    const QString quoted = extractQuotedText(line);
    if (quoted.isEmpty()) return false;
    return EqualsOrdinalIgnoreCase(quoted, selectedLine) ||
           EqualsOrdinalIgnoreCase(extractCleanModText(quoted), selectedLine);
}

// A byte-order mark before the first line would keep it from reading as a
// description line; the rules look past it and the lines keep it.
class MarkAside {
public:
    explicit MarkAside(QStringList& lines) : lines_(lines) {
        if (!lines_.isEmpty() && lines_[0].startsWith(QChar(kByteOrderMark))) {
            lines_[0].remove(0, 1);
            had_ = true;
        }
    }
    ~MarkAside() {
        if (had_ && !lines_.isEmpty()) lines_[0].prepend(QChar(kByteOrderMark));
    }
    MarkAside(const MarkAside&) = delete;
    MarkAside& operator=(const MarkAside&) = delete;

private:
    QStringList& lines_;
    bool had_ = false;
};

}  // namespace

GameTextEncoding ColorModsApplyService::DetectEncoding(std::span<const std::uint8_t> bytes) noexcept {
    return DetectTextEncoding(bytes);
}

bool ColorModsApplyService::SaveModifiedCsdFileOptimized(VuVereZaz::ITwCoreFileNode& node, const QString& text,
                                                         GameTextEncoding kind, bool saveImmediately) {
    try {
        const std::vector<std::uint8_t> bytes = EncodeText(text, kind);
        node.Write(bytes, saveImmediately);
        return true;
    } catch (...) {
        return false;
    }
}

bool ColorModsApplyService::SaveModifiedCsdFile(VuVereZaz::ITwCoreFileNode& node, const QString& text) {
    try {
        const std::vector<std::uint8_t> current = node.Read();
        return SaveModifiedCsdFileOptimized(node, text, DetectEncoding(current), true);
    } catch (...) {
        return false;
    }
}

QString ColorModsApplyService::ApplyRgbFormatting(const QString& line, std::int32_t red, std::int32_t green,
                                                  std::int32_t blue) {
    const qsizetype first = line.indexOf(QLatin1Char('"'));
    if (first < 0) return line;
    const qsizetype second = line.indexOf(QLatin1Char('"'), first + 1);
    if (second < 0) return line;

    const QStringView head = QStringView(line).first(first + 1);
    const QStringView inner = QStringView(line).sliced(first + 1, second - first - 1);
    const QStringView tail = QStringView(line).sliced(second);
    const QString tag = ColorTag(red, green, blue);

    QString newInner;
    const qsizetype close = inner.indexOf(u'>');
    if (inner.startsWith(u"<rgb(")) {
        if (close < 0) return line;
        newInner = Concat({tag, inner.sliced(close + 1)});
    } else if (inner.startsWith(u'<') && close >= 0) {
        newInner = Concat({tag, inner.sliced(close + 1)});
    } else {
        newInner = Concat({tag, u"{{", inner, u"}}"});
    }
    return Concat({head, newInner, tail});
}

QString ColorModsApplyService::RemoveRgbFormatting(const QString& line) {
    const qsizetype first = line.indexOf(QLatin1Char('"'));
    if (first < 0) return line;
    const qsizetype second = line.indexOf(QLatin1Char('"'), first + 1);
    if (second < 0) return line;
    const QStringView inner = QStringView(line).sliced(first + 1, second - first - 1);
    const qsizetype close = inner.indexOf(u'>');
    if (!inner.startsWith(u"<rgb(") || close < 0) return line;
    return Concat({QStringView(line).first(first + 1), u"<enchanted>", inner.sliced(close + 1),
                   QStringView(line).sliced(second)});
}

bool ColorModsApplyService::IsDescriptionLine(QStringView line) noexcept {
    return EqualsAsciiWordIgnoreCase(TrimmedView(line), QLatin1StringView("description"));
}

bool ColorModsApplyService::IsLanguageLine(QStringView line) noexcept {
    qsizetype i = 0;
    while (i < line.size() && line[i].isSpace()) ++i;
    const QStringView rest = line.sliced(i);
    return rest.size() >= 5 && EqualsAsciiWordIgnoreCase(rest.first(4), QLatin1StringView("lang")) &&
           rest[4] == u' ';
}

bool ColorModsApplyService::IsDescriptionTextLine(QStringView line) noexcept {
    return !IsBlank(line) && !IsLanguageLine(line) && line.contains(u'"');
}

QString ColorModsApplyService::GetDescriptionVariantKey(QStringView line) {
    const qsizetype quote = line.indexOf(u'"');
    if (quote <= 0) return EmptyText();
    QString key = TrimmedView(line.first(quote)).toString();
    key.remove(QLatin1Char('#'));
    key = key.trimmed();
    return key.isNull() ? EmptyText() : key;
}

QString ColorModsApplyService::GetBlockStatId(const QStringList& lines, qsizetype start, qsizetype end) {
    const qsizetype stat = StatLineIndex(lines, start, end);
    if (stat < 0) return EmptyText();
    QList<QStringView> tokens;
    if (!IsValidStatLine(lines[stat], &tokens)) return EmptyText();
    return tokens[1].toString();
}

qsizetype ColorModsApplyService::GetDescriptionRuleCountLineIndex(const QStringList& lines, qsizetype start,
                                                                  qsizetype end) {
    const qsizetype stat = StatLineIndex(lines, start, end);
    if (stat < 0 || !IsValidStatLine(lines[stat])) return -1;
    for (qsizetype i = stat + 1; i < end; ++i) {
        if (IsBlank(lines[i])) continue;
        const QList<QStringView> tokens = SplitTokens(lines[i]);
        return tokens.size() == 1 && TryParseInt32Token(tokens[0]) ? i : -1;
    }
    return -1;
}

bool ColorModsApplyService::TryMatchSelectedLineInBlock(const QStringList& lines, qsizetype start, qsizetype end,
                                                        const QString& selectedLine,
                                                        const TextExtractor& extractQuotedText,
                                                        const TextExtractor& extractCleanModText,
                                                        QString& variantKey) {
    variantKey = EmptyText();
    for (qsizetype i = start; i < end; ++i) {
        if (!IsDescriptionTextLine(lines[i])) continue;
        if (QuotedOrCleanEquals(lines[i], selectedLine, extractQuotedText, extractCleanModText)) {
            variantKey = GetDescriptionVariantKey(lines[i]);
            return true;
        }
    }
    return false;
}

bool ColorModsApplyService::TryInsertVariantLineInBlock(QStringList& lines, qsizetype start, qsizetype end,
                                                        const QString& selectedLine, const QString& targetKey,
                                                        std::int32_t red, std::int32_t green, std::int32_t blue,
                                                        const TextExtractor& extractQuotedText,
                                                        const TextExtractor& extractCleanModText) {
    if (IsBlank(targetKey)) return false;
    if (HoldsQuoteOrControl(targetKey) || HoldsQuoteOrControl(selectedLine)) return false;

    qsizetype templateIndex = -1;
    for (qsizetype i = start; i < end; ++i) {
        if (!IsDescriptionTextLine(lines[i]) || !GetDescriptionVariantKey(lines[i]).isEmpty()) continue;
        if (QuotedOrCleanEquals(lines[i], selectedLine, extractQuotedText, extractCleanModText)) {
            templateIndex = i;
            break;
        }
    }
    if (templateIndex < 0) return false;

    const qsizetype countIndex = GetDescriptionRuleCountLineIndex(lines, start, end);
    if (countIndex < 0) return false;
    std::int32_t count = 0;
    TryParseInt32Token(TrimmedView(lines[countIndex]), &count);

    const QString& templateLine = lines[templateIndex];
    qsizetype indentLength = 0;
    while (indentLength < templateLine.size() && templateLine[indentLength].isSpace()) ++indentLength;
    const QString indent = templateLine.first(indentLength);

    const QString newLine = ApplyRgbFormatting(
        indent + targetKey + QLatin1Char(' ') + QLatin1Char('"') + selectedLine + QLatin1Char('"'), red, green, blue);
    // The count's own indentation is not kept: it takes the template's first character.
    lines[countIndex] = indent.first(std::min<qsizetype>(1, indent.size())) + QString::number(qint64(count) + 1);
    lines.insert(templateIndex, newLine);
    return true;
}

bool ColorModsApplyService::TryChooseDescriptionBlock(const QStringList& lines, const QString& selectedLine,
                                                      const QString& statId, const QString& variantKey,
                                                      const TextExtractor& extractQuotedText,
                                                      const TextExtractor& extractCleanModText, ChosenBlock& chosen) {
    const bool hasStatId = !IsBlank(statId);
    const bool hasVariantKey = !IsBlank(variantKey);
    qsizetype start = 0;
    while (start < lines.size() && !IsDescriptionLine(lines[start])) ++start;
    while (start < lines.size()) {
        qsizetype end = start + 1;
        while (end < lines.size() && !IsDescriptionLine(lines[end])) ++end;
        QString matchedKey;
        if (hasStatId) {
            if (GetBlockStatId(lines, start, end) == statId) {
                if (hasVariantKey) {
                    chosen.TargetKey = variantKey;
                } else if (TryMatchSelectedLineInBlock(lines, start, end, selectedLine, extractQuotedText,
                                                       extractCleanModText, matchedKey)) {
                    chosen.TargetKey = matchedKey;
                } else {
                    chosen.TargetKey = EmptyText();
                }
                chosen.Start = start;
                chosen.End = end;
                return true;
            }
        } else if (TryMatchSelectedLineInBlock(lines, start, end, selectedLine, extractQuotedText, extractCleanModText,
                                               matchedKey)) {
            chosen.TargetKey = matchedKey;
            chosen.Start = start;
            chosen.End = end;
            return true;
        }
        start = end;
    }
    return false;
}

bool ColorModsApplyService::IsTargetLine(QStringView line, const QString& targetKey) {
    return IsDescriptionTextLine(line) && (targetKey.isEmpty() || GetDescriptionVariantKey(line) == targetKey);
}

bool ColorModsApplyService::TryApplyRgbToDescriptionBlock(QStringList& lines, const QString& selectedLine,
                                                          const QString& statId, const QString& variantKey,
                                                          std::int32_t red, std::int32_t green, std::int32_t blue,
                                                          const TextExtractor& extractQuotedText,
                                                          const TextExtractor& extractCleanModText) {
    if (IsBlank(selectedLine)) return false;
    MarkAside mark(lines);
    ChosenBlock block;
    if (!TryChooseDescriptionBlock(lines, selectedLine, statId, variantKey, extractQuotedText, extractCleanModText,
                                   block)) {
        return false;
    }
    bool replaced = false;
    for (qsizetype i = block.Start; i < block.End; ++i) {
        if (!IsTargetLine(lines[i], block.TargetKey)) continue;
        lines[i] = ApplyRgbFormatting(lines[i], red, green, blue);
        replaced = true;
    }
    if (replaced) return true;
    return TryInsertVariantLineInBlock(lines, block.Start, block.End, selectedLine, block.TargetKey, red, green, blue,
                                       extractQuotedText, extractCleanModText);
}

bool ColorModsApplyService::TryRemoveRgbFromDescriptionBlock(QStringList& lines, const QString& selectedLine,
                                                             const QString& statId, const QString& variantKey,
                                                             const TextExtractor& extractQuotedText,
                                                             const TextExtractor& extractCleanModText) {
    if (IsBlank(selectedLine)) return false;
    MarkAside mark(lines);
    ChosenBlock block;
    if (!TryChooseDescriptionBlock(lines, selectedLine, statId, variantKey, extractQuotedText, extractCleanModText,
                                   block)) {
        return false;
    }
    bool changed = false;
    for (qsizetype i = block.Start; i < block.End; ++i) {
        if (!IsTargetLine(lines[i], block.TargetKey)) continue;
        QString plain = RemoveRgbFormatting(lines[i]);
        if (plain == lines[i]) continue;
        lines[i] = std::move(plain);
        changed = true;
    }
    return changed;
}

}  // namespace tw
