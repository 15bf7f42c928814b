// The question dialog: which buttons exist, what closing answers, keyboard
// roles, the ownerless show, Hide, and colours frozen at show time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/ui/ContentDialog.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

using test::Argb;

// Supplies the visible parent window over which the dialogs open. The tests set the texts of a
// ContentDialog, open it with ShowAsync, reach the live window through Window() and press its
// buttons or keys; the future then carries the answer. BuildWindow gives a window without that
// waiting, for checks on layout and hover. The comma expression calls Shell() first, because a
// QWidget cannot be created before the application exists.
struct Owner {
    std::unique_ptr<QWidget> Window = (test::Shell(), std::make_unique<QWidget>());
    Owner() {
        Window->resize(600, 400);
        Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
};

// The texts in child order, which the tests take as the order primary, secondary, close.
std::vector<QString> ButtonTexts(QDialog* window) {
    std::vector<QString> texts;
    for (auto* b : window->findChildren<QPushButton*>()) texts.push_back(b->text());
    return texts;
}

TEST(ContentDialog, BlankTextsGiveNoButtonAndTheRestComeInOrder) {
    Owner owner;
    struct Case {
        QString Primary, Secondary, Close;
        std::vector<QString> Expected;
    };
    // Text made of spaces or tabs counts as blank, just like an empty string, so the last case has
    // no button at all.
    const Case cases[] = {
        {"Yes", "No", "Cancel", {"Yes", "No", "Cancel"}},
        {"   ", "No", "", {"No"}},
        {"", "", "Close", {"Close"}},
        {" ", "\t", "  ", {}},
    };
    for (const auto& c : cases) {
        ContentDialog dialog;
        dialog.PrimaryButtonText = c.Primary;
        dialog.SecondaryButtonText = c.Secondary;
        dialog.CloseButtonText = c.Close;
        // The window is a child of the owner, but deleting it here first removes it from its
        // parent, so it is not deleted twice.
        std::unique_ptr<QDialog> window(dialog.BuildWindow(owner.Window.get()));
        EXPECT_EQ(ButtonTexts(window.get()), c.Expected);
        EXPECT_EQ(window->width(), 520);
    }

    ContentDialog none;
    auto future = none.ShowAsync(owner.Window.get());
    ASSERT_NE(none.Window(), nullptr);
    EXPECT_TRUE(ButtonTexts(none.Window()).empty());
    EXPECT_EQ(none.Window()->windowTitle(), "Tarnwick");
    EXPECT_EQ(none.Window()->findChild<QLabel*>("Heading")->text(), "");
    // With no buttons, closing the window is the way out, and it must complete the future too.
    none.Window()->close();
    ASSERT_TRUE(test::WaitForFinished(future));
    EXPECT_EQ(future.result(), ContentDialogResult::None);
}

TEST(ContentDialog, EachButtonAnswersItsResult) {
    Owner owner;
    // The number is the position among the window's buttons, which holds only because all three
    // texts are set below.
    const std::pair<int, ContentDialogResult> presses[] = {
        {0, ContentDialogResult::Primary}, {1, ContentDialogResult::Secondary}, {2, ContentDialogResult::None}};
    ContentDialog dialog;
    dialog.Title = "Delete the profile?";
    dialog.Content = QString("It cannot be undone.");
    dialog.PrimaryButtonText = "Delete";
    dialog.SecondaryButtonText = "Keep";
    dialog.CloseButtonText = "Cancel";
    for (const auto& [index, expected] : presses) {
        auto future = dialog.ShowAsync(owner.Window.get());
        // The same dialog is shown three times, so the window is fetched again after each show.
        QDialog* window = dialog.Window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "Delete the profile?");
        EXPECT_EQ(window->windowModality(), Qt::WindowModal);
        EXPECT_FALSE(future.isFinished());
        QTest::mouseClick(window->findChildren<QPushButton*>()[index], Qt::LeftButton);
        ASSERT_TRUE(test::WaitForFinished(future));
        EXPECT_EQ(future.result(), expected) << index;
    }
}

TEST(ContentDialog, KeyboardRolesFollowTheDefaultButton) {
    Owner owner;
    struct Case {
        ContentDialogButton Default;
        bool HasSecondary;
        Qt::Key Key;
        std::optional<ContentDialogResult> Expected;  // none: stays open
    };
    // Return and Enter press the default button only if it is Primary or Secondary and really
    // exists: with Secondary as default but no secondary text, Return does nothing. Escape answers
    // only when Close is the default, and Close in turn gets no Return.
    const Case cases[] = {
        {ContentDialogButton::Primary, true, Qt::Key_Return, ContentDialogResult::Primary},
        {ContentDialogButton::Secondary, true, Qt::Key_Enter, ContentDialogResult::Secondary},
        {ContentDialogButton::Secondary, false, Qt::Key_Return, std::nullopt},
        {ContentDialogButton::Close, true, Qt::Key_Escape, ContentDialogResult::None},
        {ContentDialogButton::Close, true, Qt::Key_Return, std::nullopt},
        {ContentDialogButton::Primary, true, Qt::Key_Escape, std::nullopt},
        {ContentDialogButton::None, true, Qt::Key_Escape, std::nullopt},
        {ContentDialogButton::None, true, Qt::Key_Return, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "default " << int(c.Default) << " key " << c.Key);
        ContentDialog dialog;
        dialog.PrimaryButtonText = "Yes";
        dialog.SecondaryButtonText = c.HasSecondary ? "No" : "";
        dialog.CloseButtonText = "Cancel";
        dialog.DefaultButton = c.Default;
        auto future = dialog.ShowAsync(owner.Window.get());
        QDialog* window = dialog.Window();
        int defaults = 0;
        for (auto* b : window->findChildren<QPushButton*>()) {
            defaults += b->isDefault();
            // In a QDialog push buttons are autoDefault unless told otherwise, and a focused one
            // would then take Return whatever DefaultButton says.
            EXPECT_FALSE(b->autoDefault());
        }
        EXPECT_EQ(defaults, (c.Default == ContentDialogButton::Primary ||
                             (c.Default == ContentDialogButton::Secondary && c.HasSecondary))
                                ? 1
                                : 0);
        QTest::keyClick(window, c.Key);
        QApplication::processEvents();
        if (c.Expected) {
            ASSERT_TRUE(test::WaitForFinished(future));
            EXPECT_EQ(future.result(), *c.Expected);
        } else {
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(future.isFinished());
            // Ends the cases in which the key did nothing, so that no future is left pending when
            // the dialog goes out of scope.
            dialog.Hide();
            ASSERT_TRUE(test::WaitForFinished(future));
        }
    }
}

TEST(ContentDialog, WithoutAnOwnerNoneComesAtOnceAndHideCompletesAPendingShow) {
    Owner owner;
    ContentDialog dialog;
    dialog.PrimaryButtonText = "OK";
    auto future = dialog.ShowAsync(nullptr);
    // There is no owner to wait on, so the answer is None before the user has done anything, and
    // the click on Primary below comes too late to change it.
    EXPECT_TRUE(future.isFinished());
    EXPECT_EQ(future.result(), ContentDialogResult::None);
    // A QPointer turns null if closing deletes the window, so the check after the click accepts
    // either a deleted or a hidden one.
    QPointer<QDialog> window = dialog.Window();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    ContentDialog::Button(window, ContentDialogResult::Primary)->click();
    QApplication::processEvents();
    EXPECT_TRUE(!window || !window->isVisible());

    test::TestApp().SetMainWindow(nullptr);
    // Called without an argument, ShowAsync uses the application's main window; while that is null
    // it behaves as with a null owner.
    EXPECT_TRUE(dialog.ShowAsync().isFinished());
    dialog.Hide();

    test::TestApp().SetMainWindow(owner.Window.get());
    auto pending = dialog.ShowAsync();
    EXPECT_EQ(dialog.Window()->parentWidget(), owner.Window.get());
    EXPECT_FALSE(pending.isFinished());
    dialog.Hide();
    ASSERT_TRUE(test::WaitForFinished(pending));
    EXPECT_EQ(pending.result(), ContentDialogResult::None);
    // The main window belongs to this test's Owner, so the application lets go of it before it is
    // destroyed.
    test::TestApp().SetMainWindow(nullptr);
}

TEST(ContentDialog, ContentPanelIsKeptAndLimitedInHeight) {
    Owner owner;
    ContentDialog dialog;
    auto* panel = new QWidget;
    auto* edit = new QLineEdit(panel);
    edit->setObjectName("ProfileName");
    // Far taller than the holder's limit of 420, so the panel would stretch the dialog if nothing
    // held it back.
    panel->setMinimumHeight(900);
    dialog.Content = QPointer<QWidget>(panel);
    dialog.CloseButtonText = "Close";
    for (int show = 0; show < 2; ++show) {
        auto future = dialog.ShowAsync(owner.Window.get());
        QDialog* window = dialog.Window();
        // The same pointer in both rounds shows that closing the first window did not delete the
        // caller's panel, and that the second show took it over again.
        EXPECT_EQ(window->findChild<QLineEdit*>("ProfileName"), edit);
        EXPECT_LE(window->findChild<QWidget*>("ContentHolder")->maximumHeight(), 420);
        dialog.Hide();
        ASSERT_TRUE(test::WaitForFinished(future));
    }
}

TEST(ContentDialog, ColoursAreFrozenAtShowTime) {
    Owner owner;
    const auto& atom = TwThemeManager::GetPalette(TwThemeKind::AtomOneLight);
    // Sets a known theme before the show, since the expected colours are those of TarnwickDark.
    TwThemeManager::SetCurrentForTest(TwThemeManager::GetPalette(TwThemeKind::TarnwickDark), "TarnwickDark");
    ContentDialog dialog;
    dialog.Title = "Question";
    dialog.Content = QString("Text");
    dialog.PrimaryButtonText = "Yes";
    dialog.CloseButtonText = "No";
    auto future = dialog.ShowAsync(owner.Window.get());
    QDialog* window = dialog.Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto& dark = TwThemeManager::Current();
    const QColor surface = test::PixelAt(*window, {8, 8});
    EXPECT_EQ(Argb(surface), "#FF313338");

    QPushButton* primary = ContentDialog::Button(window, ContentDialogResult::Primary);
    // Sampled near the left edge at half height, where the fill is visible and the centred text
    // does not reach.
    const int mid = primary->height() / 2;
    EXPECT_EQ(Argb(test::PixelAt(*primary, {4, mid})), "#FF7289DA");  // Accent
    QColor brightest(0, 0, 0);
    const QImage image = test::Render(*primary);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() > brightest.lightness()) brightest = image.pixelColor(x, y);
    // The text is white (its brightest pixel, smoothed at the edges).
    EXPECT_GE(std::min({brightest.red(), brightest.green(), brightest.blue()}), 240) << Argb(brightest);

    // Under the pointer (a second window of the same dialog, modeless, so the
    // test's pointer reaches it).
    std::unique_ptr<QDialog> hovered(dialog.BuildWindow(nullptr));
    hovered->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hovered.get()));
    QPushButton* hoverButton = ContentDialog::Button(hovered.get(), ContentDialogResult::Primary);
    QTest::mouseMove(hoverButton, hoverButton->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(hoverButton->underMouse());
    // Compared with the palette itself and not with a fixed value. The check stands before the
    // theme is switched below, because dark refers to the current palette.
    EXPECT_EQ(Argb(test::PixelAt(*hoverButton, {4, mid})), Argb(QColor(dark.ControlHoverBackground.R, dark.ControlHoverBackground.G,
                                                                        dark.ControlHoverBackground.B)));
    // Column 0 is the border, while column 4 above is the fill.
    EXPECT_EQ(Argb(test::PixelAt(*hoverButton, {0, mid})), "#FF7289DA");  // FocusBorder
    hovered.reset();

    TwThemeManager::SetCurrentForTest(atom, "AtomOneLight");
    // Forces a repaint under the new theme; without it the old pixels would prove nothing.
    window->update();
    QApplication::processEvents();
    EXPECT_EQ(test::PixelAt(*window, {8, 8}), surface);
    dialog.Hide();
    ASSERT_TRUE(test::WaitForFinished(future));
}

}  // namespace
}  // namespace tw
