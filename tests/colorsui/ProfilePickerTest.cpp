/*
 * Drives the load and apply profile pickers with simulated clicks and checks what their futures
 * deliver, then checks the texts the binder writes into the header controls. A Picker supplies the
 * owner widget, records the names handed to the open and delete callbacks, and decides how a
 * delete request is answered. Tests that need a result take the future from ShowAsync, click a
 * button and wait for that future, while the context-menu tests call the request handler directly
 * and trigger the menu's actions. A row has to be selected before the main button is clicked,
 * because that button is disabled without a selection.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "colors/ui/ColorModsTranslationBinder.h"
#include "colors/ui/ProfilePickerWindows.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/QtPrinters.h"

namespace tw {
namespace {

// Decoding as UTF-8 matters for the Cyrillic literals in the binder test, which a Latin-1
// conversion would garble.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Gives a future that is already finished. The result has to be added between start and finish,
// and the future keeps the shared state alive after the local promise is gone.
QFuture<bool> Answer(bool value) {
    QPromise<bool> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

// The callbacks capture this, so a Picker must stay in place and outlive its windows. The tests
// declare it before the window, which makes the window go first at the end of the scope.
struct Picker {
    // The comma operator runs Shell() first and drops its value, because a QWidget may only be
    // built once a QApplication exists.
    std::unique_ptr<QWidget> owner = (test::Shell(), std::make_unique<QWidget>());
    std::vector<QString> opened;
    std::vector<QString> deleteAsked;
    // Read when the delete callback runs, not when the window is built, so a test may set it at
    // any point before the delete.
    bool deleteAnswer = true;

    std::unique_ptr<LoadProfileWindow> Load(const QStringList& names) {
        owner->resize(800, 600);
        owner->show();
        return std::make_unique<LoadProfileWindow>(
            names, Q("Load Profile"), Q("Load"), Q("Load Standard"), Q("Cancel"),
            [this](const QString& name) { opened.push_back(name); },
            [this](const QString& name) {
                deleteAsked.push_back(name);
                return Answer(deleteAnswer);
            },
            owner.get());
    }
    std::unique_ptr<ApplyProfileWindow> Apply(const QStringList& names) {
        owner->show();
        return std::make_unique<ApplyProfileWindow>(
            names, Q("Apply Full Profile"), Q("Apply"), Q("Cancel"),
            [this](const QString& name) { opened.push_back(name); },
            [this](const QString& name) {
                deleteAsked.push_back(name);
                return Answer(deleteAnswer);
            },
            owner.get());
    }
};

// visualItemRect gives viewport coordinates, the same kind of point the context-menu handler is
// given in these tests. The row must exist, since a null item has no useful rectangle.
QPoint RowCentre(QListWidget* list, int row) { return list->visualItemRect(list->item(row)).center(); }

TEST(ProfilePicker, LayoutAndEmptyList) {
    Picker p;
    auto window = p.Load({});
    EXPECT_EQ(window->size(), QSize(520, 330));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // Looking the children up as plain QWidget lets one loop cover labels, the list and buttons.
    // It also pins the object names.
    for (const char* name : {"TopBar", "TitleText", "ProfileListBox", "LoadButton", "LoadStandardButton", "CancelButton"}) {
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_EQ(window->TitleText->text(), Q("Load Profile"));
    // An empty list leaves nothing to select, so Load is disabled, yet Load Standard still works
    // below because it needs no profile.
    EXPECT_FALSE(window->LoadButton->isEnabled());
    auto future = window->ShowAsync();
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    QTest::mouseClick(window->LoadStandardButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitForFinished(future));
    EXPECT_EQ(future.result(), (LoadProfileWindowResult{LoadProfileWindowAction::LoadStandard, std::nullopt}));

    auto cancelled = p.Load({});
    auto cancelFuture = cancelled->ShowAsync();
    QTest::mouseClick(cancelled->CancelButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitForFinished(cancelFuture));
    // Cancel finishes the future with an empty optional. The future itself is not cancelled, so
    // result() can be read.
    EXPECT_FALSE(cancelFuture.result().has_value());
}

TEST(ProfilePicker, MainButtonFollowsTheSelection) {
    Picker p;
    auto window = p.Apply({Q("Alpha"), Q("beta")});
    auto future = window->ShowAsync();
    // Showing the window must not preselect a row, even though two profiles are listed.
    EXPECT_FALSE(window->ApplyButton->isEnabled());
    window->ProfileListBox->setCurrentRow(1);
    EXPECT_TRUE(window->ApplyButton->isEnabled());
    // clearSelection leaves the current row at 1, so this shows that the button follows the
    // selection and not the current row. Setting row 1 again below selects it once more.
    window->ProfileListBox->clearSelection();
    EXPECT_FALSE(window->ApplyButton->isEnabled());
    window->ProfileListBox->setCurrentRow(1);
    QTest::mouseClick(window->ApplyButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitForFinished(future));
    // The apply picker delivers just the name, while the load picker needs a struct to tell a
    // chosen profile from the standard one.
    EXPECT_EQ(future.result(), std::optional<QString>(Q("beta")));
}

TEST(ProfilePicker, LoadResults) {
    Picker p;
    auto window = p.Load({Q("Alpha")});
    auto future = window->ShowAsync();
    // The row is selected on purpose: the result must still carry no profile name after Load
    // Standard.
    window->ProfileListBox->setCurrentRow(0);
    QTest::mouseClick(window->LoadStandardButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitForFinished(future));
    EXPECT_EQ(future.result(), (LoadProfileWindowResult{LoadProfileWindowAction::LoadStandard, std::nullopt}))
        << "Load Standard ignores the selection";

    auto load = p.Load({Q("Alpha")});
    auto loadFuture = load->ShowAsync();
    load->ProfileListBox->setCurrentRow(0);
    QTest::mouseClick(load->LoadButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitForFinished(loadFuture));
    EXPECT_EQ(loadFuture.result(), (LoadProfileWindowResult{LoadProfileWindowAction::LoadProfile, Q("Alpha")}));
    EXPECT_EQ(loadFuture.result()->ToString(), Q("LoadProfileWindowResult { Action = LoadProfile, ProfileName = Alpha }"));
    // A missing name prints as nothing, which leaves two spaces before the closing brace.
    EXPECT_EQ((LoadProfileWindowResult{LoadProfileWindowAction::LoadStandard, std::nullopt}).ToString(),
              Q("LoadProfileWindowResult { Action = LoadStandard, ProfileName =  }"));
    // Equality is case-sensitive on the name, so "a" and "A" are different results.
    EXPECT_FALSE((LoadProfileWindowResult{LoadProfileWindowAction::LoadProfile, Q("a")}) ==
                 (LoadProfileWindowResult{LoadProfileWindowAction::LoadProfile, Q("A")}));

    auto closed = p.Load({Q("Alpha")});
    auto closedFuture = closed->ShowAsync();
    // With a row selected, closing must still give an empty result and not the selected name.
    closed->ProfileListBox->setCurrentRow(0);
    QTest::mouseClick(closed->CloseButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitForFinished(closedFuture));
    EXPECT_FALSE(closedFuture.result().has_value()) << "the close button is Cancel";
}

TEST(ProfilePicker, RightClickSelectsFirstAndEmptySpaceOpensNothing) {
    Picker p;
    auto window = p.Load({Q("Alpha"), Q("beta")});
    window->ShowAsync();
    // Lets the list be laid out first, since the viewport height and the row rectangles used below
    // depend on it.
    QApplication::processEvents();
    // Three pixels above the bottom edge lies below both rows. With no row under the point and
    // none selected, there is no profile to act on and no menu is made.
    window->ProfileListBox_ContextRequested(QPoint(5, window->ProfileListBox->viewport()->height() - 3));
    EXPECT_EQ(window->ContextMenu(), nullptr) << "empty space with nothing selected";

    window->ProfileListBox_ContextRequested(RowCentre(window->ProfileListBox, 1));
    // Nothing was selected before, so the handler itself must have made the clicked row current
    // before it built the menu.
    EXPECT_EQ(window->ProfileListBox->currentItem()->text(), Q("beta"));
    ASSERT_NE(window->ContextMenu(), nullptr);
    const QList<QAction*> actions = window->ContextMenu()->actions();
    // The order is part of the contract here: the delete test triggers the action at index 1.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), Q("Open Location"));
    EXPECT_EQ(actions[1]->text(), Q("Delete"));
    actions[0]->trigger();
    EXPECT_EQ(p.opened, (std::vector<QString>{Q("beta")}));
    window->ContextMenu()->close();
}

TEST(ProfilePicker, DeleteThroughTheMenu) {
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        Picker p;
        // Set before the menu action runs, as the callback returns this value in its future.
        p.deleteAnswer = answer;
        auto window = p.Apply({Q("Alpha"), Q("beta")});
        window->ShowAsync();
        window->ProfileListBox_ContextRequested(RowCentre(window->ProfileListBox, 0));
        ASSERT_NE(window->ContextMenu(), nullptr);
        window->ContextMenu()->actions()[1]->trigger();
        // Runs the event loop for about 100 ms (20 times 5). The menu action gives the test no
        // future to wait on, and the list changes only after the delete answer has been handled.
        for (int i = 0; i < 20; ++i) QTest::qWait(5);
        EXPECT_EQ(p.deleteAsked, (std::vector<QString>{Q("Alpha")}));
        // After a yes, "Alpha" is removed, one row is left and nothing is selected, so Apply is
        // disabled. After a no, both rows stay, "Alpha" is still current and Apply stays enabled.
        EXPECT_EQ(window->ProfileListBox->count(), answer ? 1 : 2);
        EXPECT_EQ(window->ApplyButton->isEnabled(), !answer);
        if (!answer) {
            EXPECT_EQ(window->ProfileListBox->currentItem()->text(), Q("Alpha"));
        }
    }
}

TEST(ColorModsTexts, BinderSetsThePresentControlsOnly) {
    // The labels and buttons below are widgets too, so the application must exist before they are
    // built.
    test::Shell();
    QLabel save, recent, progress;
    QPushButton viewMode, applyColor, picker, loadButton;
    QLineEdit search;
    ColorModsHeaderControls controls;
    controls.SaveProfileLabel = &save;
    controls.RecentColorsLabel = &recent;
    controls.ProgressStatusText = &progress;
    controls.ViewModeToggleButton = &viewMode;
    controls.ApplyColorButton = &applyColor;
    controls.ToggleColorPickerButton = &picker;
    controls.LoadProfileButton = &loadButton;
    controls.SearchBox = &search;

    // The first flag picks the view button text, true for "View Search" and false for "View List".
    // The second picks the picker tooltip, false for "Show Picker" and true for "Hide Picker".
    ColorModsTranslationBinder::Apply(true, false, ColorModsTranslationCatalog::Get(0), controls);
    EXPECT_EQ(viewMode.text(), Q("View Search"));
    EXPECT_EQ(picker.toolTip(), Q("Show Picker"));
    EXPECT_EQ(save.text(), Q("Save"));
    EXPECT_EQ(applyColor.text(), Q("Apply Color"));
    EXPECT_EQ(search.placeholderText(), Q("search..."));
    EXPECT_EQ(recent.text(), Q("Recent:"));
    EXPECT_EQ(loadButton.toolTip(), Q("Load a saved profile"));

    ColorModsTranslationBinder::Apply(false, true, ColorModsTranslationCatalog::Get(0), controls);
    EXPECT_EQ(viewMode.text(), Q("View List"));
    EXPECT_EQ(picker.toolTip(), Q("Hide Picker"));

    // Language 9: the Russian header texts, the rest as the result carries it.
    ColorModsTranslationResult mixed = ColorModsTranslationCatalog::Get(0);
    // Only the number changes and the texts stay English, which shows where each text comes from:
    // Save and the progress text follow the number, while "Recent:" and "View Search" come from
    // the result's own fields.
    mixed.Language = 9;
    ColorModsTranslationBinder::Apply(true, false, mixed, controls);
    EXPECT_EQ(save.text(), Q("Сохранить"));
    EXPECT_EQ(progress.text(), Q("Применение профиля..."));
    EXPECT_EQ(recent.text(), Q("Recent:"));
    EXPECT_EQ(viewMode.text(), Q("View Search"));

    // No control is set here, so the call passes by returning without writing to one.
    ColorModsTranslationBinder::Apply(true, false, ColorModsTranslationCatalog::Get(1), ColorModsHeaderControls{});
}

}  // namespace
}  // namespace tw
