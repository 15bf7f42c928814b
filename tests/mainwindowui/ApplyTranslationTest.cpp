/*
 * Builds a tree of plain widgets carrying the object names that the translation table uses, runs
 * apply_translation over it, and reads back texts and tool tips. The tree starts with recognisable
 * placeholder captions, so an untouched control can be told from a translated one. The tests cover
 * a full language, a step beyond the languages, and a switch from one language back to English.
 * Expected values come mostly from the product's own table, with a few literals that do not depend
 * on it.
 */
#include "mainwindow/MainWindowTexts.h"
#include "mainwindow/SkillTable.h"
#include "mainwindow/ui/ApplyTranslation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using tw::MainWindowTexts;
using tw::TextProperty;

// A string_view need not end in a null byte, so the length is passed along.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Qt needs an application object before any widget, and allows one per process. It keeps
// references to argc and argv, hence the statics.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_mainwindowui";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Every control the table names (text blocks as labels, the rest as buttons or
// check boxes), the import button, the restore box, and two skills' radio
// buttons inside the skills panel.
struct WindowTree {
    QApplication& app = App();  // before any widget
    // Parent of all the widgets below, directly or through the skills panel; destroying it deletes
    // them.
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    QWidget* skillsPanel = nullptr;
    std::vector<std::string_view> skills = {"s109", "s266"};

    WindowTree() {
        // A control can have a text row and a tool tip row. The first row met creates the widget
        // and a later one is skipped, so a name stays unique for findChild.
        std::set<std::string_view> made;
        for (const auto& row : MainWindowTexts::Translations().Rows()) {
            const std::string_view control = row.Id.Control;
            // These names stand for a button of every skill, not for one control. Their widgets
            // are the radio buttons made at the end.
            if (control == "NoActionButton" || control == "DisableButton" || control == "ProtectButton") continue;
            if (!made.insert(control).second) continue;
            QWidget* widget = nullptr;
            if (row.Id.Property == TextProperty::Text)
                widget = new QLabel("layout text", root.get());
            else if (control.starts_with("button_") || control == "Official" || control == "Hotcool" ||
                     control == "Tencent")
                widget = new QPushButton("layout text", root.get());
            else
                widget = new QCheckBox("layout text", root.get());
            widget->setObjectName(Q(control));
        }
        new QPushButton("import", root.get());
        // Children are listed in the order they were added, so the button just created is the
        // last.
        root->findChildren<QPushButton*>().back()->setObjectName("ImportThemeButton");
        // Starts with a caption so that the tests can see it being emptied.
        auto* restore = new QCheckBox("layout caption", root.get());
        restore->setObjectName("check_restore_before_apply");
        skillsPanel = new QWidget(root.get());
        skillsPanel->setObjectName("skills_poe1");
        // Names are the skill id plus the button's suffix, such as "s109_n" or "s266_p".
        for (std::string_view id : skills)
            for (const auto& button : tw::kSkillButtonTexts)
                (new QRadioButton(skillsPanel))->setObjectName(Q(std::string(id) + std::string(button.NameSuffix)));
    }

    // Throws with the name when a control is missing, instead of returning a null that would crash
    // in the caller.
    QWidget& Named(std::string_view name) const {
        QWidget* widget = root->findChild<QWidget*>(Q(name));
        if (!widget) throw std::runtime_error("missing " + std::string(name));
        return *widget;
    }
    // Reads the text as a Qt property, so labels, buttons and check boxes need no separate casts.
    QString TextOf(std::string_view name) const { return Named(name).property("text").toString(); }
};

TEST(ApplyTranslation, KoreanSetsEveryTextAndToolTip) {
    WindowTree tree;
    // Starts at -1, a step no test passes, so a callback that never ran is noticed.
    int skillsStep = -1;
    tw::apply_translation(*tree.root, 2, [&](int steps) { skillsStep = steps; });

    EXPECT_EQ(skillsStep, 2);
    for (const auto& row : MainWindowTexts::Translations().Rows()) {
        const std::string_view control = row.Id.Control;
        const QString expected = Q(row.Text.In(2));
        bool isSkillButton = false;
        for (const auto& button : tw::kSkillButtonTexts) {
            // A row for a skill button is checked on the matching button of both skills, then left
            // out of the single-control checks below.
            if (button.Control != control) continue;
            isSkillButton = true;
            for (std::string_view id : tree.skills)
                EXPECT_EQ(tree.Named(std::string(id) + std::string(button.NameSuffix)).toolTip(), expected);
        }
        if (isSkillButton) continue;
        if (row.Id.Property == TextProperty::ToolTip)
            EXPECT_EQ(tree.Named(control).toolTip(), expected) << control;
        else
            EXPECT_EQ(tree.TextOf(control), expected) << control;
    }
    EXPECT_EQ(tree.Named("ImportThemeButton").toolTip(), Q(MainWindowTexts::ImportThemeToolTip(2)));
    // The restore box ends up with no caption; its translated wording goes into the tool tip.
    EXPECT_EQ(tree.TextOf("check_restore_before_apply"), QString());
    EXPECT_EQ(tree.Named("check_restore_before_apply").toolTip(), Q(MainWindowTexts::RestoreBeforeApplyToolTip(2)));
    // A literal, because the loop above takes its expectations from the same table that the code
    // reads and would not notice a wrong column.
    EXPECT_EQ(tree.TextOf("button_apply"), QString::fromUtf8("적용"));
}

// With step 5 the callback still gets the raw number, and the import and restore tool tips fall
// back to entry 0. The remaining controls checked here keep their layout text or stay without a
// tool tip.
TEST(ApplyTranslation, StepOutsideTheLanguagesSetsOnlyTheFirstSteps) {
    WindowTree tree;
    int skillsStep = -1;
    tw::apply_translation(*tree.root, 5, [&](int steps) { skillsStep = steps; });

    EXPECT_EQ(skillsStep, 5);  // the skills panels clamp it themselves
    EXPECT_EQ(tree.Named("ImportThemeButton").toolTip(), Q(MainWindowTexts::ImportThemeToolTip(0)));
    EXPECT_EQ(tree.TextOf("check_restore_before_apply"), QString());
    EXPECT_EQ(tree.Named("check_restore_before_apply").toolTip(), Q(MainWindowTexts::RestoreBeforeApplyToolTip(0)));
    EXPECT_EQ(tree.TextOf("button_apply"), "layout text");
    EXPECT_EQ(tree.TextOf("loading_message"), "layout text");
    EXPECT_EQ(tree.Named("fmod").toolTip(), QString());
    EXPECT_EQ(tree.Named("s109_n").toolTip(), QString());
}

// The second call must overwrite the Russian texts with the table's English ones; the "layout
// text" captions do not come back. The empty callback shows that a caller may leave it out.
TEST(ApplyTranslation, SwitchingBackRewritesEnglish) {
    WindowTree tree;
    tw::apply_translation(*tree.root, 4, {});
    EXPECT_EQ(tree.TextOf("button_apply"), QString::fromUtf8("Применить"));
    tw::apply_translation(*tree.root, 0, {});
    EXPECT_EQ(tree.TextOf("button_apply"), "Apply");
    EXPECT_EQ(tree.TextOf("color_mods"), "- standard colors");
    EXPECT_EQ(tree.Named("s266_p").toolTip(), "Protect Skill");
}

}  // namespace
