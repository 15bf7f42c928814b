// The search over the archive's stat description files: a depth-first walk
// that collects matching quoted lines with their file name and the stat id of
// their block, and the window's search state. The walk blocks on file reads;
// callers run it on a worker. It stops at the result limit, checked at every
// line, so no later line or file is read.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "core/session/ArchiveTree.h"

namespace tw {

struct ColorModsSearchResult {
    QString Text;      // the clean text of the matching line
    QString FileName;  // the file node's Name
    friend bool operator==(const ColorModsSearchResult&, const ColorModsSearchResult&) = default;
};

// (clean text, file name) → stat id of the block the line was found in.
using ColorModsStatIdMap = QHash<std::pair<QString, QString>, QString>;
// (clean text, display number) → file name, for the rows on screen.
using ColorModsFileMap = QHash<std::pair<QString, int>, QString>;

constexpr int kColorModsMaxSearchResults = 200;
constexpr int kColorModsShownSearchResults = 50;

// Appends to results (and writes statIds, when given) for every line of every
// file below node whose name ends with extension (ignoring case) and whose
// quoted text, or its clean text, contains query ignoring case. An empty
// query matches every quoted line.
void SearchTreeForCsdFilesOptimized(const VuVereZaz::ITwCoreTreeNode& node, const QString& extension,
                                    const QString& query, std::vector<ColorModsSearchResult>& results,
                                    ColorModsStatIdMap* statIds, std::size_t maxResults);

// The window's search state; one per window, used on the UI thread.
class ColorModsSearchState {
public:
    QStringList& LastSearchResults() { return lastSearchResults_; }
    ColorModsFileMap& SearchResultsFileMapping() { return fileMapping_; }
    ColorModsStatIdMap& SearchResultsStatIdMapping() { return statIdMapping_; }

private:
    QStringList lastSearchResults_;
    ColorModsFileMap fileMapping_;
    ColorModsStatIdMap statIdMapping_;
};

}  // namespace tw
