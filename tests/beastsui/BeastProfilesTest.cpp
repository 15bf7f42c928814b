/*
 * Drives the saving and loading of profiles through the real config window, with scripted dialogs
 * in place of modal ones. A test sets what the dialogs will answer, calls the window's action and
 * then checks the recorded notices, the profile files and the editor's settings. The dialogs
 * answer before they return, so results can be checked on the next line. Distinct supplies a state
 * that cannot be mistaken for the defaults, which makes a lost or replaced working state visible.
 */
#include "beasts/BeastSettingsStore.h"
#include "beasts/ui/BeastsConfigWindow.h"
#include "core/base/AtomicFile.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/app/ConfigHomeTest.h"
#include "tests/support/app/ShellTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tw {
namespace {

using twtest::ReadTextIfAny;

// Answers each content dialog through a script that may edit its content.
class ScriptedDialogs final : public IBeastsDialogs {
public:
    // Stands for the user in a content dialog: it may fill in the widget, and its result says
    // whether the primary button (true) or Cancel (false) was pressed. By default it accepts the
    // content untouched.
    std::function<bool(QWidget*)> Content = [](QWidget*) { return true; };
    bool ConfirmAnswer = true;
    std::vector<std::pair<QString, QString>> Notices;  // message, title
    std::vector<QString> Questions;
    std::vector<QString> ContentTitles;

    void Confirm(QWidget*, const QString& message, const QString&, std::function<void(bool)> done) override {
        Questions.push_back(message);
        // Answering inside the call means the rest of the window's action has run by the time
        // Confirm returns.
        done(ConfirmAnswer);
    }
    void Notice(QWidget*, const QString& message, const QString& title, std::function<void()> done) override {
        Notices.emplace_back(message, title);
        done();
    }
    void ShowContent(QWidget*, const QString& title, QWidget* content, const QString&, const QString&,
                     std::function<void(bool)> done) override {
        ContentTitles.push_back(title);
        // The order matters: the script edits the content, then done may read what was entered,
        // and only then is the widget deleted. Deleting it earlier would leave the callback with a
        // dangling pointer.
        const bool primary = Content(content);
        done(primary);
        delete content;
    }
    // Both pickers act as if dismissed, since no test here chooses an icon or a tier.
    void PickIcon(QWidget*, std::span<const std::uint8_t>, std::function<void(std::optional<int>)> done) override {
        done(std::nullopt);
    }
    void PickTier(QWidget*, BeastTierPickerWindow* picker,
                  std::function<void(std::optional<BeastTierPickResult>)> done) override {
        // The picker is handed over to the dialogs, so it has to be freed here even though it is
        // never shown.
        delete picker;
        done(std::nullopt);
    }
};

// Types the name and accepts. It fits only the save dialog, as it uses the name box without
// checking that it was found.
std::function<bool(QWidget*)> TypeName(const QString& name) {
    return [name](QWidget* content) {
        content->findChild<QLineEdit*>(QStringLiteral("ProfileNameText"))->setText(name);
        return true;
    };
}

// A state far from the defaults: a custom beast first, one beast off, an
// override, a tier colour and icon of its own.
BeastSettings Distinct() {
    BeastSettings settings = BeastSettingsStore::Default();
    settings.CustomBeasts = std::vector<CustomBeastDefinition>{
        {QStringLiteral("custom_rhex"), QStringLiteral("My Rhex"),
         std::vector<QString>{QStringLiteral("metadata/monsters/rhex/rhexbeast.ot")}, true}};
    std::vector<QString> ranked = *settings.RankedBeasts;
    // The custom beast goes to rank 0 and moves the default beasts down by one, so ranked[2] below
    // is the second of them.
    ranked.insert(ranked.begin(), QStringLiteral("custom_rhex"));
    settings.RankedBeasts = ranked;
    // Everything but the last ranked beast is on, which makes the enabled list differ from the
    // ranking.
    std::vector<QString> enabled(ranked.begin(), ranked.end() - 1);
    settings.EnabledBeasts = enabled;
    settings.AppearanceOverrides =
        std::vector<BeastAppearanceOverride>{{ranked[2], BeastTier::Cyan, 77, false}};
    settings.RedIcon = 42;
    BeastColorSettings colors;
    // Quarters have an exact float value, so the colour can be compared with == after going
    // through a file.
    colors.Red = BeastRgbColor{0.25f, 0.5f, 0.75f};
    settings.Colors = colors;
    // Loaded profiles and the editor's settings are compared with this as a whole, so it has to be
    // in normalized form as well.
    return BeastSettingsStore::Normalize(settings);
}

class BeastProfiles : public test::ConfigHomeTest {
protected:
    // The write hook is global. Left in place, the failing one would break saving in whichever
    // test runs next.
    void TearDown() override { VuVereZaz::SetAtomicWriteHookForTesting(nullptr); }

    // The window shares dialogs_ with the fixture, so a test can change the answers after the
    // window exists. Events are processed once so that pending layout and show work is done before
    // controls are looked up.
    std::unique_ptr<BeastsConfigWindow> Make(const BeastSettings& settings) {
        auto window = std::make_unique<BeastsConfigWindow>(settings, 0, std::vector<QString>{},
                                                           std::vector<std::uint8_t>{}, nullptr, dialogs_);
        window->show();
        QApplication::processEvents();
        return window;
    }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
};

TEST_F(BeastProfiles, SaveAsWritesANewProfileAndAsksBeforeOverwriting) {
    auto window = Make(Distinct());
    window->findChild<QPushButton*>(QStringLiteral("SaveAsButton"))->click();  // empty name: nothing
    EXPECT_TRUE(dialogs_->Notices.empty());
    EXPECT_TRUE(BeastSettingsStore::GetProfileNames().empty());
    EXPECT_EQ(dialogs_->ContentTitles, std::vector<QString>{"Save Beasts profile"});

    // The outer spaces must be trimmed away. The braces look like a text placeholder, and the
    // overwrite question further down must show them as typed.
    dialogs_->Content = TypeName(QStringLiteral("  Maps {1} "));
    window->SaveProfileAsync();
    ASSERT_EQ(dialogs_->Notices.size(), 1u);
    EXPECT_EQ(dialogs_->Notices[0], std::make_pair(QStringLiteral("Beasts profile saved."), QStringLiteral("Done")));
    EXPECT_TRUE(dialogs_->Questions.empty());
    const std::filesystem::path file = BeastSettingsStore::GetProfilePath(QStringLiteral("Maps {1}"));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(BeastSettingsStore::LoadProfile(QStringLiteral("Maps {1}")), Distinct());

    // Existing names are offered as buttons that fill in the name box.
    BeastSettingsStore::SaveProfile(QStringLiteral("Other"), BeastSettingsStore::Default());
    std::vector<QString> offered;
    dialogs_->Content = [&](QWidget* content) {
        for (auto* button : content->findChildren<QPushButton*>(QStringLiteral("ProfileButton"))) {
            offered.push_back(button->text());
        }
        // The first button is "Maps {1}", so accepting now leads to the overwrite question for
        // that file.
        content->findChildren<QPushButton*>(QStringLiteral("ProfileButton")).front()->click();
        return true;
    };
    const std::string before = ReadTextIfAny(file);
    // Changes the working state so that it differs from the saved file. Otherwise an overwrite
    // would write the same text and could not be told from a refusal.
    window->Editor().SetEnabled(window->Editor().RankedBeastIds().front(), false);
    dialogs_->ConfirmAnswer = false;
    window->SaveProfileAsync();
    EXPECT_EQ(offered, BeastSettingsStore::GetProfileNames());
    ASSERT_EQ(dialogs_->Questions.size(), 1u);
    EXPECT_EQ(dialogs_->Questions[0], QStringLiteral("Profile 'Maps {1}' already exists. Overwrite ?"));
    EXPECT_EQ(ReadTextIfAny(file), before);
    // Still the one notice from the first save: declining the overwrite is silent.
    EXPECT_EQ(dialogs_->Notices.size(), 1u);

    dialogs_->ConfirmAnswer = true;
    window->SaveProfileAsync();
    EXPECT_NE(ReadTextIfAny(file), before);
    EXPECT_EQ(BeastSettingsStore::LoadProfile(QStringLiteral("Maps {1}")), window->Editor().BuildSettings());
    EXPECT_EQ(dialogs_->Notices.back().first, QStringLiteral("Beasts profile saved."));
}

TEST_F(BeastProfiles, SaveAsCancelledOrFailingKeepsEverything) {
    auto window = Make(Distinct());
    // Types a name before cancelling, so it is the answer and not an empty box that prevents the
    // save.
    dialogs_->Content = [](QWidget* content) {
        content->findChild<QLineEdit*>(QStringLiteral("ProfileNameText"))->setText(QStringLiteral("Kept"));
        return false;  // Cancel
    };
    window->SaveProfileAsync();
    EXPECT_TRUE(BeastSettingsStore::GetProfileNames().empty());
    EXPECT_TRUE(dialogs_->Notices.empty());

    // Fails at the rename, the step that puts the finished file in its place. The profile must
    // then not exist under its own name, and the error has to reach the user as a notice instead
    // of leaving the window as an exception.
    VuVereZaz::SetAtomicWriteHookForTesting([](std::string_view step, const std::filesystem::path&) {
        if (step == "rename") throw std::runtime_error("disk full");
    });
    dialogs_->Content = TypeName(QStringLiteral("Broken"));
    window->SaveProfileAsync();
    ASSERT_EQ(dialogs_->Notices.size(), 1u);
    EXPECT_EQ(dialogs_->Notices[0].second, QStringLiteral("Save failed"));
    EXPECT_FALSE(dialogs_->Notices[0].first.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(BeastSettingsStore::GetProfilePath(QStringLiteral("Broken"))));
    EXPECT_EQ(window->Editor().BuildSettings(), Distinct());
}

TEST_F(BeastProfiles, LoadReplacesTheWorkingStateOnly) {
    auto window = Make(BeastSettingsStore::Default());
    // With no profile stored, the window gives a notice and opens no list, which is why
    // ContentTitles stays empty.
    window->findChild<QPushButton*>(QStringLiteral("LoadButton"))->click();
    ASSERT_EQ(dialogs_->Notices.size(), 1u);
    EXPECT_EQ(dialogs_->Notices[0],
              std::make_pair(QStringLiteral("There is no Beasts profile yet."), QStringLiteral("Load Beasts profile")));
    EXPECT_TRUE(dialogs_->ContentTitles.empty());

    BeastSettingsStore::SaveProfile(QStringLiteral("A first"), BeastSettingsStore::Default());
    BeastSettingsStore::SaveProfile(QStringLiteral("Mine"), Distinct());
    QStringList listed;
    dialogs_->Content = [&](QWidget* content) {
        auto* list = content->findChild<QListWidget*>(QStringLiteral("ProfileList"));
        // findChild looks only at descendants, so when the list is itself the dialog's content it
        // has to be reached by a cast.
        if (!list) list = qobject_cast<QListWidget*>(content);
        for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
        // The first profile is selected in advance. Moving to row 1 picks "Mine", so loading the
        // preselected one by mistake would give the defaults and fail below.
        EXPECT_EQ(list->currentRow(), 0);
        list->setCurrentRow(1);
        return true;
    };
    window->LoadProfileAsync();
    EXPECT_EQ(listed, (QStringList{"A first", "Mine"}));
    EXPECT_EQ(dialogs_->Notices.back(), std::make_pair(QStringLiteral("Beasts profile loaded."), QStringLiteral("Done")));
    EXPECT_EQ(window->Editor().BuildSettings(), Distinct());
    // Lets the window finish rebuilding its rows before they are counted.
    QApplication::processEvents();
    int rows = 0;
    QStringList names;
    for (auto* row : window->findChildren<QWidget*>(QStringLiteral("BeastRow"))) {
        // Hidden rows can still be children of the window, and counting them would make the total
        // too high.
        if (!row->isVisible()) continue;
        ++rows;
        names << row->findChild<QLabel*>(QStringLiteral("NameText"))->text();
    }
    EXPECT_EQ(rows, static_cast<int>(Distinct().RankedBeasts->size()));
    EXPECT_TRUE(names.contains(QStringLiteral("My Rhex")));

    // Only "Save" hands settings back.
    window->reject();
    // Loading changed only the editor. Closing without saving gives no result and leaves no
    // settings file behind.
    EXPECT_FALSE(window->Result().has_value());
    EXPECT_FALSE(std::filesystem::exists(BeastSettingsStore::SettingsPath()));
}

TEST_F(BeastProfiles, UnreadableOrVanishedProfilesKeepTheState) {
    auto window = Make(Distinct());
    BeastSettingsStore::SaveProfile(QStringLiteral("Gone"), BeastSettingsStore::Default());
    BeastSettingsStore::SaveProfile(QStringLiteral("Junk"), BeastSettingsStore::Default());
    // Written past the store, which would only produce valid content. The temporary stream closes
    // at the end of the statement, so the broken text is on disk before the load.
    std::ofstream(BeastSettingsStore::GetProfilePath(QStringLiteral("Junk")), std::ios::trunc) << "{ not json";

    // Sets up the next dialog to choose a profile by name. With removeFirst the file is deleted
    // while the dialog is open: the name was still listed, but the file is gone when the window
    // tries to load it.
    const auto pick = [this](const QString& name, bool removeFirst) {
        dialogs_->Content = [name, removeFirst](QWidget* content) {
            auto* list = qobject_cast<QListWidget*>(content);
            list->setCurrentItem(list->findItems(name, Qt::MatchExactly).front());
            if (removeFirst) std::filesystem::remove(BeastSettingsStore::GetProfilePath(name));
            return true;
        };
    };
    pick(QStringLiteral("Junk"), false);
    window->LoadProfileAsync();
    ASSERT_EQ(dialogs_->Notices.size(), 1u);
    // For unreadable content only the title is compared, while the vanished profile below has a
    // fixed message of its own.
    EXPECT_EQ(dialogs_->Notices[0].second, QStringLiteral("Load failed"));
    EXPECT_EQ(window->Editor().BuildSettings(), Distinct());

    pick(QStringLiteral("Gone"), true);
    window->LoadProfileAsync();
    ASSERT_EQ(dialogs_->Notices.size(), 2u);
    EXPECT_EQ(dialogs_->Notices[1],
              std::make_pair(QStringLiteral("Profile could not be loaded."), QStringLiteral("Load failed")));
    EXPECT_EQ(window->Editor().BuildSettings(), Distinct());

    // Cancel loads nothing and says nothing.
    dialogs_->Content = [](QWidget*) { return false; };
    window->LoadProfileAsync();
    // The count stays at the two failures above, so cancelling added no notice.
    EXPECT_EQ(dialogs_->Notices.size(), 2u);
}

TEST(BeastProfileTexts, FiveLanguages) {
    for (int language = 0; language < 5; ++language) {
        for (BeastText text : {BeastText::SaveBeastsProfile, BeastText::ProfileExists, BeastText::LoadFailed}) {
            EXPECT_FALSE(BeastsText(text, language).isEmpty());
        }
        // The profile's name is put in at {0}; a translation without it would ask about
        // overwriting without saying what.
        EXPECT_TRUE(BeastsText(BeastText::ProfileExists, language).contains(QStringLiteral("{0}")));
    }
    // Compares one Russian text in full, which also shows that non-ASCII text comes through
    // intact.
    EXPECT_EQ(BeastsText(BeastText::NoProfileYet, 4), QStringLiteral("Профилей зверей пока нет."));
}

}  // namespace
}  // namespace tw
