// The theme selector and the theme radio buttons over the shell's real
// application styles, offscreen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>
#include <QWidget>

#include <filesystem>
#include <memory>

#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwThemeFile.h"
#include "themes/TwThemeManager.h"
#include "themes/ui/ThemeSelector.h"

namespace tw {
namespace {

using twtest::ScopedEnv;

namespace fs = std::filesystem;
using M = TwThemeManager;

// The theme manager's state is shared by all tests in the process, so each test starts from a
// temporary configuration folder with the dark theme applied, and applies that theme again at the
// end.
class ThemeSelector : public testing::Test {
protected:
    void SetUp() override {
        test::Shell();
        env_.Set("XDG_CONFIG_HOME", config_.Path().string());
        // The themes are read again only after the variable is set, so the list comes from the
        // temporary folder and not from the user's own themes.
        M::ReloadThemes();
        M::ApplyTheme(test::Shell(), "TarnwickDark", false);
    }
    void TearDown() override {
        M::ApplyTheme(test::Shell(), "TarnwickDark", false);
        M::ReloadThemes();
    }
    // Saves a copy of the Nord palette under the given id and display name, then reloads so that
    // the manager knows it. The file name, id and display name are independent, which lets two
    // files share one name.
    void PutTheme(const std::string& name, const std::string& id, const std::string& displayName) {
        const fs::path folder = config_.Path() / "Tarnwick1" / "Themes";
        fs::create_directories(folder);
        TwThemeFile::FromPalette(id, M::GetPalette(TwThemeKind::Nord).WithDisplayName(displayName)).Save(folder / name);
        M::ReloadThemes();
    }
    // Returns the theme id as it was last written to the configuration folder, to tell a saved
    // choice from one that is merely in force.
    std::string Saved() const {
        const auto bytes = twtest::ReadFile(config_.Path() / "Tarnwick1" / "theme");
        return {bytes.begin(), bytes.end()};
    }

    twtest::TempDir config_;
    twtest::ScopedEnv env_;
};

// The root widget owns the box, so the pointer handed back is valid only as long as the root
// lives.
std::unique_ptr<QWidget> WindowWithSelector(QComboBox** box) {
    auto root = std::make_unique<QWidget>();
    *box = new QComboBox(root.get());
    (*box)->setObjectName("ThemeSelector");
    return root;
}

TEST_F(ThemeSelector, ListsTheThemesAndAppliesAChoice) {
    QComboBox* box = nullptr;
    auto root = WindowWithSelector(&box);
    int after = 0;
    ConfigureThemeSelector(*root, [&] { ++after; });
    // Ten entries are expected with no imported themes in the folder.
    ASSERT_EQ(box->count(), 10);
    EXPECT_EQ(box->itemText(0), "Nord Dark");
    EXPECT_EQ(box->currentText(), "Tarnwick Dark");

    box->setCurrentIndex(box->findText("Tarnwick Dark"));  // the theme in force: nothing happens
    EXPECT_EQ(after, 0);
    // One choice runs the whole chain: the theme becomes current, its id is saved, its accent
    // reaches the application's resources and the callback runs once.
    box->setCurrentIndex(box->findText("One Dark Pro"));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(M::CurrentId(), "OneDarkPro");
    EXPECT_EQ(Saved(), "OneDarkPro");
    EXPECT_EQ(test::Shell().Color(ResourceKeys::Accent), M::GetPalette(TwThemeKind::OneDarkPro).Accent);

    // A theme applied elsewhere moves the selection without applying again.
    M::ApplyTheme(test::Shell(), "Nord", false);
    EXPECT_EQ(box->currentText(), "Nord Dark");
    EXPECT_EQ(after, 1);
    // The last argument of ApplyTheme was false, so Nord is in force while the saved id is still
    // the earlier choice.
    EXPECT_EQ(Saved(), "OneDarkPro");
}

TEST_F(ThemeSelector, DuplicateNamesReachTheFirstAndImportsShowUp) {
    PutTheme("a.json", "custom:a", "Twin");
    PutTheme("b.json", "custom:b", "Twin");
    QComboBox* box = nullptr;
    auto root = WindowWithSelector(&box);
    ConfigureThemeSelector(*root);
    // findText returns the first match, so one further is the second twin. The check below
    // confirms that the two entries are neighbours.
    const int second = box->findText("Twin", Qt::MatchExactly) + 1;
    ASSERT_EQ(box->itemText(second), "Twin");
    box->setCurrentIndex(second);
    // The choice is resolved by display name, so picking the second entry still applies the first
    // theme with that name.
    EXPECT_EQ(M::CurrentId(), "custom:a");

    PutTheme("c.json", "custom:c", "Third");
    // The box was filled before the third theme existed; the theme change is what refreshes its
    // list.
    M::ApplyTheme(test::Shell(), "Nord", false);
    EXPECT_NE(box->findText("Third"), -1);
}

TEST_F(ThemeSelector, NoApplicationNoChoice) {
    QComboBox* box = nullptr;
    auto root = WindowWithSelector(&box);
    ConfigureThemeSelector(*root);
    // The current application is shared, so it is kept here and put back before the checks and
    // TearDown need it.
    IThemeApplication* shell = IThemeApplication::Current();
    IThemeApplication::SetCurrent(nullptr);
    box->setCurrentIndex(box->findText("Nord Dark"));
    IThemeApplication::SetCurrent(shell);
    EXPECT_EQ(M::CurrentId(), "TarnwickDark");
}

TEST_F(ThemeSelector, ThemeChangeAfterTheWindowIsGoneDoesNotCrash) {
    QComboBox* box = nullptr;
    auto root = WindowWithSelector(&box);
    ConfigureThemeSelector(*root);
    // Deletes the box along with its root. A handler still tied to it would run on a deleted
    // widget at the next theme change.
    root.reset();
    M::ApplyTheme(test::Shell(), "Nord", false);
    M::ApplyTheme(test::Shell(), "AtomOneLight", false);
    SUCCEED();
}

TEST_F(ThemeSelector, WithoutASelectorNothingIsBound) {
    QWidget root;
    ConfigureThemeSelector(root);
    ConfigureRadioButtons(root);
    SUCCEED();
}

TEST_F(ThemeSelector, RadioButtonsFollowTheKindAndAllGoOffForAThemeFile) {
    PutTheme("mine.json", "custom:mine", "Mine");
    QWidget root;
    QRadioButton* buttons[4];
    const char* names[] = {"ThemeNordRadio", "ThemeAtomRadio", "ThemeClassicRadio", "ThemeNightOwlLightRadio"};
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new QRadioButton(&root);
        buttons[i]->setObjectName(names[i]);
    }
    int after = 0;
    ConfigureRadioButtons(root, [&] { ++after; });
    // The third button, ThemeClassicRadio, stands for the dark theme that SetUp applied.
    EXPECT_TRUE(buttons[2]->isChecked());

    // Set from code rather than clicked: the change of state itself applies the theme.
    buttons[0]->setChecked(true);
    EXPECT_EQ(M::CurrentId(), "Nord");
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_FALSE(buttons[2]->isChecked());

    M::ApplyTheme(test::Shell(), "custom:mine", false);
    // A theme from a file matches none of the four buttons. Radio buttons under one parent are
    // exclusive in Qt, which normally keeps one of them on, so having all four off is a state that
    // needs its own check.
    for (QRadioButton* button : buttons) EXPECT_FALSE(button->isChecked());

    buttons[3]->click();
    EXPECT_EQ(M::CurrentId(), "VisualStudioLight");
    buttons[3]->click();  // the button in force stays on
    EXPECT_TRUE(buttons[3]->isChecked());
    // The two counted changes are Nord and VisualStudioLight. The theme applied from outside and
    // the repeated click add nothing.
    EXPECT_EQ(after, 2);
}

TEST_F(ThemeSelector, MissingRadioButtonBindsTheSelectorInstead) {
    QComboBox* box = nullptr;
    auto root = WindowWithSelector(&box);
    (new QRadioButton(root.get()))->setObjectName("ThemeNordRadio");
    // Just one of the four radio buttons exists, so the set is incomplete and the combo box is
    // filled instead.
    ConfigureRadioButtons(*root);
    EXPECT_EQ(box->count(), 10);
}

}  // namespace
}  // namespace tw
