/*
 * Walks an archive tree and collects the quoted lines that match a query, together with the stat
 * id of the block they stand in. The walk descends through directories and hands files with the
 * wanted extension to SearchFile, which decodes the text and scans it line by line. The current
 * stat id is carried from one description line to the next. Results and the optional id map belong
 * to the caller and are added to, and the size of results is what the limit is checked against at
 * each level.
 */
#include "colors/ColorModsSearch.h"

#include "colors/ColorModsSearchHelpers.h"
#include "common/gametext/GameTextHelpers.h"
#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {
namespace {

// The lines of text as views, split at CR LF, CR and LF like SplitLines.
std::vector<QStringView> LineViews(const QString& text) {
    // The views point into text, so text must outlive them and stay unchanged. Text that ends in a
    // line break yields an empty last view.
    std::vector<QStringView> lines;
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const char16_t c = all[i].unicode();
        if (c != u'\r' && c != u'\n') continue;
        lines.push_back(all.sliced(start, i - start));
        // Steps over the LF of a CR LF pair, so "a\r\nb" gives two lines and not an empty one
        // between them.
        if (c == u'\r' && i + 1 < all.size() && all[i + 1].unicode() == u'\n') ++i;
        start = i + 1;
    }
    lines.push_back(all.sliced(start));
    return lines;
}

QString StatIdAfter(const std::vector<QStringView>& lines, std::size_t start) {
    // The first line that is not blank decides. "1 some_stat" gives some_stat; a line with one
    // token, or whose first token is no integer, gives an empty id, and the search goes no
    // further.
    for (std::size_t i = start; i < lines.size(); ++i) {
        if (IsBlank(lines[i])) continue;
        const QList<QStringView> tokens = SplitTokens(lines[i]);
        if (tokens.size() < 2 || !TryParseInt32Token(tokens[0])) return QString(QLatin1String(""));
        return tokens[1].toString();
    }
    return QString(QLatin1String(""));
}

void SearchFile(const VuVereZaz::ITwCoreFileNode& file, const QString& query,
                std::vector<ColorModsSearchResult>& results, ColorModsStatIdMap* statIds, std::size_t maxResults) {
    const std::vector<std::uint8_t> bytes = file.Read();
    if (bytes.empty()) return;
    const QString text = ColorModsSearchHelpers::DecodeFileContent(bytes);
    if (text.isEmpty()) return;
    const QString fileName = QString::fromUtf8(file.Name().data(), qsizetype(file.Name().size()));

    const std::vector<QStringView> lines = LineViews(text);
    // Lines before the first description line get this empty id.
    QString statId = QString(QLatin1String(""));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (results.size() >= maxResults) return;
        const QStringView line = TrimmedView(lines[i]);
        if (line.isEmpty()) continue;
        if (EqualsAsciiWordIgnoreCase(line, QLatin1StringView("description"))) {
            // Replaces the previous block's id even when none is found, so an old id is not
            // carried into the new block.
            statId = StatIdAfter(lines, i + 1);
            continue;
        }
        const qsizetype first = line.indexOf(u'"');
        if (first < 0) continue;
        const qsizetype second = line.indexOf(u'"', first + 1);
        if (second < 0) continue;
        const QStringView quoted = line.sliced(first + 1, second - first - 1);
        if (quoted.isEmpty()) continue;
        // Only text that starts with "<" or holds "{{" goes through the cleaning; other text stays
        // a view on the line, which saves building strings for lines that do not match.
        const bool formatted = quoted.startsWith(u'<') || quoted.contains(u"{{");
        const QString clean = formatted ? ColorModsSearchHelpers::ExtractCleanModText(quoted.toString()) : QString();
        // clean is a named local because this view may point into it.
        const QStringView cleanView = formatted ? QStringView(clean) : quoted;
        // The raw text counts too, so a query can also find markup such as a tag name.
        if (!ContainsOrdinalIgnoreCase(quoted, query) && !ContainsOrdinalIgnoreCase(cleanView, query)) continue;
        ColorModsSearchResult result{cleanView.toString(), fileName};
        // Must run before result is moved. An insert replaces the value of an equal key, so when
        // the same text occurs twice in one file, the id of the later block stays.
        if (statIds) statIds->insert({result.Text, fileName}, statId);
        results.push_back(std::move(result));
    }
}

}  // namespace

void SearchTreeForCsdFilesOptimized(const VuVereZaz::ITwCoreTreeNode& node, const QString& extension,
                                    const QString& query, std::vector<ColorModsSearchResult>& results,
                                    ColorModsStatIdMap* statIds, std::size_t maxResults) {
    if (results.size() >= maxResults) return;
    if (const auto* file = dynamic_cast<const VuVereZaz::ITwCoreFileNode*>(&node)) {
        const QString name = QString::fromUtf8(file->Name().data(), qsizetype(file->Name().size()));
        // The length test comes first because last() requires a count no greater than the view's
        // size.
        if (name.size() < extension.size() ||
            !EqualsOrdinalIgnoreCase(QStringView(name).last(extension.size()), extension)) {
            return;
        }
        SearchFile(*file, query, results, statIds, maxResults);
        return;
    }
    if (const auto* directory = dynamic_cast<const VuVereZaz::ITwCoreDirectoryNode*>(&node)) {
        for (const auto& child : directory->Children()) {
            // Checked again before each child, so the remaining siblings are not visited once a
            // file has filled the list.
            if (results.size() >= maxResults) return;
            if (child) SearchTreeForCsdFilesOptimized(*child, extension, query, results, statIds, maxResults);
        }
    }
}

}  // namespace tw
