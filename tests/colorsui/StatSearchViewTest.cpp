/*
 * Checks how stat search results reach the screen: rendering a result list into a panel, running a
 * search over a fake file tree on a background thread, and reacting to the search box and button.
 * View bundles a panel, the search state and the service, and SearchRun builds on it by supplying
 * the callbacks a background run needs. Control goes from Start through the tree and the matching
 * lines to RenderSearchResults, and the tests then read the panel's labels back by object name.
 * Because a run finishes later, a test must call WaitUntilDone, which keeps events flowing, before
 * it looks at the outcome.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "app/ui/ColorConvert.h"
#include "colors/ui/ColorModsSearchService.h"
#include "colors/ColorModsGgpkService.h"
#include "common/gametext/GameTextEncoding.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/colors/QtPrinters.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Uses isHidden rather than isVisible because the panel is never shown, and a child of a widget
// that is not shown reports isVisible as false. With the default prefix the object name does not
// matter.
std::vector<QLabel*> VisibleLabels(QWidget* panel, const QString& prefix = QString()) {
    std::vector<QLabel*> labels;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->isHidden() && label->objectName().startsWith(prefix)) labels.push_back(label);
    }
    return labels;
}

// The tests index into this list as display order, which rests on findChildren walking the
// children in the order they were added.
std::vector<QLabel*> Rows(QWidget* panel) {
    std::vector<QLabel*> rows;
    for (QLabel* label : VisibleLabels(panel, Q("line"))) rows.push_back(label);
    return rows;
}

// Null means the panel has no count line, and ResultsViewCounts relies on that for 0 and 50
// results.
QLabel* More(QWidget* panel) {
    for (QLabel* label : VisibleLabels(panel, Q("moreResults"))) return label;
    return nullptr;
}

// The texts count down while the files cycle, so the input is neither sorted nor grouped. With
// count 51 the first entry is "mod 051" in file_0.txt and the last is "mod 001" in file_2.txt.
// Padding to three digits makes text order agree with number order.
std::vector<ColorModsSearchResult> Results(int count, int files = 3) {
    std::vector<ColorModsSearchResult> results;
    for (int i = 0; i < count; ++i) {
        results.push_back({QStringLiteral("mod %1").arg(count - i, 3, 10, QChar('0')),
                           QStringLiteral("file_%1.txt").arg(i % files)});
    }
    return results;
}

struct View {
    // The comma expression runs test::Shell() before the widget is constructed, since a QWidget
    // needs an existing QApplication. As the first member, the panel is also destroyed last.
    std::unique_ptr<QWidget> panel = (test::Shell(), std::make_unique<QWidget>());
    ColorModsSearchState state;
    ColorModsSearchService service;
    std::vector<std::pair<QString, QString>> added;
    int logged = 0;

    // The last two callbacks capture this, and the add buttons can call back long after rendering,
    // so a View must stay at the same address while its panel is in use.
    ColorModsResultsViewParts Parts() {
        return {[] { return Q("No results - Try different search terms..."); },
                [] { return Q("more results available (try a more specific search)"); },
                [] { return Q("Click to edit color"); },
                [] { return Q("Add this line to your list"); },
                [this](const QString& text, const QString& file) { added.emplace_back(text, file); },
                [this](const QStringList&) { ++logged; }};
    }
    void Render(const std::vector<ColorModsSearchResult>& results) {
        service.RenderSearchResults(state, panel.get(), results, Parts());
        // Delivers events posted while rendering, so that the tests see a settled panel.
        QApplication::processEvents();
    }
};

// At most 50 rows are drawn and the count line names the rest: 51 results give 50 rows and "1
// more", 200 give 150 more. Exactly 50 must not produce a count line.
TEST(StatSearch, ResultsViewCounts) {
    struct Case {
        int results;
        std::size_t rows;
        const char* more;  // nullptr: no count line
    };
    for (const Case& c : std::vector<Case>{{0, 0, nullptr},
                                           {50, 50, nullptr},
                                           {51, 50, "\u26A0\uFE0F 1 more results available (try a more specific search)"},
                                           {200, 50, "\u26A0\uFE0F 150 more results available (try a more specific search)"}}) {
        SCOPED_TRACE(c.results);
        View v;
        v.Render(Results(c.results));
        EXPECT_EQ(Rows(v.panel.get()).size(), c.rows);
        QLabel* more = More(v.panel.get());
        if (c.more) {
            ASSERT_NE(more, nullptr);
            EXPECT_EQ(more->text(), Q(c.more));
        } else {
            EXPECT_EQ(more, nullptr);
        }
        // The state keeps the full result list, while the file mapping on the next line covers
        // just the rows drawn: for 200 results that is 200 against 50.
        EXPECT_EQ(v.state.LastSearchResults().size(), c.results);
        EXPECT_EQ(v.state.SearchResultsFileMapping().size(), qsizetype(c.rows));
        // An empty result list is not logged; otherwise one render logs once, however many rows it
        // draws.
        EXPECT_EQ(v.logged, c.results ? 1 : 0);
        if (c.results == 0) {
            const auto labels = VisibleLabels(v.panel.get());
            ASSERT_EQ(labels.size(), 1u);
            EXPECT_EQ(labels[0]->text(), Q("No results - Try different search terms..."));
        }
    }
}

TEST(StatSearch, ResultsAreGroupedAndSortedButKeepSearchOrder) {
    View v;
    v.Render({{Q("b line"), Q("z.txt")}, {Q("<b>bold</b>"), Q("a.txt")}, {Q("a line"), Q("z.txt")},
              {Q("a line"), Q("a.txt")}});
    std::vector<QString> headers;
    for (QLabel* label : VisibleLabels(v.panel.get(), Q("groupHeader"))) headers.push_back(label->text());
    EXPECT_EQ(headers, (std::vector<QString>{Q("a.txt"), Q("z.txt")}));
    const auto rows = Rows(v.panel.get());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->objectName(), Q("line1"));
    EXPECT_EQ(rows[0]->text(), Q("<b>bold</b>"));
    // QLabel guesses the format by default and would take <b> for markup, so plain text has to be
    // set explicitly.
    EXPECT_EQ(rows[0]->textFormat(), Qt::PlainText) << "a line holding <b> shows as typed";
    EXPECT_EQ(rows[1]->text(), Q("a line"));
    EXPECT_EQ(rows[2]->text(), Q("a line"));
    EXPECT_EQ(rows[3]->text(), Q("b line"));
    // Mouse events pass through the label to the widget beneath it, so the label itself never
    // receives the click its tooltip speaks of.
    EXPECT_TRUE(rows[0]->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(rows[0]->toolTip(), Q("Click to edit color"));
    // The state holds the lines as the search delivered them, untouched by the sorting done for
    // display.
    EXPECT_EQ(v.state.LastSearchResults(), (QStringList{Q("b line"), Q("<b>bold</b>"), Q("a line"), Q("a line")}));
    // The key pairs the text with a number because "a line" occurs in both files, and the text
    // alone could not say which file is meant.
    EXPECT_EQ(v.state.SearchResultsFileMapping().value({Q("a line"), 2}), Q("z.txt"));

    auto* add = v.panel->findChild<QPushButton*>(Q("addButton4"));
    ASSERT_NE(add, nullptr);
    // Object names count from 1 but the tag counts from 0, so the fourth button carries tag 3.
    // Clicking it must hand over the text and file of the fourth displayed row, not of the fourth
    // search result.
    EXPECT_EQ(add->property("tag").toInt(), 3);
    EXPECT_EQ(add->toolTip(), Q("Add this line to your list"));
    EXPECT_TRUE(StyleClasses(add).contains(Q("preview-control")));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(v.added, (std::vector<std::pair<QString, QString>>{{Q("b line"), Q("z.txt")}}));
}

TEST(StatSearch, ResultsTakeTheCurrentThemesColoursSoLightThemesCanReadThem) {
    for (const TwThemeKind kind : {TwThemeKind::AtomOneLight, TwThemeKind::Nord}) {
        const TwThemePalette& theme = TwThemeManager::GetPalette(kind);
        // The theme has to be current before Render, because the colours end up in the style
        // sheets of the widgets created there.
        TwThemeManager::SetCurrentForTest(theme, "test");
        View v;
        v.Render({{Q("a line"), Q("a.txt")}});
        const auto rows = Rows(v.panel.get());
        ASSERT_EQ(rows.size(), 1u);
        // HexArgb writes alpha first, so opaque red becomes "#ffff0000". Ignoring case keeps the
        // check independent of how the style sheet spells its hex digits.
        const auto has = [](QWidget* w, const TwColor& c) {
            return w->styleSheet().contains(ToQColor(c).name(QColor::HexArgb), Qt::CaseInsensitive);
        };
        EXPECT_TRUE(has(rows[0], theme.Text)) << rows[0]->styleSheet().toStdString();
        QLabel* header = VisibleLabels(v.panel.get(), Q("groupHeader")).at(0);
        EXPECT_TRUE(has(header, theme.Accent));
        EXPECT_TRUE(has(header, theme.ControlBackground));
        EXPECT_TRUE(has(v.panel->findChild<QPushButton*>(Q("addButton1")), theme.Border));
    }
}

std::vector<std::uint8_t> Utf16(const QString& text) {
    return EncodeText(text, GameTextEncoding::Utf16LeWithMark);
}

// The callbacks capture this, and a run uses them from its background task, so a SearchRun must
// stay in place until its task has ended.
struct SearchRun {
    View view;
    std::vector<std::string> messages;
    // Despite its name, viewedList counts calls to setIsViewingListFalse, so 1 means the view was
    // switched away from the list once.
    int viewedList = 0, translated = 0;
    std::vector<ColorModsSearchResult> kept;
    bool hasIndex = true;
    // The sample line wraps its text in a colour tag and an extra pair of braces. The search is
    // expected to strip both, leaving "{0}% increased Attack Speed" with its placeholder intact.
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree = twtest::FakeTree(
        {{"metadata/statdescriptions/a.txt",
          Utf16(Q("description\n1 base_attack_speed_+%\n1\n# \"<rgb(255,0,0)>{{{0}% increased Attack Speed}}\"\n"))}});
    // Reads tree at the time of the call, so a test may replace either the tree or this whole
    // function before Start.
    std::function<std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>()> getTree = [this] { return tree; };

    ColorModsSearchRunParts Parts() {
        ColorModsSearchRunParts parts;
        parts.getOrBuildGgpkTree = getTree;  // each run keeps the one it started with
        parts.findDirectoryInTree = &ColorModsGgpkService::FindDirectoryInTree;
        // Records the text without adding a label of its own. A message found as a label in the
        // panel was therefore put there by the service, while the index and error messages are
        // checked through this list.
        parts.displayMessage = [this](QWidget* panel, const QString& text) {
            ClearColorModsPanel(panel);
            messages.push_back(text.toStdString());
        };
        parts.translateEnterSearchPrompt = [] { return Q("Enter your search term above and press Enter or click Search"); };
        parts.textSearchingPleaseWait = [] { return Q("Searching... Please wait"); };
        parts.textGgpkIndexNotLoaded = [] { return Q("GGPK/Index not loaded!"); };
        parts.textErrorPrefix = [] { return Q("Error: "); };
        parts.applyTranslation = [this] { ++translated; };
        parts.setIsViewingListFalse = [this] { ++viewedList; };
        parts.hasIndex = [this] { return hasIndex; };
        parts.setSearchResultsWithFiles = [this](const std::vector<ColorModsSearchResult>& r) { kept = r; };
        // Uses the same service, state and panel as the run itself, so finished results go through
        // the real rendering and can be checked as rows.
        parts.renderSearchResults = [this](QWidget* panel, const std::vector<ColorModsSearchResult>& r) {
            view.service.RenderSearchResults(view.state, panel, r, view.Parts());
        };
        parts.logSearchResults = [](const QStringList&) {};
        return parts;
    }
    // The result is empty when no background task was started, as with an empty search text or
    // without an index.
    std::optional<BackgroundTask> Start(std::optional<QString> text) {
        return view.service.SearchGgpkViewAsync(view.state, Q(".txt"), Q("metadata/statdescriptions"), text,
                                               view.panel.get(), Parts());
    }
};

void WaitUntilDone(const std::optional<BackgroundTask>& task) {
    // Polls for at most 400 times 5 ms, about two seconds, so a stuck task leads to failed checks
    // instead of a hang. qWait runs the event loop, which a plain sleep would block. An empty task
    // goes straight on to the last round of events.
    for (int i = 0; i < 400 && task && task->IsRunning(); ++i) QTest::qWait(5);
    QApplication::processEvents();
}

// Each block builds a fresh SearchRun, so no state carries over from one case to the next.
TEST(StatSearch, RunCases) {
    {
        SearchRun r;
        EXPECT_FALSE(r.Start(Q("")).has_value());
        const auto labels = VisibleLabels(r.view.panel.get());
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->text(), Q("Enter your search term above and press Enter or click Search"));
        // The empty text is turned away before the view is switched from the list.
        EXPECT_EQ(r.viewedList, 0);
    }
    {
        SearchRun r;
        r.hasIndex = false;
        // Plants a stale entry. Even when the run stops early for want of an index, the old stat
        // ids must be gone, because they belong to results no longer displayed.
        r.view.state.SearchResultsStatIdMapping().insert({Q("x"), Q("y")}, Q("old"));
        EXPECT_FALSE(r.Start(Q("speed")).has_value());
        EXPECT_EQ(r.messages, (std::vector<std::string>{"GGPK/Index not loaded!"}));
        EXPECT_EQ(r.viewedList, 1);
        EXPECT_EQ(r.translated, 1);
        EXPECT_TRUE(r.view.state.SearchResultsStatIdMapping().isEmpty());
    }
    {
        SearchRun r;
        // Outer spaces are trimmed and case is ignored, so this still finds "Attack Speed". The
        // labels are read before events are processed, which means Start itself must put up the
        // waiting message.
        const auto task = r.Start(Q("  attack speed "));
        const auto labels = VisibleLabels(r.view.panel.get());
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->text(), Q("Searching... Please wait"));
        WaitUntilDone(task);
        const auto rows = Rows(r.view.panel.get());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->text(), Q("{0}% increased Attack Speed"));
        ASSERT_EQ(r.kept.size(), 1u);
        // The key is the text as displayed plus the bare file name, not the full path. The value
        // is the stat id, without the number that precedes it in the file.
        EXPECT_EQ(r.view.state.SearchResultsStatIdMapping().value({Q("{0}% increased Attack Speed"), Q("a.txt")}),
                  Q("base_attack_speed_+%"));
    }
    {
        SearchRun r;
        // An exception thrown while getting the tree must not escape the task; it becomes a
        // message made of the error prefix and the exception's text.
        r.getTree = []() -> std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> {
            throw VuVereZaz::TwError(VuVereZaz::ErrorKind::InvalidOperation, "TwCore session is not loaded.");
        };
        WaitUntilDone(r.Start(Q("x")));
        EXPECT_EQ(r.messages, (std::vector<std::string>{"Error: TwCore session is not loaded."}));
    }
    {
        SearchRun r;
        // The file holds a matching "x" but lies outside the searched folder. An absent folder
        // counts as an ordinary empty result, not as an error.
        r.tree = twtest::FakeTree({{"other/a.txt", Utf16(Q("# \"x\"\n"))}});
        WaitUntilDone(r.Start(Q("x")));
        EXPECT_EQ(VisibleLabels(r.view.panel.get())[0]->text(), Q("No results - Try different search terms..."))
            << "no stat description folder: no results";
    }
}

// The run that finishes last decides what is displayed, even if it started first. The second
// search is displayed first and is then replaced once the first one is released.
TEST(StatSearch, OverlappingRunsLeaveTheLastToFinish) {
    SearchRun r;
    // Atomic because the test's thread writes it while the background run keeps reading it.
    std::atomic<bool> release{false};
    auto first = twtest::FakeTree({{"metadata/statdescriptions/first.txt",
                                    Utf16(Q("description\n1 first_stat\n1\n# \"Speed first\"\n"))}});
    auto second = twtest::FakeTree({{"metadata/statdescriptions/second.txt",
                                     Utf16(Q("description\n1 second_stat\n1\n# \"Speed second\"\n"))}});
    // Holds up the first run on its own thread, so the test's thread stays free to start the
    // second search and see it finish.
    r.getTree = [&]() -> std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return first;
    };
    const auto firstRun = r.Start(Q("speed"));
    r.getTree = [&] { return second; };
    const auto secondRun = r.Start(Q("speed"));
    WaitUntilDone(secondRun);
    ASSERT_EQ(Rows(r.view.panel.get()).size(), 1u);
    EXPECT_EQ(Rows(r.view.panel.get())[0]->text(), Q("Speed second"));
    release = true;
    WaitUntilDone(firstRun);
    const auto rows = Rows(r.view.panel.get());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->text(), Q("Speed first"));
    const ColorModsStatIdMap& map = r.view.state.SearchResultsStatIdMapping();
    // The mapping is replaced as a whole and not merged; a leftover entry from the second run
    // would make this 2.
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.value({Q("Speed first"), Q("first.txt")}), Q("first_stat"));
}

// The handlers differ by mode: in list view they set a filter and refresh, otherwise they start a
// search. Enter starts one only if the sender is a text box, the key matches and a panel exists.
TEST(StatSearch, SearchBoxHandlers) {
    test::Shell();
    ColorModsSearchState state;
    ColorModsSearchService service;
    QWidget panel;
    QLineEdit box;
    box.setText(Q("  Attack SPEED "));
    std::vector<QString> searched;
    std::vector<QString> filters;
    int refreshed = 0, handled = 0;
    const auto search = [&](const QString& text, QWidget*) { searched.push_back(text); };
    const auto setFilter = [&](const QString& text) { filters.push_back(text); };
    const auto refresh = [&] { ++refreshed; };
    const auto getPanel = [&] { return &panel; };

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    service.SearchBoxKeyDown(state, true, &box, &enter, getPanel, search);   // list view: nothing
    service.SearchBoxKeyDown(state, false, &box, &letter, getPanel, search);  // not Enter
    service.SearchBoxKeyDown(state, false, &panel, &enter, getPanel, search);  // not a text box
    service.SearchBoxKeyDown(state, false, &box, &enter, [] { return static_cast<QWidget*>(nullptr); }, search);
    EXPECT_TRUE(searched.empty());
    service.SearchBoxKeyDown(state, false, &box, &enter, getPanel, search);
    // The handler lowers the case but keeps the outer spaces; trimming happens later, in the
    // search run.
    EXPECT_EQ(searched, (std::vector<QString>{Q("  attack speed ")}));

    // In list view the button passes the filter with its case unchanged and leaves the searched
    // list alone.
    service.SearchButtonClick(state, true, Q("Life"), setFilter, refresh, getPanel, search, [&] { ++handled; });
    EXPECT_EQ(filters, (std::vector<QString>{Q("Life")}));
    service.SearchButtonClick(state, false, Q("Life"), setFilter, refresh, getPanel, search, [&] { ++handled; });
    EXPECT_EQ(searched.back(), Q("life"));
    EXPECT_EQ(handled, 1);

    service.ListViewSearchTextChanged(state, true, &box, Q("  mana "), setFilter, refresh);
    // No text at all counts as an empty filter and still triggers a refresh.
    service.ListViewSearchTextChanged(state, true, &box, std::nullopt, setFilter, refresh);
    service.ListViewSearchTextChanged(state, false, &box, Q("ignored"), setFilter, refresh);
    EXPECT_EQ(filters, (std::vector<QString>{Q("Life"), Q("mana"), Q("")}));
    // One refresh from the button in list view and two from text changes; the call outside list
    // view adds nothing.
    EXPECT_EQ(refreshed, 3);
    EXPECT_EQ(searched.size(), 2u);
}

}  // namespace
}  // namespace tw
