// The PoE1 panel as the main window uses it: its named buttons, the initial
// states, one group's exclusivity, the searches and the pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <set>

#include "app/ui/PageRegistry.h"
#include "skills/EmbeddedAssets.h"
#include "skills/SkillRows.h"
#include "skills/ui/EmbeddedImage.h"
#include "skills/ui/SkillsPoE1.h"
#include "skills/ui/SkillsPoE2.h"
#include "skills/ui/SkillsWindow.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

namespace test = tw::test;
using tw::SkillsPoE1;

// The view carries no terminating zero that could be relied on, so its length goes along with the
// pointer.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Collects the label texts of the rows a search has left showing. isHidden() reads a row's own
// state, so the answer does not depend on the window being on screen, as isVisible() would. The
// set drops order and merges equal labels, which lets the result be compared with a plain list of
// names.
std::set<QString> Visible(const SkillsPoE1& panel) {
    std::set<QString> names;
    for (const auto& row : panel.GetAllSkillRows())
        if (!row.RowPanel->isHidden()) names.insert(row.NameText->text());
    return names;
}

TEST(SkillsPanel, NewPanelHasEveryGroupAtNoAction) {
    test::Shell();
    SkillsPoE1 panel;
    EXPECT_EQ(panel.ContainerNames(), (QStringList{"skills_stack_L1", "skills_stack_R1"}));
    const auto radios = panel.findChildren<QRadioButton*>();
    // Three buttons for each of the 136 rows: 136 * 3 = 408.
    EXPECT_EQ(radios.size(), 408);
    int checked = 0;
    for (const QRadioButton* radio : radios)
        if (radio->isChecked()) {
            ++checked;
            EXPECT_TRUE(radio->objectName().endsWith("_n")) << radio->objectName().toStdString();
        }
    // One checked button per row. Together with the "_n" check in the loop, this shows that no
    // group starts empty or on another choice.
    EXPECT_EQ(checked, 136);
    // 408 buttons and six frame controls, each found by name.
    std::set<QString> names;
    for (const auto& row : tw::PoE1SkillRows())
        for (const char* suffix : {"_n", "_d", "_p"}) {
            QRadioButton* radio = panel.RadioButton(Q(row.Id) + suffix);
            // The assertion stops the test on a null button, because the next line reads its name.
            ASSERT_NE(radio, nullptr) << row.Id << suffix;
            names.insert(radio->objectName());
        }
    for (const char* name : {"MainScroll", "ContentPanel", "skills_stack_L1", "skills_stack_R1", "SearchBoxContainer", "SearchBox"}) {
        ASSERT_NE(panel.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
        names.insert(QString::fromLatin1(name));
    }
    // 408 button names plus the six frame names. A name used twice would collapse in the set and
    // leave fewer than 414, so the size also proves that the names are distinct.
    EXPECT_EQ(names.size(), 414u);
    EXPECT_EQ(panel.RadioButton(QStringLiteral("s109_n"))->toolTip(), QStringLiteral("No Action"));
    EXPECT_EQ(panel.RadioButton(QStringLiteral("s109_d"))->toolTip(), QStringLiteral("Disable Skill"));
    EXPECT_EQ(panel.RadioButton(QStringLiteral("s109_p"))->toolTip(), QStringLiteral("Protect Skill"));
    EXPECT_EQ(panel.SearchBox->placeholderText(), QStringLiteral("search..."));
    // The panel has not been shown or laid out by an event loop here, so the width has to be in
    // place once construction ends.
    EXPECT_EQ(panel.ContentPanel->width(), 640);
}

TEST(SkillsPanel, CheckingOneButtonClearsOnlyItsGroup) {
    test::Shell();
    SkillsPoE1 panel;
    // Only "_d" is set. Clearing "s109_n" is left to the group's exclusivity, and no other row may
    // react.
    panel.RadioButton(QStringLiteral("s109_d"))->setChecked(true);
    for (const auto& row : tw::PoE1SkillRows()) {
        const bool changed = row.Id == "s109";
        // For "s109" the expected states are _n off and _d on; for the other 135 rows they are _n
        // on and _d off. "_p" stays off in both cases.
        EXPECT_EQ(panel.RadioButton(Q(row.Id) + "_n")->isChecked(), !changed) << row.Id;
        EXPECT_EQ(panel.RadioButton(Q(row.Id) + "_d")->isChecked(), changed) << row.Id;
        EXPECT_FALSE(panel.RadioButton(Q(row.Id) + "_p")->isChecked()) << row.Id;
    }
}

TEST(SkillsPanel, SearchesKeepTheNamedRowsAndScrollToTheFirst) {
    test::Shell();
    // The queries are lower case while the labels are capitalised, so matching has to ignore case.
    // "Firestorm" also shows that a match may begin inside a word.
    const struct {
        const char* query;
        std::set<QString> visible;
        const char* first;
    } cases[] = {
        {"ice", {"Herald of Ice", "Ice Crash", "Ice Nova", "Ice Trap", "Ice Shot", "Ice Spear"}, "Herald of Ice"},
        {"storm", {"Firestorm", "Storm Brand", "Storm Burst", "Storm Call", "Storm Rain"}, "Firestorm"},
    };
    for (const auto& c : cases) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Adding the panel to the layout makes the window its parent, so the panel is destroyed
        // with the window at the end of each pass and every query starts on a fresh panel.
        auto* panel = new SkillsPoE1;
        layout->addWidget(panel);
        window.resize(700, 400);
        window.show();
        QApplication::processEvents();
        // Starting from the bottom makes the position check below meaningful: from the top, the
        // first match could already be near the search box without any scrolling.
        panel->MainScroll->verticalScrollBar()->setValue(panel->MainScroll->verticalScrollBar()->maximum());
        panel->PerformSearch(QString::fromLatin1(c.query));
        // Layout work and scrolling can be queued as events, and handling one event may post
        // another, so several rounds run before positions are read.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_EQ(Visible(*panel), c.visible) << c.query;
        for (const auto& row : panel->GetAllSkillRows()) {
            if (row.NameText->text() == QString::fromLatin1(c.first)) {
                // The row's top is converted to viewport coordinates, where 0 is the upper edge of
                // the visible area. It may lie at most 8 pixels below the height of the search box
                // container.
                EXPECT_LE(row.RowPanel->mapTo(panel->MainScroll->viewport(), QPoint(0, 0)).y(),
                          panel->SearchBoxContainer->height() + 8)
                    << c.query;
            }
        }
    }
}

TEST(SkillsPanel, EveryPicturePathResolves) {
    test::Shell();
    int poe2 = 0;
    for (const auto& row : tw::PoE1SkillRows()) {
        const QString path = tw::SkillPicturePath(row, tw::SkillEdition::PoE1);
        // A path that is well formed but has no picture behind it gives a null image here.
        EXPECT_FALSE(tw::EmbeddedAssets::LoadImage(path).isNull()) << path.toStdString();
        if (path.startsWith("/Assets/PoE2/")) ++poe2;
    }
    // Exactly one PoE1 row borrows its picture from the PoE2 folder; the lookup that follows pins
    // down which one.
    EXPECT_EQ(poe2, 1);
    // The result is dereferenced directly, so a row with this name has to be in the table. Both
    // iterators must also come from the same container, which requires PoE1SkillRows() to hand out
    // one shared table.
    const auto& rare = *std::find_if(tw::PoE1SkillRows().begin(), tw::PoE1SkillRows().end(),
                                     [](const auto& row) { return row.Name == "Rare Monster Mods"; });
    EXPECT_EQ(tw::SkillPicturePath(rare, tw::SkillEdition::PoE1), QStringLiteral("/Assets/PoE2/raremods.png"));
    // Index 5 is the sixth row, so this check depends on the order of the table as well as on the
    // path.
    const auto& gloves = tw::PoE1SkillRows()[5];
    EXPECT_EQ(tw::SkillPicturePath(gloves, tw::SkillEdition::PoE1), QStringLiteral("/Assets/PoE1/asenathsgloves.png"));
    SkillsPoE1 panel;
    for (const auto& row : panel.GetAllSkillRows()) {
        if (row.NameText->text() == "Rare Monster Mods") {
            // Checks the source the built panel really uses, not just the computed path. findChild
            // returns the first QLabel it meets, so the picture has to be found ahead of any other
            // label in the row.
            EXPECT_EQ(tw::EmbeddedImage::GetSource(row.RowPanel->findChild<QLabel*>()), QStringLiteral("/Assets/PoE2/raremods.png"));
        }
    }
}

TEST(SkillsPanel, PageAddressesBuildThePanelsAndTheWindow) {
    test::Shell();
    // The pages are registered before the first Load, which finds them by address.
    tw::RegisterSkillsPoE1Page();
    tw::RegisterSkillsPoE2Page();
    tw::RegisterSkillsWindowPage();
    // The scheme, host and file names differ in letter case between the entries, so the lookup has
    // to ignore case. The window's address also has no "Skills" folder, unlike those of the two
    // panels.
    const struct {
        const char* address;
        const char* className;
    } cases[] = {
        {"AVARES://Tarnwick1/Skills/SkillsPoE1.axaml", "tw::SkillsPoE1"},
        {"avares://tarnwick1/skills/skillspoe2.axaml", "tw::SkillsPoE2"},
        {"avares://Tarnwick1/SkillsWindow.axaml", "tw::SkillsWindow"},
    };
    for (const auto& c : cases) {
        // The caller owns the loaded page; the unique_ptr deletes it before the next address is
        // tried.
        std::unique_ptr<QObject> page(tw::PageRegistry::Load(QString::fromLatin1(c.address)));
        ASSERT_NE(page, nullptr) << c.address;
        // The meta-object reports the most derived class that declares Q_OBJECT, including its
        // namespace, so a page of the wrong type fails here even if it shares a base class.
        EXPECT_STREQ(page->metaObject()->className(), c.className);
    }
}

}  // namespace
