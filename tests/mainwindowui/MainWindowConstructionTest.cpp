#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/base/DataFolder.h"
#include "core/base/TwError.h"
#include "mainwindow/SavedOptions.h"
#include "mainwindow/SkillTable.h"
#include "mainwindow/ui/MainWindow.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

namespace fs = std::filesystem;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;

// The options file exists only for the test that writes it.
struct SavedOptionsFile {
    // The folder may not exist yet, so it is created first. The text holds one entry per line, and
    // binary mode writes the line ends exactly as given.
    explicit SavedOptionsFile(const std::string& text) {
        fs::create_directories(tw::SavedOptionsPath().parent_path());
        std::ofstream(tw::SavedOptionsPath(), std::ios::binary) << text;
    }
    // The destructor also runs when an ASSERT leaves the test early, so the file cannot leak into
    // the next test.
    ~SavedOptionsFile() { fs::remove(tw::SavedOptionsPath()); }
};

std::unique_ptr<MainWindow> Build(int language = 0, MainWindowServices services = MainWindowServices::StandIns()) {
    tw::test::Shell();
    return std::make_unique<MainWindow>(language, std::move(services));
}

TEST(MainWindowConstruction, FirstStartLeavesEverythingUntickedAndEnabled) {
    auto window = Build();
    // Asserted and not merely expected, because front() on an empty list would be undefined.
    ASSERT_EQ(window->OptionCheckBoxes().size(), 23u);
    EXPECT_EQ(window->OptionCheckBoxes().front().first, "SoftMicro");
    EXPECT_EQ(window->OptionCheckBoxes().front().second, window->s_micro);
    for (const auto& [id, box] : window->OptionCheckBoxes()) {
        EXPECT_FALSE(box->isChecked()) << id;
        EXPECT_TRUE(box->isEnabled()) << id;
    }
    EXPECT_EQ(window->zoom->value(), 0);
    for (const tw::SkillRow& skill : tw::SkillTable())
        EXPECT_TRUE(window->GetSkillButtons(skill.Id).NoActionButton->isChecked()) << skill.Id;
    // The colour editor works the other way round from the two config buttons: it is open while
    // its box is unticked, whereas they wait for a tick.
    EXPECT_TRUE(window->button_colormods_editor->isEnabled());
    EXPECT_FALSE(window->button_minimap_icons_config->isEnabled());
    EXPECT_FALSE(window->button_beasts_config->isEnabled());
}

TEST(MainWindowConstruction, SavedChoicesComeBackAndClicksRunTheRules) {
    const tw::SkillRow& skill = tw::SkillTable()[0];
    // A bare number is the zoom, and a skill's key with "_P" selects its Protect button. The file
    // is declared before the window, so it is removed after the window is destroyed.
    const SavedOptionsFile saved("FMOD\n3\n" + std::string(skill.Key) + "_P\nColorMods\nBeasts\n");
    auto window = Build();
    EXPECT_TRUE(window->fmod->isChecked());
    EXPECT_EQ(window->zoom->value(), 3);
    EXPECT_TRUE(window->GetSkillButtons(skill.Id).ProtectButton->isChecked());
    EXPECT_EQ(window->Model()->SkillStateOf(skill.Key), tw::SkillState::Protect);
    EXPECT_FALSE(window->button_colormods_editor->isEnabled()) << "disabled while the standard colours are ticked";
    EXPECT_TRUE(window->button_beasts_config->isEnabled());

    // The file had ticked this box, so a single click unticks it and opens the editor button
    // again.
    window->color_mods->click();
    EXPECT_FALSE(window->Model()->IsTicked("color_mods"));
    EXPECT_TRUE(window->button_colormods_editor->isEnabled());
    window->minimap_icons->click();
    EXPECT_TRUE(window->button_minimap_icons_config->isEnabled());

    // An exclusive rule run by a click moves the other box on screen too.
    window->black->click();
    ASSERT_TRUE(window->black->isChecked());
    // The list's ids are not the model's names: the box listed as "SoftMicro" has the object name
    // s_micro. The lookup therefore goes through objectName, and the id is just printed on
    // failure.
    for (const auto& [id, box] : window->OptionCheckBoxes())
        EXPECT_EQ(box->isChecked(), window->Model()->IsTicked(box->objectName().toStdString())) << id;

    // Changes made on the slider and the radio buttons must reach the model at once, without any
    // save.
    window->zoom->setValue(5);
    EXPECT_EQ(window->Model()->Zoom(), 5);
    window->GetSkillButtons(skill.Id).DisableButton->click();
    EXPECT_EQ(window->Model()->SkillStateOf(skill.Key), tw::SkillState::Disable);
}

TEST(MainWindowConstruction, LanguageStepIsLimitedToTheFiveLanguages) {
    struct Case {
        int given;
        int steps;
    };
    // Steps run from 0 to 4, and a value outside is moved to the nearer end: 7 becomes 4 and -2
    // becomes 0.
    for (const Case& c : {Case{7, 4}, Case{-2, 0}, Case{1, 1}, Case{4, 4}}) {
        auto window = Build(c.given);
        EXPECT_EQ(window->Steps(), c.steps) << c.given;
    }
    EXPECT_NE(Build(7)->loading_message->text(), Build(-2)->loading_message->text());
    EXPECT_EQ(Build(-2)->loading_message->text(), "Choose your game version from the left-side buttons");
}

// A PoE1 panel lacking one radio button of the first skill.
class PanelWithout final : public tw::ui::StandInToolWindowSet {
public:
    explicit PanelWithout(QString missing) : missing_(std::move(missing)) {}
    QWidget* CreateSkillsPoE1() override {
        QWidget* panel = tw::ui::StandInToolWindows()->CreateSkillsPoE1();
        delete panel->findChild<QRadioButton*>(missing_);
        return panel;
    }

private:
    QString missing_;
};

TEST(MainWindowConstruction, MissingSkillButtonEndsConstructionWithItsName) {
    // Each of the three buttons is removed in turn, so a lookup that checked just one of them
    // would not pass.
    for (const char* missing : {"s109_n", "s109_d", "s109_p"}) {
        auto services = MainWindowServices::StandIns();
        services.ToolWindows = std::make_shared<PanelWithout>(QString::fromLatin1(missing));
        try {
            Build(0, services);
            ADD_FAILURE() << "built without " << missing;
        } catch (const VuVereZaz::TwError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("RadioButton ") + missing + " not found");
        }
    }
}

}  // namespace
