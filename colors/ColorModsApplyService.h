// Finds a colour-mod line's description block in a stat description file,
// writes colour markup into its quoted texts (or takes it off again), inserts a
// variant line the block lacks, and encodes the result for the archive.
// Stateless: any thread may call it, each call touches only its arguments.
//
// A block runs from a "description" line to the line before the next one. Its
// stat line is the first non-blank line after that; its rule-count line the
// next non-blank one when it is a lone integer. Lines holding a double quote
// (other than "lang" lines) are its description text lines; the part before
// the first quote, trimmed and without '#', is the line's variant key.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include <QString>
#include <QStringList>

#include "colors/ColorModEntry.h"
#include "common/gametext/GameTextEncoding.h"
#include "core/session/ArchiveTree.h"

namespace tw {

using TextExtractor = std::function<QString(const QString&)>;

class ColorModsApplyService {
public:
    static GameTextEncoding DetectEncoding(std::span<const std::uint8_t> bytes) noexcept;

    // Encodes text by kind and hands the bytes to the node. True when the
    // bytes were queued (or saved); a failure is swallowed and gives false.
    static bool SaveModifiedCsdFileOptimized(VuVereZaz::ITwCoreFileNode& node, const QString& text,
                                             GameTextEncoding kind, bool saveImmediately);
    // Reads the node first for its kind; always saves immediately.
    static bool SaveModifiedCsdFile(VuVereZaz::ITwCoreFileNode& node, const QString& text);

    // "<rgb(r,g,b)>" for the quoted text, components clamped into 0..255:
    // a leading tag is swapped, plain text is wrapped in "{{" "}}".
    static QString ApplyRgbFormatting(const QString& line, std::int32_t red, std::int32_t green, std::int32_t blue);
    // A leading "<rgb(…)>" of the quoted text becomes "<enchanted>".
    static QString RemoveRgbFormatting(const QString& line);

    // Colours the entry's lines in lines, in place (an inserted variant line
    // makes the list longer). True when anything changed. A stat id that no
    // block carries never falls back to matching by text.
    static bool TryApplyRgbToDescriptionBlock(QStringList& lines, const QString& selectedLine, const QString& statId,
                                              const QString& variantKey, std::int32_t red, std::int32_t green,
                                              std::int32_t blue, const TextExtractor& extractQuotedText,
                                              const TextExtractor& extractCleanModText);

    // Un-colours the lines the same entry would colour (the same block and
    // key, every language section). True when a line changed.
    static bool TryRemoveRgbFromDescriptionBlock(QStringList& lines, const QString& selectedLine,
                                                 const QString& statId, const QString& variantKey,
                                                 const TextExtractor& extractQuotedText,
                                                 const TextExtractor& extractCleanModText);

    // Colours every entry of one file in turn, as TryApplyRgbToDescriptionBlock
    // would one after another, but finds blocks and extracts each line's
    // texts once for all of them. True when anything changed.
    static bool TryApplyEntriesToDescriptionBlocks(QStringList& lines, std::span<const ColorModEntry> entries,
                                                   const TextExtractor& extractQuotedText,
                                                   const TextExtractor& extractCleanModText);

    // The block helpers; start is a description line, end the next one (or
    // the line count).
    static bool IsDescriptionLine(QStringView line) noexcept;
    static bool IsLanguageLine(QStringView line) noexcept;
    static bool IsDescriptionTextLine(QStringView line) noexcept;
    static QString GetDescriptionVariantKey(QStringView line);
    static QString GetBlockStatId(const QStringList& lines, qsizetype start, qsizetype end);
    static qsizetype GetDescriptionRuleCountLineIndex(const QStringList& lines, qsizetype start, qsizetype end);
};

}  // namespace tw
