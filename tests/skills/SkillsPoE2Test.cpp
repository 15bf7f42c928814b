// The PoE2 panel: its named controls, frame widths and divider colour, the
// initial states, shared pictures, label spacings, the search and a missing
// picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <set>

#include "app/ui/ColorConvert.h"
#include "core/base/TwError.h"
#include "skills/EmbeddedAssets.h"
#include "skills/SkillRows.h"
#include "skills/ui/EmbeddedImage.h"
#include "skills/ui/SkillsPoE2.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwThemeManager.h"

namespace {

namespace test = tw::test;
using tw::SkillsPoE2;

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Returns the first row with that label, as a reference into the caller's vector, so the vector
// has to outlive the result.
const tw::SkillsBase::SkillRow& RowNamed(const std::vector<tw::SkillsBase::SkillRow>& rows, const char* name) {
    for (const auto& row : rows)
        if (row.NameText->text() == QString::fromLatin1(name)) return row;
    // There is no row to refer to in this case; the exception ends the test and carries the name
    // that was looked for.
    throw std::runtime_error(name);
}

TEST(SkillsPoE2, NamedControlsAndFrame) {
    test::Shell();
    SkillsPoE2 panel;
    EXPECT_EQ(panel.ContainerNames(), (QStringList{"skills_stack_L2", "skills_stack_R2"}));
    int named = 0;
    const struct {
        const char* name;
        const char* type;
    } frame[] = {{"MainScroll", "QScrollArea"},       {"ContentPanel", "QWidget"},       {"skills_stack_L2", "QWidget"},
                 {"HollowFocusRow", "QWidget"},       {"HollowFocusButtons", "QWidget"}, {"skills_stack_R2", "QWidget"},
                 {"SearchBoxContainer", "QFrame"},    {"SearchBox", "QLineEdit"}};
    for (const auto& c : frame) {
        auto* widget = panel.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        // The class name has to match exactly: a subclass with its own meta-object would report a
        // different name even though it is also a QWidget.
        EXPECT_STREQ(widget->metaObject()->className(), c.type) << c.name;
        ++named;
    }
    EXPECT_EQ(panel.findChildren<QRadioButton*>().size(), 417);
    for (const auto& row : tw::PoE2SkillRows())
        for (const char* suffix : {"_n", "_d", "_p"}) {
            ASSERT_NE(panel.RadioButton(Q(row.Id) + suffix), nullptr) << row.Id << suffix;
            ++named;
        }
    // Eight frame controls plus 139 rows with three buttons each: 8 + 417 = 425.
    EXPECT_EQ(named, 425);
    EXPECT_FALSE(panel.SearchBoxContainer->isHidden());
    EXPECT_TRUE(panel.SearchBox->text().isEmpty());
    EXPECT_EQ(panel.SearchBox->placeholderText(), QStringLiteral("search..."));
    // One width is narrower than the content and one is wider, so the fixed 640 is tested against
    // both squeezing and stretching.
    for (int width : {400, 1200}) {
        panel.resize(width, 600);
        panel.show();
        QApplication::processEvents();
        EXPECT_EQ(panel.ContentPanel->width(), 640) << width;
    }
}

TEST(SkillsPoE2, DividerIsThreeWideInTheBorderColourAndFollowsTheTheme) {
    test::Shell();
    // Each theme serves once as the one the panel is built under and once as the one it is
    // switched to while open.
    for (const char* theme : {"TarnwickDark", "AtomOneLight"}) {
        tw::TwThemeManager::ApplyTheme(test::Shell(), theme, false);
        SkillsPoE2 panel;
        panel.resize(660, 400);
        panel.show();
        QApplication::processEvents();
        // QLabel derives from QFrame, so this search could also return a label; it relies on the
        // divider being the first frame found.
        auto* divider = panel.ContentPanel->findChild<QFrame*>();
        ASSERT_NE(divider, nullptr);
        EXPECT_EQ(divider->width(), 3);
        const QColor border = tw::ToQColor(*test::Shell().Color(tw::ResourceKeys::Border));
        // The divider's geometry is relative to its parent, which matches the rendered picture
        // only while the divider sits directly in ContentPanel. With a width of 3 the centre is
        // the middle column, one pixel away from either edge.
        const QColor drawn = test::Render(*panel.ContentPanel).pixelColor(divider->geometry().center());
        EXPECT_EQ(test::Argb(drawn), test::Argb(border)) << theme;
        // The open panel follows a later theme change too.
        tw::TwThemeManager::ApplyTheme(test::Shell(), std::string(theme) == "TarnwickDark" ? "AtomOneLight" : "TarnwickDark", false);
        // The border colour is read again because the switch has replaced the theme's value; the
        // earlier one would describe the old theme.
        const QColor next = tw::ToQColor(*test::Shell().Color(tw::ResourceKeys::Border));
        EXPECT_EQ(test::Argb(test::Render(*panel.ContentPanel).pixelColor(divider->geometry().center())), test::Argb(next));
    }
    // The theme is set on the application shell and outlives this panel, so the test ends on a
    // fixed theme whatever the order of the loop.
    tw::TwThemeManager::ApplyTheme(test::Shell(), "TarnwickDark", false);
}

TEST(SkillsPoE2, StatesGroupsAndExclusivity) {
    test::Shell();
    SkillsPoE2 panel;
    // Both sets hold views, not copies, so the text in the row tables has to outlive them.
    std::set<std::string_view> ids;
    std::set<std::string_view> poe1;
    for (const auto& row : tw::PoE1SkillRows()) poe1.insert(row.Id);
    for (const auto& row : tw::PoE2SkillRows()) {
        // insert() reports false in its second member when the id is already there, so a duplicate
        // is caught at the row that repeats it.
        EXPECT_TRUE(ids.insert(row.Id).second) << row.Id;
        // The two editions may not share an id, since the button names are built from it.
        EXPECT_FALSE(poe1.count(row.Id)) << row.Id;
        EXPECT_TRUE(panel.RadioButton(Q(row.Id) + "_n")->isChecked());
        EXPECT_FALSE(panel.RadioButton(Q(row.Id) + "_d")->isChecked());
        EXPECT_FALSE(panel.RadioButton(Q(row.Id) + "_p")->isChecked());
    }
    EXPECT_EQ(ids.size(), 139u);
    panel.RadioButton(QStringLiteral("s233_d"))->setChecked(true);
    for (const auto& row : tw::PoE2SkillRows()) {
        const bool changed = row.Id == "s233";
        EXPECT_EQ(panel.RadioButton(Q(row.Id) + "_n")->isChecked(), !changed) << row.Id;
        EXPECT_EQ(panel.RadioButton(Q(row.Id) + "_d")->isChecked(), changed) << row.Id;
    }
}

TEST(SkillsPoE2, PicturesSpacingsAndSearch) {
    test::Shell();
    SkillsPoE2 panel;
    // The rows hold pointers to the panel's widgets, so hiding done by the later searches shows
    // through this list.
    const auto rows = panel.GetAllSkillRows();
    ASSERT_EQ(rows.size(), 139u);
    // Takes row numbers counted from 1: source(37) reads rows[36].
    auto source = [&](std::size_t row) { return tw::EmbeddedImage::GetSource(rows[row - 1].RowPanel->findChild<QLabel*>()); };
    EXPECT_EQ(source(37), source(82));
    EXPECT_EQ(source(37), QStringLiteral("/Assets/PoE2/firestorm.png"));
    EXPECT_EQ(source(67), source(69));
    EXPECT_EQ(source(21), QStringLiteral("/Assets/PoE2/discipleofvarashta.png"));
    EXPECT_EQ(source(123), QStringLiteral("/Assets/PoE2/UniqueIcons/TheTaming.png"));
    for (std::size_t webp : {5u, 100u}) {
        EXPECT_TRUE(source(webp).endsWith(".webp"));
        // A matching path alone does not prove that the format could be decoded; a null pixmap
        // would reveal that.
        EXPECT_FALSE(rows[webp - 1].RowPanel->findChild<QLabel*>()->pixmap().isNull()) << webp;
    }
    std::set<QString> paths;
    for (std::size_t i = 1; i <= rows.size(); ++i) paths.insert(source(i));
    // 139 rows, less one for the picture shared by rows 37 and 82 and one for the picture shared
    // by rows 67 and 69, gives 137 different paths.
    EXPECT_EQ(paths.size(), 137u);
    // The gap is set per row and not for the whole panel: these two rows differ, with 8 against 5.
    EXPECT_EQ(RowNamed(rows, "Frozen Locus").RowPanel->layout()->spacing(), 8);
    EXPECT_EQ(RowNamed(rows, "Frost Wall").RowPanel->layout()->spacing(), 5);

    panel.PerformSearch(QStringLiteral("hOLLOW"));
    std::vector<int> shown;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].RowPanel->isHidden()) shown.push_back(int(i) + 1);
    // The mixed-case query finds rows 64 and 65, counted from 1 as above, so the first of them is
    // rows[63] in the checks that follow.
    EXPECT_EQ(shown, (std::vector<int>{64, 65}));
    EXPECT_EQ(rows[63].RowPanel->objectName(), QStringLiteral("HollowFocusRow"));
    EXPECT_EQ(rows[63].RadioPanel->objectName(), QStringLiteral("HollowFocusButtons"));
    panel.PerformSearch(QStringLiteral("arc"));
    EXPECT_TRUE(rows[63].RowPanel->isHidden());
    // Asked separately from the row because isHidden() reports a widget's own state; a hidden
    // parent alone would not make the button panel answer true.
    EXPECT_TRUE(rows[63].RadioPanel->isHidden());
}

TEST(SkillsPoE2, MissingPictureFailsConstruction) {
    test::Shell();
    // The root is one setting for the whole process, so the old value is kept to be put back at
    // the end.
    const QString previous = tw::EmbeddedAssets::ResourceRoot();
    tw::EmbeddedAssets::SetResourceRoot(QStringLiteral(":/skilltest"));
    try {
        SkillsPoE2 panel;
        // Reached only if the constructor did not throw; without this line the test would pass in
        // that case.
        ADD_FAILURE() << "built without its pictures";
    } catch (const VuVereZaz::TwError& error) {
        EXPECT_EQ(error.Kind(), VuVereZaz::ErrorKind::FileNotFound);
        // The message names the asset path without the replaced root, and the path is that of the
        // picture on which construction stopped.
        EXPECT_STREQ(error.what(), "Embedded image resource was not found: /Assets/PoE2/acceleratedgrowth.png");
    }
    // Left on the test root, later panels in the same process would fail to find their pictures as
    // well.
    tw::EmbeddedAssets::SetResourceRoot(previous);
}

}  // namespace
