/*
 * Pins down the look and first state of the main window as built by the constructor that takes
 * just the services: control names, visibility, sizes, texts, theme colours and the restore
 * preference. Build makes a fresh window for each test, while the shell and its theme are shared,
 * so the tests that change the theme finish on TarnwickDark. Sizes and positions can be read only
 * after the window has been shown and events have run. The preference test works on the file the
 * window itself uses and removes it at the end.
 */
#include "mainwindow/ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/ui/App.h"
#include "app/ui/ColorConvert.h"
#include "mainwindow/SkillTable.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwThemeManager.h"

namespace {

namespace fs = std::filesystem;
using tw::TwThemeKind;
using tw::TwThemeManager;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;

std::unique_ptr<MainWindow> Build() {
    tw::test::Shell();
    return std::make_unique<MainWindow>(MainWindowServices::StandIns());
}

// A file that cannot be opened reads as an empty string, so a missing preference file fails the
// comparison instead of throwing.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks up the parents starting with the object itself, so the panel counts as being inside
// itself.
bool Inside(const QObject* object, const QWidget* panel) {
    for (const QObject* at = object; at; at = at->parent())
        if (at == panel) return true;
    return false;
}

TEST(MainWindowLayout, EveryNamedControlOnceAndBoundToItsMember) {
    auto window = Build();
    EXPECT_EQ(window->objectName(), "MainWindow");
    // The list's length is fixed here, so adding or removing a named control means changing this
    // number too.
    ASSERT_EQ(MainWindow::NamedControls().size(), 74u);
    for (const QString& name : MainWindow::NamedControls()) {
        int found = 0;
        // Controls inside the two skill panels are left out, so a name repeated there does not
        // count twice. The walk starts at the parent because a panel would otherwise count as
        // inside itself and could not be found under its own name.
        for (QWidget* child : window->findChildren<QWidget*>(name))
            if (!Inside(child->parent(), window->skills_poe1) && !Inside(child->parent(), window->skills_poe2)) ++found;
        EXPECT_EQ(found, 1) << name.toStdString();
    }
    // Members point at the controls of their names.
    for (QWidget* member : std::initializer_list<QWidget*>{
             window->MainGrid, window->ThemeSelector, window->skills_poe1, window->connection_latency_text,
             window->zoom, window->beasts_row, window->button_apply, window->workingText, window->button_active})
        ASSERT_NE(member, nullptr);
    // A non-null member could still point at the wrong control, so a few are compared by name as
    // well.
    EXPECT_EQ(window->button_apply->objectName(), "button_apply");
    EXPECT_EQ(window->ThemeSelector->objectName(), "ThemeSelector");
    EXPECT_EQ(window->workingText->objectName(), "workingText");
    EXPECT_EQ(window->skills_poe1->objectName(), "skills_poe1");
}

TEST(MainWindowLayout, StateAsBuiltAndAfterTheParameterlessConstructor) {
    auto window = Build();
    // Shown after the constructor's notice step; the rest as the page builds them.
    for (QWidget* shown : std::initializer_list<QWidget*>{window->loading_stack, window->loading_message,
                                                          window->play_safe_message, window->stream_warning_message,
                                                          window->warning_message, window->thanks,
                                                          window->connection_test_panel})
        EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();
    // isHidden() is used because the window has not been shown: isVisible() would be false for all
    // its children, while this tells which ones were hidden on purpose.
    for (QWidget* hidden : std::initializer_list<QWidget*>{window->skills_poe1, window->skills_poe2,
                                                           window->TestPlatformBottom, window->safety_info_panel,
                                                           window->options_grid, window->enjoy_message})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    for (QWidget* off : std::initializer_list<QWidget*>{
             window->button_skills, window->button_editor, window->button_restore, window->button_gamefix,
             window->button_active, window->beasts, window->micro, window->high_performance, window->players,
             window->monsters, window->terrain, window->mats, window->black, window->button_beasts_config})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    // These are the states before any option rule has run. The minimap config button is enabled
    // here, for instance, while the constructor that takes a language leaves it disabled on a
    // first start.
    for (QWidget* on : std::initializer_list<QWidget*>{window->fmod, window->things, window->minimap_icons,
                                                       window->color_mods, window->performance,
                                                       window->button_minimap_icons_config,
                                                       window->button_colormods_editor, window->Official})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    EXPECT_EQ(window->warning_message->text(), "Share Tarnwick with your trusted friends!");
    EXPECT_EQ(window->windowTitle(), "Tarnwick 1");
    EXPECT_EQ(window->button_apply->text(), "Apply Official");
    // The latency shows a long dash until there is a figure; giving it as a code point keeps the
    // test independent of the source file's encoding.
    EXPECT_EQ(window->connection_latency_text->text(), QString(QChar(0x2014)));
    EXPECT_EQ(window->zoom->value(), 0);
    EXPECT_FALSE(window->check_restore_before_apply->isChecked());
    EXPECT_TRUE(window->workingText->isReadOnly());
    // The list counts from 0 and the names from 1, so index 5 holds the entry ending in X6.
    EXPECT_EQ(window->Zooms()[5], "ZoomCameraX6");
    EXPECT_TRUE(window->IgnoreList().empty());
    EXPECT_EQ(window->ClientVersion(), "v2.50");
    // The PoE1 panel holds every skill's three buttons, "No Action" selected.
    for (const tw::SkillRow& skill : tw::SkillTable()) {
        const QString id = QString::fromUtf8(skill.Id.data(), qsizetype(skill.Id.size()));
        // The button names are the skill's id plus a suffix, "_n" for no action and "_p" for
        // protect. The assert has to come before the pointer is used.
        auto* none = window->skills_poe1->findChild<QRadioButton*>(id + "_n");
        ASSERT_NE(none, nullptr) << skill.Id;
        EXPECT_TRUE(none->isChecked());
        ASSERT_NE(window->skills_poe1->findChild<QRadioButton*>(id + "_p"), nullptr) << skill.Id;
    }
}

TEST(MainWindowLayout, FixedFramelessWindowWithItsThreeRows) {
    auto window = Build();
    // With size, minimum and maximum all equal, the window cannot be resized.
    EXPECT_EQ(window->size(), QSize(700, 438));
    EXPECT_EQ(window->minimumSize(), QSize(700, 438));
    EXPECT_EQ(window->maximumSize(), QSize(700, 438));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // The layouts place their children when the window is shown and its events run; before that,
    // the geometry below would not be final.
    window->show();
    QApplication::processEvents();
    // One pixel stays free on each side: 700 - 2 = 698 wide and 438 - 2 = 436 high.
    EXPECT_EQ(window->MainGrid->geometry(), QRect(1, 1, 698, 436));
    // The three rows fill the grid exactly, 35 + 367 + 34 = 436, so a change to one height has to
    // be balanced in another.
    EXPECT_EQ(window->TopBar->height(), 35);
    EXPECT_EQ(window->ContentGrid->height(), 367);
    EXPECT_EQ(window->footer->height(), 34);
    EXPECT_EQ(window->ContentGrid->y(), 35);
    EXPECT_EQ(window->sp_progressBar->height(), 25);
    EXPECT_EQ(window->button_apply->size(), QSize(160, 30));
    EXPECT_EQ(window->button_minimap_icons_config->size(), QSize(24, 18));
    EXPECT_EQ(window->Official->size(), QSize(50, 40));
    window->close();
}

TEST(MainWindowLayout, OptionTextsAndToolTipsAsWritten) {
    auto window = Build();
    struct Case {
        QCheckBox* box;
        const char* text;
        const char* tip;
    };
    // Texts and tips are compared character by character, so the backticks, bars and colons are
    // part of what is checked. The restore box has an empty text and is explained by its tip
    // alone.
    for (const Case& c : {
             Case{window->fmod, "- disable sounds", "disable annoying sounds"},
             Case{window->s_micro, "- soft remove `mtx", "partially remove micro `mtx effects and pets."},
             Case{window->shadows, "- | improved shadows or :", "stable fps with shadows and original colors."},
             Case{window->dark, "- | remove darkness or :",
                  "remove all darkness/fog/shadows, from everywhere... like daylight."},
             Case{window->lights, "- | better lights", "new better lights, with shadows / no fog."},
             Case{window->minimap_icons, "- minimap icons", "show monster icons on the minimap. (BETA)"},
             Case{window->micro, "- full remove `mtx", "full remove microtranstactions effects."},
             Case{window->high_performance, "- high performance", "removes all particles, effects, sounds, skins... etc"},
             Case{window->black, "- black screen", "zero textures, black screen - only 2D menu visible, and names."},
             Case{window->check_default, "- optimal settings", "stable preset options."},
             Case{window->check_restore_before_apply, "",
                  "Automatically restore original game files before Apply. Uncheck if you intentionally keep manual "
                  "edits or use other tools."},
         }) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.box->toolTip(), QString::fromUtf8(c.tip));
        EXPECT_FALSE(c.box->isChecked());
    }
    EXPECT_EQ(window->button_colormods_editor->toolTip(), "open color mods editor");
    EXPECT_EQ(window->button_beasts_config->text(), "...");
    EXPECT_EQ(window->zoom->minimum(), 0);
    // The slider has seven positions, from 0 to 6, and starts at 0 in a new window.
    EXPECT_EQ(window->zoom->maximum(), 6);
}

TEST(MainWindowLayout, TitleFollowsAndThemeChangeRecolours) {
    auto window = Build();
    // The title label is found by its text, so this search has to run before the title is changed;
    // the pointer is then kept to watch the same label.
    auto* title = [&]() -> QLabel* {
        for (auto* label : window->TopBar->findChildren<QLabel*>())
            if (label->text() == "Tarnwick 1") return label;
        return nullptr;
    }();
    ASSERT_NE(title, nullptr);
    // No events are pumped before the check, so the label must follow the title at once.
    window->setWindowTitle("Tarnwick 1 (test)");
    EXPECT_EQ(title->text(), "Tarnwick 1 (test)");

    auto& shell = tw::test::Shell();
    // The existing window has to recolour itself without being rebuilt. The last theme in the list
    // is the one the shared shell keeps for the tests that follow.
    for (TwThemeKind kind : {TwThemeKind::AtomOneLight, TwThemeKind::Nord, TwThemeKind::TarnwickDark}) {
        TwThemeManager::ApplyTheme(shell, kind, false);
        const auto& palette = TwThemeManager::GetPalette(kind);
        // The style sheets hold more than one setting, so they are searched for the palette's
        // colour in the form ToStyleColor gives it.
        EXPECT_TRUE(window->loading_message->styleSheet().contains(tw::ToStyleColor(palette.Text)))
            << window->loading_message->styleSheet().toStdString();
        EXPECT_TRUE(window->ContentGrid->styleSheet().contains(tw::ToStyleColor(palette.ControlBackground)));
    }
}

TEST(MainWindowLayout, ManyWindowsBuiltAndDestroyedThenThemeChange) {
    // Each window is destroyed as soon as it is built. If one stayed registered for theme changes,
    // the calls below would reach a dead object.
    for (int i = 0; i < 10; ++i) Build().reset();
    TwThemeManager::ApplyTheme(tw::test::Shell(), TwThemeKind::AtomOneLight, false);
    TwThemeManager::ApplyTheme(tw::test::Shell(), TwThemeKind::TarnwickDark, false);
    // There is no value to compare: the test passes by getting this far without a crash.
    SUCCEED();
}

TEST(MainWindowLayout, ParameterlessConstructorReadsNoPreferenceAndClosingSaves) {
    tw::test::Shell();
    const fs::path file = MainWindow::RestoreBeforeApplyPreferencePath();
    fs::create_directories(file.parent_path());
    // The spaces and capitals make a rewrite visible, because the window itself writes plain
    // "true" or "false".
    std::ofstream(file, std::ios::binary) << " TRUE ";
    auto window = Build();
    EXPECT_FALSE(window->check_restore_before_apply->isChecked());
    // Building the window must neither apply the preference nor touch its file.
    EXPECT_EQ(Read(file), " TRUE ");

    // Reading ignores the case and the surrounding spaces, so " TRUE " ticks the box, and the tick
    // made by loading must not trigger a save.
    window->LoadRestoreBeforeApplyPreference();
    EXPECT_TRUE(window->check_restore_before_apply->isChecked());
    EXPECT_EQ(Read(file), " TRUE ") << "loading rewrote the file";

    // A change of the box is saved at once, without waiting for the window to close.
    window->check_restore_before_apply->setChecked(false);
    EXPECT_EQ(Read(file), "false");
    window->check_restore_before_apply->setChecked(true);
    EXPECT_EQ(Read(file), "true");
    // With the file gone, the "true" found after closing must have been written by the close
    // itself.
    fs::remove(file);
    window->show();
    window->close();
    EXPECT_EQ(Read(file), "true") << "closing writes it again";
    // Removed again so that later tests start without a stored preference.
    fs::remove(file);
}

}  // namespace
