/*
 * Finds and recolours the quoted text lines of stat description files, whose lines fall into
 * blocks that each begin at a description line. An edit sets a byte-order mark aside, builds a
 * BlockScanner over the lines, chooses one block by stat id or text, and rewrites the lines there
 * whose variant key fits. When applying finds no such line, it may insert one and raise the
 * block's count. The scanner caches what it learns, so lines must be changed through its Replace
 * and Insert. Saving a node is a separate step that reports failure as false.
 */
#include "colors/ColorModsApplyService.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "common/gametext/GameTextHelpers.h"
#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

// Empty but not null, so the text functions below give the same kind of value for every "nothing
// found".
QString EmptyText() { return QString(QLatin1String("")); }

// Adds up the sizes first so that the result is allocated once.
QString Concat(std::initializer_list<QStringView> parts) {
    qsizetype size = 0;
    for (const QStringView part : parts) size += part.size();
    QString out;
    out.reserve(size);
    for (const QStringView part : parts) out.append(part);
    return out;
}

std::int32_t ClampComponent(std::int32_t value) { return std::clamp(value, 0, 255); }

// Components are clamped to 0 to 255 first: 300, -5, 16 gives <rgb(255,0,16)>.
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

// A stat line is an integer followed by at least one more token. The tokens are handed out even
// when the line is invalid, and they are views, usable only while the line's text is unchanged.
bool IsValidStatLine(QStringView line, QList<QStringView>* tokensOut = nullptr) {
    QList<QStringView> tokens = SplitTokens(line);
    const bool valid = tokens.size() >= 2 && TryParseInt32Token(tokens[0]);
    if (tokensOut) *tokensOut = std::move(tokens);
    return valid;
}

// Tests text bound for a new quoted line: a quote would end the quoted part early, and a line
// break would split the line in two.
bool HoldsQuoteOrControl(QStringView text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'"' || c.category() == QChar::Other_Control; });
}

// A byte-order mark before the first line would keep it from reading as a
// description line; the rules look past it and the lines keep it.
class MarkAside {
public:
    // Must be constructed before the BlockScanner, which looks for description lines in its
    // constructor.
    explicit MarkAside(QStringList& lines) : lines_(lines) {
        if (!lines_.isEmpty() && lines_[0].startsWith(QChar(kByteOrderMark))) {
            lines_[0].remove(0, 1);
            had_ = true;
        }
    }
    // Puts the mark back on whichever line is first by then. Being a destructor, it covers the
    // early returns too.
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

// For callers that already know the file's encoding, which saves reading the node again.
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

// Reads the current bytes only to learn their encoding, so the new text is written back in the
// same one.
bool ColorModsApplyService::SaveModifiedCsdFile(VuVereZaz::ITwCoreFileNode& node, const QString& text) {
    try {
        const std::vector<std::uint8_t> current = node.Read();
        return SaveModifiedCsdFileOptimized(node, text, DetectEncoding(current), true);
    } catch (...) {
        return false;
    }
}

// Changes only the text between the first two quotes. With colour 1, 2, 3, "Adds Fire" becomes
// "<rgb(1,2,3)>{{Adds Fire}}", and applying another colour to that swaps the tag without adding
// braces. A line without two quotes comes back unchanged.
QString ColorModsApplyService::ApplyRgbFormatting(const QString& line, std::int32_t red, std::int32_t green,
                                                  std::int32_t blue) {
    const qsizetype first = line.indexOf(QLatin1Char('"'));
    if (first < 0) return line;
    const qsizetype second = line.indexOf(QLatin1Char('"'), first + 1);
    if (second < 0) return line;

    // head ends with the opening quote and tail begins with the closing one, so joining them
    // around newInner restores both.
    const QStringView head = QStringView(line).first(first + 1);
    const QStringView inner = QStringView(line).sliced(first + 1, second - first - 1);
    const QStringView tail = QStringView(line).sliced(second);
    const QString tag = ColorTag(red, green, blue);

    QString newInner;
    const qsizetype close = inner.indexOf(u'>');
    // An rgb tag that is not closed leaves the line alone; wrapping it would put a second tag in
    // front of the broken one.
    if (inner.startsWith(u"<rgb(")) {
        if (close < 0) return line;
        newInner = Concat({tag, inner.sliced(close + 1)});
    } else if (inner.startsWith(u'<') && close >= 0) {
        // Another leading tag, such as the <enchanted> left by RemoveRgbFormatting, is replaced
        // and the text after it kept.
        newInner = Concat({tag, inner.sliced(close + 1)});
    } else {
        newInner = Concat({tag, u"{{", inner, u"}}"});
    }
    return Concat({head, newInner, tail});
}

// Swaps the colour tag for <enchanted> and leaves the braces, so "<rgb(1,2,3)>{{Adds Fire}}"
// becomes "<enchanted>{{Adds Fire}}". Text without a leading rgb tag is returned as it is.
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

// The space after the word is required: "lang " passes, while "language" fails because its fifth
// character is a letter.
bool ColorModsApplyService::IsLanguageLine(QStringView line) noexcept {
    qsizetype i = 0;
    while (i < line.size() && line[i].isSpace()) ++i;
    const QStringView rest = line.sliced(i);
    return rest.size() >= 5 && EqualsAsciiWordIgnoreCase(rest.first(4), QLatin1StringView("lang")) &&
           rest[4] == u' ';
}

// Language lines can contain quotes as well, so they are excluded by name.
bool ColorModsApplyService::IsDescriptionTextLine(QStringView line) noexcept {
    return !IsBlank(line) && !IsLanguageLine(line) && line.contains(u'"');
}

// The key is what stands before the first quote, without # signs: 1|# "text" gives 1| and # "text"
// gives an empty key.
QString ColorModsApplyService::GetDescriptionVariantKey(QStringView line) {
    const qsizetype quote = line.indexOf(u'"');
    if (quote <= 0) return EmptyText();
    QString key = TrimmedView(line.first(quote)).toString();
    key.remove(QLatin1Char('#'));
    // Trimmed again because removing a # can expose a space: "# 5" becomes " 5" and then "5".
    key = key.trimmed();
    return key.isNull() ? EmptyText() : key;
}

// Takes the second token of the stat line, so a line naming several stats is known by the first
// one.
QString ColorModsApplyService::GetBlockStatId(const QStringList& lines, qsizetype start, qsizetype end) {
    const qsizetype stat = StatLineIndex(lines, start, end);
    if (stat < 0) return EmptyText();
    QList<QStringView> tokens;
    if (!IsValidStatLine(lines[stat], &tokens)) return EmptyText();
    return tokens[1].toString();
}

// The count must be the first non-blank line after the stat line and a lone integer. Anything else
// there gives -1 and the search stops, so a number further down is not mistaken for it.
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

namespace {

// One file's lines with what the block rules need of them, worked out once
// and kept until a line changes: the blocks, their stat ids, and each line's
// description-text test, quoted and clean texts and variant key. A file of
// many entries is then scanned once, not once per entry.
class BlockScanner {
public:
    // Half-open range: Start is the description line, End the next block's Start or the number of
    // lines.
    struct Block {
        qsizetype Start;
        qsizetype End;
    };

    // Lines before the first description line belong to no block and are left alone. The list and
    // both extractors are held by reference and must outlive the scanner.
    BlockScanner(QStringList& lines, const TextExtractor& quoted, const TextExtractor& clean)
        : lines_(lines), extractQuoted_(quoted), extractClean_(clean), info_(std::size_t(lines.size())) {
        qsizetype start = 0;
        while (start < lines_.size() && !ColorModsApplyService::IsDescriptionLine(lines_[start])) ++start;
        while (start < lines_.size()) {
            qsizetype end = start + 1;
            while (end < lines_.size() && !ColorModsApplyService::IsDescriptionLine(lines_[end])) ++end;
            blocks_.push_back({start, end});
            start = end;
        }
        statIds_.resize(blocks_.size());
    }

    const std::vector<Block>& Blocks() const { return blocks_; }
    QStringList& Lines() { return lines_; }

    // Worked out on first use and kept until the block is reset. The reference is good only until
    // then.
    const QString& StatId(std::size_t block) {
        if (!statIds_[block]) {
            statIds_[block] = ColorModsApplyService::GetBlockStatId(lines_, blocks_[block].Start, blocks_[block].End);
        }
        return *statIds_[block];
    }

    bool IsText(qsizetype i) { return Info(i).text; }
    const QString& Key(qsizetype i) { return Info(i).key; }

    // The quoted text, or failing that its clean text, equals selected ignoring case.
    bool Matches(qsizetype i, const QString& selected) {
        LineInfo& info = Info(i);
        if (!info.text || info.quoted.isEmpty()) return false;
        // The size test spares a full comparison for most lines. A different length does not
        // settle it, because the clean text may still match.
        if (info.quoted.size() == selected.size() && EqualsOrdinalIgnoreCase(info.quoted, selected)) return true;
        // Cleaning is put off until the quoted text has failed to match, and then done once per
        // line.
        if (!info.cleanDone) {
            info.clean = extractClean_(info.quoted);
            info.cleanDone = true;
        }
        return EqualsOrdinalIgnoreCase(info.clean, selected);
    }

    // Drops what was cached for the line but not the block's stat id; a caller that may have
    // changed the stat line must also call ForgetStatId.
    void Replace(qsizetype i, QString line) {
        lines_[i] = std::move(line);
        info_[std::size_t(i)] = LineInfo();
    }

    // Inserts before i (inside block b); later lines and blocks move down one.
    void Insert(std::size_t block, qsizetype i, QString line) {
        lines_.insert(i, std::move(line));
        // info_ runs parallel to lines_, so it must grow at the same place or later lines would
        // read their neighbour's cache.
        info_.insert(info_.begin() + i, LineInfo());
        blocks_[block].End += 1;
        for (std::size_t b = block + 1; b < blocks_.size(); ++b) {
            blocks_[b].Start += 1;
            blocks_[b].End += 1;
        }
        statIds_[block].reset();
    }

    void ForgetStatId(std::size_t block) { statIds_[block].reset(); }

private:
    struct LineInfo {
        bool done = false;
        bool text = false;
        bool cleanDone = false;
        QString quoted;
        QString clean;
        QString key;
    };

    // The extractor runs only for text lines; for others quoted and key stay empty. The reference
    // becomes invalid after Insert, which may move the vector.
    LineInfo& Info(qsizetype i) {
        LineInfo& info = info_[std::size_t(i)];
        if (!info.done) {
            info.done = true;
            info.text = ColorModsApplyService::IsDescriptionTextLine(lines_[i]);
            if (info.text) {
                info.quoted = extractQuoted_(lines_[i]);
                info.key = ColorModsApplyService::GetDescriptionVariantKey(lines_[i]);
            }
        }
        return info;
    }

    QStringList& lines_;
    const TextExtractor& extractQuoted_;
    const TextExtractor& extractClean_;
    std::vector<Block> blocks_;
    std::vector<std::optional<QString>> statIds_;
    std::vector<LineInfo> info_;
};

struct ChosenBlock {
    std::size_t Block = 0;
    QString TargetKey;  // empty: every description text line of the block
};

// Gives the key of the first matching line. The key is emptied first, so a failed search does not
// leave an old one behind.
bool TryMatchSelectedLineInBlock(BlockScanner& scan, std::size_t block, const QString& selectedLine,
                                 QString& variantKey) {
    variantKey = EmptyText();
    const auto [start, end] = scan.Blocks()[block];
    for (qsizetype i = start; i < end; ++i) {
        if (scan.Matches(i, selectedLine)) {
            variantKey = scan.Key(i);
            return true;
        }
    }
    return false;
}

// The first block carrying the stat id; without a stat id, the first block
// with a matching line. A stat id no block carries never falls back to text.
bool TryChooseDescriptionBlock(BlockScanner& scan, const QString& selectedLine, const QString& statId,
                               const QString& variantKey, ChosenBlock& chosen) {
    const bool hasStatId = !IsBlank(statId);
    const bool hasVariantKey = !IsBlank(variantKey);
    for (std::size_t b = 0; b < scan.Blocks().size(); ++b) {
        QString matchedKey;
        if (hasStatId) {
            // Stat ids are compared exactly, case included, unlike the line texts.
            if (scan.StatId(b) != statId) continue;
            chosen.Block = b;
            // The entry's own key goes first, even when the block has no line with it; that is the
            // case in which ApplyOne goes on to insert one.
            if (hasVariantKey) {
                chosen.TargetKey = variantKey;
            } else if (TryMatchSelectedLineInBlock(scan, b, selectedLine, matchedKey)) {
                chosen.TargetKey = matchedKey;
            } else {
                // The stat id alone is enough: when the text is not found, the empty key makes
                // every text line of the block a target.
                chosen.TargetKey = EmptyText();
            }
            return true;
        }
        if (TryMatchSelectedLineInBlock(scan, b, selectedLine, matchedKey)) {
            chosen.Block = b;
            chosen.TargetKey = matchedKey;
            return true;
        }
    }
    return false;
}

// Language lines do not bound the search, so a key matches in each language section of the block.
bool IsTargetLine(BlockScanner& scan, qsizetype i, const QString& targetKey) {
    return scan.IsText(i) && (targetKey.isEmpty() || scan.Key(i) == targetKey);
}

// Adds a line for a key the block lacks, modelled on a line with an empty key and the same text.
// For key 5, a count of 1 and the line # "Adds Fire", it puts 5 "<rgb(1,2,3)>{{Adds Fire}}" above
// that line and makes the count 2.
bool TryInsertVariantLineInBlock(BlockScanner& scan, std::size_t block, const QString& selectedLine,
                                 const QString& targetKey, std::int32_t red, std::int32_t green, std::int32_t blue) {
    if (IsBlank(targetKey)) return false;
    if (HoldsQuoteOrControl(targetKey) || HoldsQuoteOrControl(selectedLine)) return false;
    const auto [start, end] = scan.Blocks()[block];

    qsizetype templateIndex = -1;
    for (qsizetype i = start; i < end && templateIndex < 0; ++i) {
        if (scan.IsText(i) && scan.Key(i).isEmpty() && scan.Matches(i, selectedLine)) templateIndex = i;
    }
    if (templateIndex < 0) return false;

    QStringList& lines = scan.Lines();
    const qsizetype countIndex = ColorModsApplyService::GetDescriptionRuleCountLineIndex(lines, start, end);
    if (countIndex < 0) return false;
    std::int32_t count = 0;
    // The result needs no test, since GetDescriptionRuleCountLineIndex has just accepted this line
    // as an integer. The sum below is taken in 64 bits, so the largest count does not overflow.
    TryParseInt32Token(TrimmedView(lines[countIndex]), &count);

    const QString& templateLine = lines[templateIndex];
    qsizetype indentLength = 0;
    while (indentLength < templateLine.size() && templateLine[indentLength].isSpace()) ++indentLength;
    const QString indent = templateLine.first(indentLength);

    // Built before either edit, because templateLine refers into the list that Replace and Insert
    // change.
    QString newLine = ColorModsApplyService::ApplyRgbFormatting(
        indent + targetKey + QLatin1Char(' ') + QLatin1Char('"') + selectedLine + QLatin1Char('"'), red, green, blue);
    // The count's own indentation is not kept: it takes the template's first character.
    scan.Replace(countIndex,
                 indent.first(std::min<qsizetype>(1, indent.size())) + QString::number(qint64(count) + 1));
    // Inserting comes after the count is replaced, since it moves later lines down and could make
    // countIndex stale.
    scan.Insert(block, templateIndex, std::move(newLine));
    return true;
}

bool ApplyOne(BlockScanner& scan, const QString& selectedLine, const QString& statId, const QString& variantKey,
              std::int32_t red, std::int32_t green, std::int32_t blue) {
    if (IsBlank(selectedLine)) return false;
    ChosenBlock chosen;
    if (!TryChooseDescriptionBlock(scan, selectedLine, statId, variantKey, chosen)) return false;
    // The bounds are copies, and the loop below only replaces lines, so they stay right throughout
    // it.
    const auto [start, end] = scan.Blocks()[chosen.Block];
    bool replaced = false;
    for (qsizetype i = start; i < end; ++i) {
        if (!IsTargetLine(scan, i, chosen.TargetKey)) continue;
        scan.Replace(i, ColorModsApplyService::ApplyRgbFormatting(scan.Lines()[i], red, green, blue));
        // Set for each target line found, even if formatting left its text the same, so success
        // here means a target exists. It also prevents an insertion.
        replaced = true;
    }
    if (replaced) {
        // The rewritten lines may include the stat line, so the cached id is worked out again at
        // its next use.
        scan.ForgetStatId(chosen.Block);
        return true;
    }
    return TryInsertVariantLineInBlock(scan, chosen.Block, selectedLine, chosen.TargetKey, red, green, blue);
}

}  // namespace

bool ColorModsApplyService::TryApplyRgbToDescriptionBlock(QStringList& lines, const QString& selectedLine,
                                                          const QString& statId, const QString& variantKey,
                                                          std::int32_t red, std::int32_t green, std::int32_t blue,
                                                          const TextExtractor& extractQuotedText,
                                                          const TextExtractor& extractCleanModText) {
    if (IsBlank(selectedLine)) return false;
    MarkAside mark(lines);
    BlockScanner scan(lines, extractQuotedText, extractCleanModText);
    return ApplyOne(scan, selectedLine, statId, variantKey, red, green, blue);
}

bool ColorModsApplyService::TryApplyEntriesToDescriptionBlocks(QStringList& lines,
                                                               std::span<const ColorModEntry> entries,
                                                               const TextExtractor& extractQuotedText,
                                                               const TextExtractor& extractCleanModText) {
    MarkAside mark(lines);
    // One scanner serves all entries in order, so each sees the edits before it; when two entries
    // target the same line, the later colour stays.
    BlockScanner scan(lines, extractQuotedText, extractCleanModText);
    bool changed = false;
    for (const ColorModEntry& entry : entries) {
        // The |= still calls ApplyOne after an earlier success, where || would skip the remaining
        // entries.
        changed |= ApplyOne(scan, entry.Line, entry.StatId, entry.VariantKey, entry.Red, entry.Green, entry.Blue);
    }
    return changed;
}

// Chooses the block and lines as applying does, but inserts nothing: a key without a line simply
// gives false.
bool ColorModsApplyService::TryRemoveRgbFromDescriptionBlock(QStringList& lines, const QString& selectedLine,
                                                             const QString& statId, const QString& variantKey,
                                                             const TextExtractor& extractQuotedText,
                                                             const TextExtractor& extractCleanModText) {
    if (IsBlank(selectedLine)) return false;
    MarkAside mark(lines);
    BlockScanner scan(lines, extractQuotedText, extractCleanModText);
    ChosenBlock chosen;
    if (!TryChooseDescriptionBlock(scan, selectedLine, statId, variantKey, chosen)) return false;
    const auto [start, end] = scan.Blocks()[chosen.Block];
    bool changed = false;
    for (qsizetype i = start; i < end; ++i) {
        if (!IsTargetLine(scan, i, chosen.TargetKey)) continue;
        QString plain = RemoveRgbFormatting(lines[i]);
        // Lines without an rgb tag come back equal and are skipped, so true means that some text
        // really changed.
        if (plain == lines[i]) continue;
        scan.Replace(i, std::move(plain));
        changed = true;
    }
    return changed;
}

}  // namespace tw
