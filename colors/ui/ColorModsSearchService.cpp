/*
 * Handles the colour-mods search box and draws the search results. In list view the text only
 * filters the list; otherwise Enter or the button passes it in lower case to a search callback.
 * SearchGgpkViewAsync searches the index tree in the background and hands the hits to the render
 * callback, and RenderSearchResults builds the grouped rows. ColorModsSearchState carries the stat
 * ids, the result texts and the file of each row between these steps, so each new search or
 * rendering clears its part before filling it.
 */
#include "colors/ui/ColorModsSearchService.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "app/ui/ColorConvert.h"
#include "app/ui/LayoutClearing.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/TtwIcon.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

// The results view takes the current theme's colours when it is built: the
// fixed preview colours were made for a dark panel and all but vanish on a
// light theme's.
struct ResultColors {
    QColor Surface, SurfaceHover, Border, Text, Accent;
};

// The values are listed in the field order of ResultColors, so a new field has to be added at the
// same place in both.
ResultColors CurrentResultColors() {
    const TwThemePalette& theme = TwThemeManager::Current();
    return {ToQColor(theme.ControlBackground), ToQColor(theme.ControlHoverBackground), ToQColor(theme.Border),
            ToQColor(theme.Text), ToQColor(theme.Accent)};
}

// Keeps the alpha value, which a plain hex name would drop: an opaque #7CC7E8 becomes #ff7cc7e8,
// the order Qt style sheets read.
QString Css(const QColor& color) { return color.name(QColor::HexArgb); }

// Returns the panel's vertical layout and creates it on first use. The panel must have either no
// layout or a QVBoxLayout, since a widget takes only one.
QVBoxLayout* PanelLayout(QWidget* panel) {
    auto* layout = qobject_cast<QVBoxLayout*>(panel->layout());
    if (!layout) {
        layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    return layout;
}

// A text line with the given colour, size and margin; plain text.
QLabel* TextLine(const QString& text, const QColor& color, int pixelSize, bool wrap = false) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(Css(color)));
    label->setContentsMargins(10, 10, 10, 10);
    return label;
}

void AddLine(QWidget* panel, QWidget* line) { PanelLayout(panel)->addWidget(line); }

// Puts the space outside the inner widget. Margins set on a label itself would lie within its
// border and background.
QWidget* WithMargins(QWidget* inner, int left, int top, int right, int bottom) {
    auto* outer = new QWidget;
    auto* layout = new QVBoxLayout(outer);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(inner);
    return outer;
}

// The Add button's look follows the pointer: SurfaceHover and Accent over it.
class AddButtonHover final : public QObject {
public:
    // The button is the parent, so the filter is deleted together with it. Painting once here
    // gives the normal look before the first pointer event arrives.
    AddButtonHover(QPushButton* button, const ResultColors& colors)
        : QObject(button), button_(button), colors_(colors) {
        Paint(false);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Enter) Paint(true);
        if (event->type() == QEvent::Leave) Paint(false);
        // False lets the event go on to the button, which still needs it for its own hover and
        // click handling.
        return false;
    }

private:
    void Paint(bool over) {
        button_->setStyleSheet(QStringLiteral("QPushButton{background-color:%1; border:1px solid %2; border-radius:4px;"
                                              " padding:0px;}")
                                   .arg(Css(over ? colors_.SurfaceHover : colors_.Surface),
                                        Css(over ? colors_.Accent : colors_.Border)));
    }
    QPushButton* button_;
    ResultColors colors_;
};

// The worker fills this private bundle instead of the shared state, which is touched only once the
// search has completed.
struct SearchOutcome {
    std::vector<ColorModsSearchResult> results;
    ColorModsStatIdMap statIds;
};

}  // namespace

void ClearColorModsPanel(QWidget* panel) {
    if (!panel) return;
    ClearLayoutLater(PanelLayout(panel));
}

// Filters while the user types, in list view only; a search of the index needs Enter or the
// button. Text is trimmed, so " fire " filters by "fire", and missing text becomes an empty
// filter.
void ColorModsSearchService::ListViewSearchTextChanged(ColorModsSearchState&, bool isListView, QObject*,
                                                       const std::optional<QString>& text,
                                                       const std::function<void(const QString&)>& setFilter,
                                                       const std::function<void()>& refreshList) {
    if (!isListView) return;
    setFilter(text ? text->trimmed() : QString(QLatin1String("")));
    refreshList();
}

// Starts a search on Enter. Qt reports the main key as Key_Return and the one on the keypad as
// Key_Enter, so both are tested. The event is accepted only when a search was started; on the
// early returns it is left for others to handle.
void ColorModsSearchService::SearchBoxKeyDown(ColorModsSearchState&, bool isListView, QObject* sender,
                                              QKeyEvent* event, const std::function<QWidget*()>& getResultsPanel,
                                              const std::function<void(const QString&, QWidget*)>& search) {
    if (!event || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || isListView) return;
    auto* box = qobject_cast<QLineEdit*>(sender);
    if (!box) return;
    QWidget* panel = getResultsPanel();
    if (!panel) return;
    search(box->text().toLower(), panel);
    event->accept();
}

// In list view the text goes to the filter as given and markHandled is not called. Otherwise the
// search starts if there is a panel, and markHandled follows it.
void ColorModsSearchService::SearchButtonClick(ColorModsSearchState&, bool isListView, const QString& text,
                                               const std::function<void(const QString&)>& setFilter,
                                               const std::function<void()>& refreshList,
                                               const std::function<QWidget*()>& getResultsPanel,
                                               const std::function<void(const QString&, QWidget*)>& search,
                                               const std::function<void()>& markHandled) {
    if (isListView) {
        setFilter(text);
        refreshList();
        return;
    }
    QWidget* panel = getResultsPanel();
    if (!panel) return;
    search(text.toLower(), panel);
    markHandled();
}

// Returns the running task, or nothing when no search was started because the text was empty or
// the index is not loaded. In both of those cases the panel already shows a message.
std::optional<BackgroundTask> ColorModsSearchService::SearchGgpkViewAsync(
    ColorModsSearchState& state, const QString& statDescriptionsExtension, const QString& statDescriptionsPath,
    const std::optional<QString>& searchText, QWidget* modsPanel, const ColorModsSearchRunParts& parts) {
    if (!searchText || searchText->isEmpty()) {
        ClearColorModsPanel(modsPanel);
        AddLine(modsPanel, TextLine(parts.translateEnterSearchPrompt(), ToQColor(TwThemeManager::Current().MutedText), 12));
        return std::nullopt;
    }
    parts.setIsViewingListFalse();
    parts.applyTranslation();
    const QString query = searchText->trimmed();
    // Cleared before the index check, so that stat ids of the previous search do not remain when
    // this one cannot run.
    state.SearchResultsStatIdMapping().clear();
    if (!parts.hasIndex()) {
        parts.displayMessage(modsPanel, parts.textGgpkIndexNotLoaded());
        return std::nullopt;
    }
    ClearColorModsPanel(modsPanel);
    AddLine(modsPanel, TextLine(parts.textSearchingPleaseWait(), CurrentResultColors().Accent, 14));

    // The worker runs after this function has returned, so it gets copies of the callbacks and
    // strings instead of references to the parameters.
    const auto getTree = parts.getOrBuildGgpkTree;
    const auto findDirectory = parts.findDirectoryInTree;
    const QString extension = statDescriptionsExtension;
    const QString path = statDescriptionsPath;
    const auto showError = [modsPanel, parts](const QString& message) {
        parts.displayMessage(modsPanel, parts.textErrorPrefix() + message);
    };
    return RunInBackground<SearchOutcome>(
        modsPanel,
        [getTree, findDirectory, extension, path, query](std::stop_token, const auto&) {
            SearchOutcome outcome;
            // A missing tree or directory leaves the outcome empty, which ends as a search without
            // results, not as an error.
            if (const auto tree = getTree()) {
                if (const auto directory = findDirectory(tree, path)) {
                    SearchTreeForCsdFilesOptimized(*directory, extension, query, outcome.results, &outcome.statIds,
                                                   kColorModsMaxSearchResults);
                }
            }
            return outcome;
        },
        TaskHandlers<SearchOutcome>{
            .OnProgress = {},
            .OnCompleted =
                [&state, modsPanel, parts, showError](SearchOutcome outcome) {
                    // Rendering and the callbacks can throw too. Such an error is shown in the
                    // panel like one from the worker, in place of the waiting text.
                    try {
                        state.SearchResultsStatIdMapping() = std::move(outcome.statIds);
                        parts.setSearchResultsWithFiles(outcome.results);
                        parts.renderSearchResults(modsPanel, outcome.results);
                        QStringList texts;
                        for (const auto& result : outcome.results) texts.append(result.Text);
                        parts.logSearchResults(texts);
                    } catch (const std::exception& e) {
                        showError(QString::fromUtf8(e.what()));
                    }
                },
            .OnFailed = [showError](const VuVereZaz::TwError& error) { showError(QString::fromStdString(error.Message())); },
            .OnCancelled = {},
        });
}

// Rebuilds the panel from the results. LastSearchResults receives the texts of all results in
// search order, while SearchResultsFileMapping covers just the rows that are shown.
void ColorModsSearchService::RenderSearchResults(ColorModsSearchState& state, QWidget* panel,
                                                 const std::vector<ColorModsSearchResult>& results,
                                                 const ColorModsResultsViewParts& parts) {
    state.LastSearchResults().clear();
    for (const auto& result : results) state.LastSearchResults().append(result.Text);
    // Cleared before the check for no results, so an empty search leaves no entries that belong to
    // rows already removed.
    state.SearchResultsFileMapping().clear();
    ClearColorModsPanel(panel);
    if (results.empty()) {
        AddLine(panel, TextLine(parts.textNoResults(), ToQColor(TwThemeManager::Current().MutedText), 12));
        return;
    }

    // The first 50 in search order, grouped by file name, groups and rows in
    // ordinal order; stable, so equal texts keep their search order.
    std::vector<ColorModsSearchResult> shown(results.begin(),
                                             results.begin() + std::min<std::size_t>(results.size(),
                                                                                     kColorModsShownSearchResults));
    // The grouping loop below depends on this order: it starts a new header whenever the file name
    // changes, so rows of one file must be adjacent.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        if (a.FileName != b.FileName) return a.FileName < b.FileName;
        return a.Text < b.Text;
    });

    const ResultColors colors = CurrentResultColors();
    int displayNumber = 0;
    // The inner loop advances i, and it runs at least once because the row at i matches its own
    // file name. Files A, A, B give header A with rows 0 and 1, then header B with row 2.
    for (std::size_t i = 0; i < shown.size();) {
        const QString fileName = shown[i].FileName;
        auto* header = new QLabel(fileName);
        header->setObjectName(QStringLiteral("groupHeader"));
        header->setTextFormat(Qt::PlainText);
        QFont headerFont = header->font();
        headerFont.setPixelSize(12);
        headerFont.setBold(true);
        header->setFont(headerFont);
        header->setStyleSheet(QStringLiteral("QLabel{color:%1; background-color:%2; border:1px solid %3;"
                                             " border-radius:4px; padding:4px 8px 4px 8px;}")
                                  .arg(Css(colors.Accent), Css(colors.Surface), Css(colors.Border)));
        AddLine(panel, WithMargins(header, 5, 12, 5, 5));
        auto* separator = new QWidget;
        separator->setFixedHeight(1);
        separator->setAttribute(Qt::WA_StyledBackground);
        separator->setStyleSheet(QStringLiteral("background-color:%1;").arg(Css(colors.Border)));
        AddLine(panel, WithMargins(separator, 5, 0, 5, 5));

        for (; i < shown.size() && shown[i].FileName == fileName; ++i) {
            // A copy, because the click handler below outlives the shown vector.
            const ColorModsSearchResult result = shown[i];
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(15, 8, 5, 8);
            rowLayout->setSpacing(8);
            auto* text = new QLabel(result.Text);
            text->setObjectName(QStringLiteral("line%1").arg(displayNumber + 1));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            QFont textFont = text->font();
            textFont.setPixelSize(14);
            text->setFont(textFont);
            text->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(Css(colors.Text)));
            text->setToolTip(parts.tipRowText());
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            rowLayout->addWidget(text, 1, Qt::AlignVCenter);

            auto* add = new QPushButton;
            add->setObjectName(QStringLiteral("addButton%1").arg(displayNumber + 1));
            add->setFixedSize(20, 20);
            SetStyleClasses(add, {QStringLiteral("preview-control")});
            // The tag counts from 0 and the object names from 1: the first row has tag 0, line1
            // and addButton1. The count runs on across the file groups.
            add->setProperty("tag", displayNumber);
            add->setToolTip(parts.tipAddButton());
            add->installEventFilter(new AddButtonHover(add, colors));
            auto* icon = new TtwIcon(QStringLiteral("Add"), add);
            icon->SetIconSize(16);
            icon->SetForeground(colors.Accent);
            auto* iconLayout = new QHBoxLayout(add);
            iconLayout->setContentsMargins(0, 0, 0, 0);
            iconLayout->addWidget(icon, 0, Qt::AlignCenter);
            const auto click = parts.addModLineClick;
            QObject::connect(add, &QPushButton::clicked, add, [click, result] { click(result.Text, result.FileName); });
            rowLayout->addWidget(add, 0, Qt::AlignVCenter);
            AddLine(panel, row);

            // The number is part of the key because the same text can come from several files.
            // Equal texts in rows 0 and 3 get two entries, each with its own file name.
            state.SearchResultsFileMapping().insert({result.Text, displayNumber}, result.FileName);
            ++displayNumber;
        }
    }
    // Tells how many results were left out: with 53 results and 50 shown, the line says 3.
    if (results.size() > kColorModsShownSearchResults) {
        auto* more = TextLine(QStringLiteral("\u26A0\uFE0F %1 ").arg(results.size() - kColorModsShownSearchResults) +
                                  parts.textMoreResultsSuffix(),
                              ToQColor(TwThemeManager::Current().Accent), 11, true);
        more->setObjectName(QStringLiteral("moreResults"));
        AddLine(panel, more);
    }
    // Added last, so the stretch takes the free height below the rows and keeps them at the top of
    // the panel.
    PanelLayout(panel)->addStretch(1);
    parts.logSearchResults(state.LastSearchResults());
}

}  // namespace tw
