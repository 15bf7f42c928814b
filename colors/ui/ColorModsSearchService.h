// The colour-mods window's search: the search box and button handlers, one
// search run (prompt, not-loaded text, searching line, the walk on a worker,
// the results or the error), and the results view: up to 50 rows grouped by
// file, each with an Add button, and a count line for the rest. Labels that
// show data are plain text. UI thread only; the walk runs on the pool.
//
// Overlapping runs: each run builds its own result list and stat-id map on
// its worker and hands both over on the UI thread when it ends, so no map is
// written by two threads and the map on screen is that of the last run to
// finish, whose results are the ones shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "colors/ColorModsSearch.h"
#include "common/tasks/BackgroundTask.h"

class QKeyEvent;
class QObject;
class QWidget;

namespace tw {

using ColorModsTextFunction = std::function<QString()>;

struct ColorModsSearchRunParts {
    std::function<std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>()> getOrBuildGgpkTree;  // called on the worker
    std::function<std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>(
        const std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>&, const QString&)>
        findDirectoryInTree;  // called on the worker
    std::function<void(QWidget* panel, const QString& text)> displayMessage;
    ColorModsTextFunction translateEnterSearchPrompt;
    ColorModsTextFunction textSearchingPleaseWait;
    ColorModsTextFunction textGgpkIndexNotLoaded;
    ColorModsTextFunction textErrorPrefix;
    std::function<void()> applyTranslation;
    std::function<void()> setIsViewingListFalse;
    std::function<bool()> hasIndex;
    std::function<void(const std::vector<ColorModsSearchResult>&)> setSearchResultsWithFiles;
    std::function<void(QWidget* panel, const std::vector<ColorModsSearchResult>&)> renderSearchResults;
    std::function<void(const QStringList&)> logSearchResults;
};

struct ColorModsResultsViewParts {
    ColorModsTextFunction textNoResults;
    ColorModsTextFunction textMoreResultsSuffix;
    ColorModsTextFunction tipRowText;
    ColorModsTextFunction tipAddButton;
    std::function<void(const QString& text, const QString& fileName)> addModLineClick;
    std::function<void(const QStringList&)> logSearchResults;
};

class ColorModsSearchService {
public:
    // In the list view: the list filter becomes the trimmed text. Typing in
    // the search view starts no search.
    void ListViewSearchTextChanged(ColorModsSearchState& state, bool isListView, QObject* sender,
                                   const std::optional<QString>& text, const std::function<void(const QString&)>& setFilter,
                                   const std::function<void()>& refreshList);
    // Enter in the search view searches for the box's text, lower-cased.
    void SearchBoxKeyDown(ColorModsSearchState& state, bool isListView, QObject* sender, QKeyEvent* event,
                          const std::function<QWidget*()>& getResultsPanel,
                          const std::function<void(const QString&, QWidget*)>& search);
    void SearchButtonClick(ColorModsSearchState& state, bool isListView, const QString& text,
                           const std::function<void(const QString&)>& setFilter,
                           const std::function<void()>& refreshList, const std::function<QWidget*()>& getResultsPanel,
                           const std::function<void(const QString&, QWidget*)>& search,
                           const std::function<void()>& markHandled);

    // One run over statDescriptionsPath's files with the extension. Returns
    // the running walk's task (none when the run ended before the walk).
    std::optional<BackgroundTask> SearchGgpkViewAsync(ColorModsSearchState& state,
                                                      const QString& statDescriptionsExtension,
                                                      const QString& statDescriptionsPath,
                                                      const std::optional<QString>& searchText, QWidget* modsPanel,
                                                      const ColorModsSearchRunParts& parts);

    void RenderSearchResults(ColorModsSearchState& state, QWidget* panel,
                             const std::vector<ColorModsSearchResult>& results, const ColorModsResultsViewParts& parts);
};

// Removes every widget and layout item from the panel's layout.
void ClearColorModsPanel(QWidget* panel);

}  // namespace tw
