// The skills panel base over a small panel of its own: search and its
// debounce, the scroll below the search box, the set-all menu, the keys on
// the panel's window, detaching and the language step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <deque>
#include <set>
#include <string>

#include "skills/ui/SkillsBase.h"
#include "skills/ui/SkillsPanelFrame.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

namespace test = tw::test;
using tw::SkillColumn;
using tw::SkillRowData;
using tw::SkillsBase;

// 24 rows a column; a few named for the searches, the rest fillers.
const std::vector<SkillRowData>& TestRows() {
    // The rows hold string views into these texts. A deque keeps its elements in place when more
    // are pushed; a vector would move the strings as it grew and leave earlier views dangling.
    static std::deque<std::string> texts;
    static std::vector<SkillRowData> rows;
    if (!rows.empty()) return rows;
    auto add = [](std::string id, std::string name, SkillColumn column) {
        texts.push_back(std::move(id));
        const std::string_view idView = texts.back();
        texts.push_back(std::move(name));
        rows.push_back({idView, texts.back(), "/Assets/PoE1/absolution.png", column, 8});
    };
    for (int i = 0; i < 48; ++i) {
        const SkillColumn column = i < 24 ? SkillColumn::Left : SkillColumn::Right;
        std::string name = "Filler " + std::to_string(i);
        // Names count from 0 and ids from 1: i = 14 is "Ice Nova" with id s15 in the left column,
        // i = 30 is "Ice Spear" with id s31, the seventh row on the right.
        if (i == 14) name = "Ice Nova";
        if (i == 15) name = "Frost Bolt";
        if (i == 30) name = "Ice Spear";
        add("s" + std::to_string(i + 1), name, column);
    }
    return rows;
}

class TestPanel : public SkillsBase {
public:
    explicit TestPanel(bool withBox = true) {
        // The order matters: the widgets are built, the box is removed if unwanted, and only then
        // does the base initialize, so it starts on the panel as the test will use it.
        BuildSkillsPanel(*this, {tw::SkillEdition::PoE1, "colA", "colB", Qt::AlignRight, {}, {}, {}}, TestRows());
        if (!withBox) delete findChild<QWidget*>(QStringLiteral("SearchBoxContainer"));
        InitializeSkillsBase();
    }
    // The name "missing" belongs to no widget; the base has to pass over it and still return
    // colA's rows before colB's.
    QStringList ContainerNames() const override { return {QStringLiteral("colA"), QStringLiteral("missing"), QStringLiteral("colB")}; }
    // Looked up on each call, so a box that has been deleted gives null instead of a stale
    // pointer.
    QLineEdit* Box() const { return findChild<QLineEdit*>(QStringLiteral("SearchBox")); }
    QWidget* BoxContainer() const { return findChild<QWidget*>(QStringLiteral("SearchBoxContainer")); }
    QScrollArea* Scroll() const { return findChild<QScrollArea*>(QStringLiteral("MainScroll")); }
    QRadioButton* Radio(const QString& name) const { return findChild<QRadioButton*>(name); }
};

// A window holding a panel, shown offscreen at a height that needs scrolling.
struct Host {
    // The window is a member and the panel becomes its child through the layout, so the panel goes
    // with the Host unless a test moves it elsewhere.
    QWidget window;
    TestPanel* panel;
    explicit Host(bool withBox = true) : panel(new TestPanel(withBox)) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        window.resize(700, 300);
        window.show();
        Settle();
    }
    // Handling one event may post another, such as a layout request, hence several rounds. This
    // does not wait for the search timer; tests that need it use qWait.
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

// Collects the names of rows not hidden themselves, whatever the state of their ancestors, and
// checks on the way that a row's two halves, name and radio buttons, are shown or hidden together.
// Names go into a set, so a size of 48 means all rows only because the test names are distinct.
std::set<QString> VisibleNames(const SkillsBase& panel) {
    std::set<QString> names;
    for (const auto& row : panel.GetAllSkillRows()) {
        EXPECT_EQ(row.RowPanel->isVisibleTo(row.RowPanel->parentWidget()), row.RadioPanel->isVisibleTo(row.RadioPanel->parentWidget()))
            << row.NameText->text().toStdString();
        if (!row.RowPanel->isHidden()) names.insert(row.NameText->text());
    }
    return names;
}

// Gives the row's top relative to the visible area: 0 is its upper edge, and a row scrolled out
// above is negative. The viewport must be an ancestor of the row for mapTo to work.
int RowTopInView(const TestPanel& panel, const QString& name) {
    for (const auto& row : panel.GetAllSkillRows())
        if (row.NameText->text() == name) return row.RowPanel->mapTo(panel.Scroll()->viewport(), QPoint(0, 0)).y();
    return -1;
}

void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
    Host::Settle();
}

TEST(SkillsBase, RowsAndDescendantWalk) {
    test::Shell();
    TestPanel panel;
    const auto rows = panel.GetAllSkillRows();
    ASSERT_EQ(rows.size(), 48u);
    EXPECT_EQ(rows[0].NameText->text(), QStringLiteral("Filler 0"));
    EXPECT_EQ(rows[24].NameText->text(), QStringLiteral("Filler 24"));
    // Pre-order: a row panel, its icon and name, then the radio panel and its buttons.
    const auto walk = SkillsBase::Descendants(panel.findChild<QWidget*>(QStringLiteral("colA")));
    // Seven widgets a row: the row panel, icon, name, radio panel and three buttons, 168 in all.
    // Index 4 is therefore the first button of the first row.
    ASSERT_EQ(walk.size(), 24u * 7);
    EXPECT_EQ(walk[0], rows[0].RowPanel);
    EXPECT_EQ(walk[2], rows[0].NameText);
    EXPECT_EQ(walk[3], rows[0].RadioPanel);
    EXPECT_EQ(walk[4]->objectName(), QStringLiteral("s1_n"));
    EXPECT_TRUE(SkillsBase::Descendants(nullptr).empty());
    // A frame is not entered.
    EXPECT_TRUE(SkillsBase::Descendants(panel.BoxContainer()).empty());
}

TEST(SkillsBase, SearchFiltersScrollsAndEnterDoesNotTrim) {
    test::Shell();
    const std::set<QString> all = [] {
        std::set<QString> names;
        for (const auto& row : TestRows()) names.insert(QString::fromUtf8(row.Name.data(), qsizetype(row.Name.size())));
        return names;
    }();
    // The debounced search trims, ignores case and hides rows without a match; " ICE " leaves two.
    // Enter hides nothing and only scrolls to the first match, taking the text as typed: " ice "
    // with its spaces matches no name, so the view stays put. An empty text with Enter matches the
    // first row, while blanks in the debounced search scroll nowhere.
    const struct {
        const char* text;
        bool enter;  // Enter in the box instead of the debounced search
        std::set<QString> visible;
        const char* scrolledTo;  // row brought below the box, or none: no scrolling
    } cases[] = {
        {"   ", false, all, nullptr},
        {"ice", false, {"Ice Nova", "Ice Spear"}, "Ice Nova"},
        {" ICE ", false, {"Ice Nova", "Ice Spear"}, "Ice Nova"},
        {" ice ", true, all, nullptr},
        {"spear", true, all, "Ice Spear"},
        {"zzz", false, {}, nullptr},
        {"", true, all, "Filler 0"},
    };
    for (const auto& c : cases) {
        Host host;
        TestPanel& panel = *host.panel;
        QScrollBar* bar = panel.Scroll()->verticalScrollBar();
        // Without enough range to scroll, the position checks below would say nothing.
        ASSERT_GT(bar->maximum(), 200);
        // The empty text leads to the first row, which is already in view at 0; starting from the
        // bottom makes the jump visible.
        const int start = c.text[0] == '\0' ? bar->maximum() : 0;
        bar->setValue(start);
        panel.Box()->setText(QString::fromLatin1(c.text));
        if (c.enter) {
            panel.Box()->setFocus();
            panel.PerformSearch(QString());  // the typed text filters nothing for the Enter cases
            // Undoes any scrolling by the call above, so the position measured later comes from
            // Enter alone.
            bar->setValue(start);
            Key(panel.Box(), Qt::Key_Return);
        } else {
            // The text change must only have started the timer; the wait then goes 100 ms past the
            // interval to let it fire.
            EXPECT_TRUE(panel.SearchPending());
            QTest::qWait(SkillsBase::SearchDebounceMs + 100);
            Host::Settle();
        }
        EXPECT_EQ(VisibleNames(panel), c.visible) << '"' << c.text << '"';
        if (c.scrolledTo) {
            // The row should land 8 pixels under the search box, which lies over the top of the
            // scrolled area.
            const int expected = panel.BoxContainer()->height() + 8;
            const int top = RowTopInView(panel, QString::fromLatin1(c.scrolledTo));
            // Rows near the top cannot scroll further than 0.
            EXPECT_TRUE(top == expected || (bar->value() == 0 && top < expected)) << c.text << " top " << top;
        } else {
            EXPECT_EQ(bar->value(), start) << '"' << c.text << '"';
        }
    }
}

TEST(SkillsBase, WithoutSearchBoxRowsScrollTo52) {
    test::Shell();
    Host host(false);
    // Row 30 is "Ice Spear". With no box to measure, the offset is the fixed 52.
    host.panel->BringIntoViewBelowOverlay(host.panel->GetAllSkillRows()[30].RowPanel);
    Host::Settle();
    EXPECT_EQ(RowTopInView(*host.panel, QStringLiteral("Ice Spear")), 52);
}

TEST(SkillsBase, SearchBoxKeys) {
    test::Shell();
    Host host;
    TestPanel& panel = *host.panel;
    // Sent to the window and not to the box: the panel answers keys pressed elsewhere in its
    // window.
    Key(&host.window, Qt::Key_Escape);
    EXPECT_TRUE(panel.BoxContainer()->isHidden());
    // Shift is held as well, so the shortcut must accept modifiers beyond Ctrl.
    Key(panel.Scroll(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(panel.BoxContainer()->isHidden());
    EXPECT_TRUE(panel.Box()->hasFocus());
    EXPECT_TRUE(panel.Box()->text().isEmpty());
    panel.Box()->setText(QStringLiteral("ab"));
    Key(panel.Box(), Qt::Key_Backspace);
    EXPECT_EQ(panel.Box()->text(), QStringLiteral("a"));
    // This press removes the last letter and must leave the box open; the next one finds the text
    // already empty and closes it.
    Key(panel.Box(), Qt::Key_Backspace);
    EXPECT_FALSE(panel.BoxContainer()->isHidden());
    Key(panel.Box(), Qt::Key_Backspace);
    EXPECT_TRUE(panel.BoxContainer()->isHidden());
}

TEST(SkillsBase, HidingTheBoxStopsAPendingSearch) {
    test::Shell();
    Host host;
    TestPanel& panel = *host.panel;
    panel.Box()->setText(QStringLiteral("zzz"));
    Key(panel.Box(), Qt::Key_Escape);
    // The later wait shows the same from outside: had the timer survived, "zzz" would have hidden
    // all 48 rows.
    EXPECT_FALSE(panel.SearchPending());
    QTest::qWait(SkillsBase::SearchDebounceMs + 100);
    EXPECT_EQ(VisibleNames(panel).size(), 48u);
}

TEST(SkillsBase, HiddenPanelLeavesItsWindowsKeysAlone) {
    test::Shell();
    Host host;
    TestPanel& panel = *host.panel;
    auto* other = new QLineEdit(&host.window);
    host.window.layout()->addWidget(other);
    // The box is closed while the panel still listens, so that a Ctrl+F wrongly handled later
    // would show by reopening it.
    Key(&host.window, Qt::Key_Escape);
    ASSERT_TRUE(panel.BoxContainer()->isHidden());
    panel.hide();
    other->setFocus();
    bool escapeSeen = false;
    // Watches the keys that reach the other field. Returning false passes them on, so the spy does
    // not change what it observes; the flag stays false if Escape is swallowed on its way there.
    struct Spy : QObject {
        bool* seen;
        explicit Spy(bool* s) : seen(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) *seen = true;
            return false;
        }
    } spy(&escapeSeen);
    other->installEventFilter(&spy);
    Key(other, Qt::Key_F, Qt::ControlModifier);
    Key(other, Qt::Key_Escape);
    EXPECT_TRUE(panel.BoxContainer()->isHidden());
    EXPECT_TRUE(escapeSeen);
}

// One point serves as both widget and global position, so the global one is not the viewport's
// real place on screen.
QContextMenuEvent Request(QContextMenuEvent::Reason reason, QPoint at) { return QContextMenuEvent(reason, at, at); }

TEST(SkillsBase, SetAllMenu) {
    test::Shell();
    Host host;
    TestPanel& panel = *host.panel;
    QWidget* viewport = panel.Scroll()->viewport();

    // A request from the keyboard opens no menu and stays unaccepted, in contrast to the mouse
    // request below.
    auto keyboard = Request(QContextMenuEvent::Keyboard, QPoint(20, 20));
    QApplication::sendEvent(viewport, &keyboard);
    EXPECT_EQ(panel.SkillsContextMenu(), nullptr);
    EXPECT_FALSE(keyboard.isAccepted());

    auto pointer = Request(QContextMenuEvent::Mouse, QPoint(20, 20));
    QApplication::sendEvent(viewport, &pointer);
    QFrame* menu = panel.SkillsContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(pointer.isAccepted());
    EXPECT_TRUE(menu->isVisible());
    EXPECT_GE(menu->width(), 160);
    auto buttons = menu->findChildren<QPushButton*>();
    // Must hold before the buttons are indexed; index 1 is then checked by its text before it is
    // clicked.
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Disable (all)"));
    EXPECT_EQ(buttons[1]->height(), 35);

    // A click runs its action and closes.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    Host::Settle();
    EXPECT_EQ(panel.SkillsContextMenu(), nullptr);
    // Each id plus "_d" names the row's disable button, s1_d to s48_d. The views are converted
    // with their length, since a string view promises no terminating zero.
    for (const auto& row : TestRows())
        EXPECT_TRUE(panel.Radio(QString::fromUtf8(row.Id.data(), qsizetype(row.Id.size())) + "_d")->isChecked());

    // "_n" selects a button named with an upper-case N as well.
    panel.Radio(QStringLiteral("s2_n"))->setObjectName(QStringLiteral("s2_N"));
    panel.SetAllSkillsState(QStringLiteral("_n"));
    EXPECT_TRUE(panel.Radio(QStringLiteral("s2_N"))->isChecked());
    // The click above had checked s2_d, so this also shows that selecting one button of a row
    // releases another.
    EXPECT_FALSE(panel.Radio(QStringLiteral("s2_d"))->isChecked());

    // A press elsewhere closes without an action; Escape closes too.
    QApplication::sendEvent(viewport, &pointer);
    ASSERT_NE(panel.SkillsContextMenu(), nullptr);
    QTest::mousePress(panel.Box(), Qt::LeftButton);
    Host::Settle();
    EXPECT_EQ(panel.SkillsContextMenu(), nullptr);
    // Still set from SetAllSkillsState above, so the press outside the menu ran none of its
    // actions.
    EXPECT_TRUE(panel.Radio(QStringLiteral("s1_n"))->isChecked());
    QApplication::sendEvent(viewport, &pointer);
    Key(&host.window, Qt::Key_Escape);
    EXPECT_EQ(panel.SkillsContextMenu(), nullptr);
    EXPECT_FALSE(panel.BoxContainer()->isHidden()) << "the first Escape only closes the menu";
}

TEST(SkillsBase, LanguageStepClampsAndPicksTheMenuTexts) {
    // Steps run from 0 to 4: -3 falls back to the first language and 9 to the last.
    const struct {
        int step;
        const char* disable;
    } cases[] = {{-3, "Disable (all)"}, {0, "Disable (all)"}, {1, "全部：禁用"}, {2, "전체: 비활성화"},
                 {3, "Tudo: Desativar"}, {4, "Всем: Отключить"}, {9, "Всем: Отключить"}};
    for (const auto& c : cases) {
        SkillsBase::SetSkillsLanguageStep(c.step);
        EXPECT_EQ(SkillsBase::GetSkillsTranslations().DisableAll, QString::fromUtf8(c.disable)) << c.step;
    }
    // The step is static and outlasts the test; other tests expect the English menu texts.
    SkillsBase::SetSkillsLanguageStep(0);
    EXPECT_EQ(SkillsBase::GetSkillsTranslations(), tw::SkillsTranslations::Default());
    EXPECT_EQ(tw::SkillsTranslations::Default().ToString(),
              "SkillsTranslations { SetAllNoAction = No action (all), DisableAll = Disable (all), ProtectAll = Protect (all) }");
}

TEST(SkillsBase, DetachingClosesTheMenuCancelsTheSearchAndKeysFollowThePanel) {
    test::Shell();
    Host first;
    TestPanel* panel = first.panel;
    // The search is started and the menu opened with no wait between, so both are still open when
    // the panel moves. The two ASSERTs confirm it, as otherwise the checks after the move would
    // prove nothing.
    panel->Box()->setText(QStringLiteral("zzz"));
    auto pointer = Request(QContextMenuEvent::Mouse, QPoint(20, 20));
    QApplication::sendEvent(panel->Scroll()->viewport(), &pointer);
    ASSERT_NE(panel->SkillsContextMenu(), nullptr);
    ASSERT_TRUE(panel->SearchPending());

    QWidget second;
    auto* layout = new QVBoxLayout(&second);
    // Adding the panel to this layout gives it a new parent, which takes it out of the first
    // window; no explicit detach call is made.
    layout->addWidget(panel);
    second.resize(700, 300);
    second.show();
    Host::Settle();
    EXPECT_EQ(panel->SkillsContextMenu(), nullptr);
    EXPECT_FALSE(panel->SearchPending());
    // Waits past the interval, so a timer that had survived the move would fire and hide the rows.
    QTest::qWait(SkillsBase::SearchDebounceMs + 100);
    EXPECT_EQ(VisibleNames(*panel).size(), 48u);

    Key(&second, Qt::Key_Escape);
    ASSERT_TRUE(panel->BoxContainer()->isHidden());
    // The old window must no longer drive the panel. The box closed by Escape is the witness: it
    // stays hidden here and opens when the same keys go to the new window.
    Key(&first.window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(panel->BoxContainer()->isHidden());
    Key(&second, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(panel->BoxContainer()->isHidden());
    // Once taken from the second window the panel has no parent to delete it, hence the explicit
    // delete. It also runs the destructor on a panel that is in no window.
    panel->setParent(nullptr);
    delete panel;
}

}  // namespace
