/*
 * Drives the color mods editor through its real widgets, mostly with synthetic clicks, keys and
 * mouse moves, and checks the widgets and the files saved under the data folder. State goes
 * through those files: a test writes a size, a language step or a mod list, builds a window, acts
 * on it, then reads back through a fresh store or a second window. The order matters, because the
 * window size is read on construction while the saved language is taken only on show. The fixtures
 * build on one another, with the mod list one adding helpers to save, load and look up rows. Only
 * the search test gives the window a host, which serves a small built index.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/ui/ToolWindowFrame.h"
#include "app/ui/TtwIcon.h"
#include "colors/ColorModsStores.h"
#include "colors/ui/ColorModsSpectrum.h"
#include "colors/ui/ColorModsWindow.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/FakeColorModsHost.h"
#include "tests/support/colors/StatDescriptionBuilder.h"
#include "tests/support/colorsui/ColorModsFolderTest.h"

namespace tw {
namespace {

using twtest::ReadTextIfAny;
using twtest::WriteText;

namespace fs = std::filesystem;

class ColorModsWindow : public twtest::ColorModsFolderTest {
protected:
    // Builds a new store on each call, so a test reads what is on disk and not something the
    // window's own store object holds.
    ColorModsSettingsStore Settings() const {
        return ColorModsSettingsStore([] { return App::DataPath(); });
    }
};

TEST_F(ColorModsWindow, SizeFileRowsRestoreSizeAndState) {
    struct Row {
        const char* Line;
        QSize Size;
        bool Maximized;
    };
    // Blank fields are dropped and the rest trimmed, so " 1300 ; 760 ;  ; 2 " still has 2 as its
    // third field. In that field 2 or the word maximized means maximised, while 0, 1 or nothing
    // means normal. When the width can't be read, as in "1300,5;760;0", the height of 760 is not
    // used either and the window gets 1220 by 700.
    const Row rows[] = {
        {"1300;760;2", {1300, 760}, true},
        {"1000;600;0", {1220, 700}, false},  // below the minimum
        {"1300;760", {1300, 760}, false},
        {" 1300 ; 760 ;  ; 2 ", {1300, 760}, true},
        {"1300,5;760;0", {1220, 700}, false},  // a comma is no decimal separator
        {"1300;760;maximized", {1300, 760}, true},
        {"1300;760;1", {1300, 760}, false},
        {"garbage", {1220, 700}, false},
        {"", {1220, 700}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Line);
        WriteText(ColorMods::WindowSizeFilePath(), row.Line);
        // Built after the file is written, since the constructor reads it. The window is not
        // shown, so a row leaves no size of its own behind for the next one.
        ColorMods window;
        EXPECT_EQ(window.size(), row.Size);
        EXPECT_EQ(bool(window.windowState() & Qt::WindowMaximized), row.Maximized);
    }
}

TEST_F(ColorModsWindow, SizeIsWrittenOnCloseAndNeverShownWritesNothing) {
    {
        // The inner block destroys this window before the check, so neither close nor the
        // destructor may write a size for a window that was never shown.
        ColorMods window;
        window.close();
    }
    EXPECT_FALSE(fs::exists(ColorMods::WindowSizeFilePath()));

    ColorMods window;
    window.show();
    window.resize(1300, 760);
    window.close();
    // Width, height and state, where 0 stands for a window that is not maximised.
    EXPECT_EQ(ReadTextIfAny(ColorMods::WindowSizeFilePath()), "1300;760;0");
    // Not shown either: the saved size is already there after construction.
    ColorMods again;
    EXPECT_EQ(again.size(), QSize(1300, 760));
}

TEST_F(ColorModsWindow, LayoutHasItsNamedControlsAndMinimum) {
    ColorMods window;
    // Object name and exact meta-object class name. A control swapped for another class with its
    // own meta-object fails here, even if it derives from the listed one.
    const std::pair<const char*, const char*> names[] = {
        {"ColorModsWindow", "tw::ColorMods"},
        {"ProgressOverlay", "QWidget"},
        {"SpinningProgressRing", "QProgressBar"},
        {"ProgressStatusText", "QLabel"},
        {"HeaderBar", "QFrame"},
        {"MaxRestoreButton", "QPushButton"},
        {"MaxRestoreGlyph", "tw::VectorPath"},
        {"CloseButton", "QPushButton"},
        {"LanguageButton", "QPushButton"},
        {"SaveProfileButton", "QPushButton"},
        {"SaveProfileLabel", "QLabel"},
        {"LoadProfileButton", "QPushButton"},
        {"LoadProfileLabel", "QLabel"},
        {"NewListButton", "QPushButton"},
        {"NewListLabel", "QLabel"},
        {"DeleteProfileButton", "QPushButton"},
        {"DeleteProfileLabel", "QLabel"},
        {"ToggleColorPickerButton", "QPushButton"},
        {"ContentGrid", "QWidget"},
        {"ModsListBox", "QListWidget"},
        {"ModsScrollViewer", "QScrollArea"},
        {"Mods", "QWidget"},
        {"ColorPickerColumn", "QFrame"},
        {"ColorPickerPanel", "QWidget"},
        {"ColorPickerTitle", "QLabel"},
        {"AvaloniaColorPicker", "tw::ColorModsSpectrum"},
        {"RedInput", "QLineEdit"},
        {"GreenInput", "QLineEdit"},
        {"BlueInput", "QLineEdit"},
        {"ColorPreview", "QFrame"},
        {"RecentColorsLabel", "QLabel"},
        {"RecentColorsPanel", "QWidget"},
        {"ApplyColorButton", "QPushButton"},
        {"ViewModeToggleButton", "QPushButton"},
        {"SearchBox", "QLineEdit"},
        {"SearchButton", "QPushButton"},
        {"OpenJsonButton", "QPushButton"},
        {"EditJsonLabel", "QLabel"},
        {"ApplyFullProfileButton", "QPushButton"},
        {"ApplyProfileLabel", "QLabel"},
    };
    // Guards the table itself, so that a row dropped from it by accident does not quietly shrink
    // the test.
    ASSERT_EQ(std::size(names), 40u);
    for (const auto& [name, type] : names) {
        SCOPED_TRACE(name);
        // findChild looks only at descendants, so the window can't find itself and is handled
        // apart.
        QObject* found = QString::fromLatin1(name) == "ColorModsWindow"
                             ? static_cast<QObject*>(&window)
                             : window.findChild<QObject*>(QString::fromLatin1(name));
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->metaObject()->className(), type);
        // Names must be unique, or findChild could return the wrong widget. The count covers
        // descendants only, so the window's own name must come up 0 times and the others once.
        EXPECT_EQ(window.findChildren<QObject*>(QString::fromLatin1(name)).size(),
                  QString::fromLatin1(name) == "ColorModsWindow" ? 0 : 1);
    }
    EXPECT_EQ(window.windowTitle(), "Color Mods Editor");
    EXPECT_EQ(window.size(), QSize(1220, 700));
    EXPECT_EQ(window.minimumSize(), QSize(1220, 700));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.font().families().contains("Verdana"));

    // The sixteen colours in order, each filled with its own tag.
    std::vector<QString> tags;
    for (QPushButton* button : window.PredefinedColorButtons) tags.push_back(button->property("Tag").toString());
    EXPECT_EQ(tags, ColorMods::PredefinedColorTags());
    ASSERT_EQ(tags.size(), 16u);
    EXPECT_EQ(tags.front(), "#FF0000");
    EXPECT_EQ(tags.back(), "#CCCCCC");
    // Must hold before index 5 is used below. The Tag of a recent colour button is its slot number
    // as text, counted from 0.
    ASSERT_EQ(window.RecentColorButtons.size(), 6u);
    EXPECT_EQ(window.RecentColorButtons[5]->property("Tag").toString(), "5");

    EXPECT_EQ(window.AvaloniaColorPicker->size(), QSize(280, 220));
    EXPECT_EQ(window.ModsListBox->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(window.SearchBox->placeholderText(), "search...");
    EXPECT_EQ(window.ViewModeToggleButton->text(), "View Search");
}

TEST_F(ColorModsWindow, ShownWindowStaysAtLeastItsMinimumAndEdgeDragResizes) {
    ColorMods window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Both sides are below the minimum, so the resize has to end at 1220 by 700.
    window.resize(800, 400);
    EXPECT_EQ(window.size(), QSize(1220, 700));

    // A drag on the right edge grows the window; one past the minimum stops there.
    const QPoint edge(window.width() - 2, window.height() / 2);
    // Sends the press to the innermost widget under the point, as a real pointer would, or to the
    // window where no child lies there. The edge drag thus has to work even when a child covers
    // the border.
    QWidget* target = window.childAt(edge) ? window.childAt(edge) : &window;
    const QPoint local = target->mapFrom(&window, edge);
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    // The event names the left button as held; without that it would be a plain hover and no drag.
    // Positions are given in the target's own coordinates and in global ones, 100 pixels to the
    // right of the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(local + QPoint(100, 0)),
                     QPointF(target->mapToGlobal(local + QPoint(100, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QTest::mouseRelease(target, Qt::LeftButton, {}, local + QPoint(100, 0));
    // 1220 from the start plus the 100 of the drag.
    EXPECT_EQ(window.width(), 1320);

    const QPoint edge2(window.width() - 2, window.height() / 2);
    // The edge has moved with the growth, from x = 1218 to x = 1318, so point and target are
    // worked out again.
    QWidget* target2 = window.childAt(edge2) ? window.childAt(edge2) : &window;
    const QPoint local2 = target2->mapFrom(&window, edge2);
    QTest::mousePress(target2, Qt::LeftButton, {}, local2);
    QMouseEvent shrink(QEvent::MouseMove, QPointF(local2 - QPoint(500, 0)),
                       QPointF(target2->mapToGlobal(local2 - QPoint(500, 0))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(target2, &shrink);
    QTest::mouseRelease(target2, Qt::LeftButton, {}, local2 - QPoint(500, 0));
    // The drag asks for 1320 - 500 = 820, which is below the minimum, so the width stops at 1220.
    EXPECT_EQ(window.width(), 1220);
}

TEST_F(ColorModsWindow, LanguageClicksCycleAndSaveEachTime) {
    ColorMods window;
    window.show();
    ASSERT_EQ(window.LanguageStep(), 0);
    // Five clicks from step 0 go through the other four languages and wrap round to 0.
    const std::int32_t expected[] = {1, 2, 3, 4, 0};
    for (std::int32_t step : expected) {
        SCOPED_TRACE(step);
        // Removed before the click, so that finding the file afterwards proves this click wrote it
        // and not an earlier one.
        fs::remove(Settings().SettingsFilePath());
        QTest::mouseClick(window.LanguageButton, Qt::LeftButton);
        EXPECT_EQ(window.LanguageStep(), step);
        ASSERT_TRUE(fs::exists(Settings().SettingsFilePath()));
        EXPECT_EQ(Settings().LoadLanguageStep(-1, 0, 5), step);
        EXPECT_EQ(window.windowTitle(), ColorModsTranslationCatalog::Get(step).WindowTitle);
        EXPECT_EQ(window.SaveProfileLabel->text(), ColorModsHeaderTextFor(ColorModsHeaderText::SaveProfileLabel, step));
    }
}

TEST_F(ColorModsWindow, SavedLanguageIsTakenWhenShown) {
    ASSERT_TRUE(Settings().SaveLanguageStep(3));
    ColorMods window;
    // Construction alone leaves the step at 0 although 3 is already on disk; show is what loads it
    // and puts the texts in.
    EXPECT_EQ(window.LanguageStep(), 0);
    window.show();
    EXPECT_EQ(window.LanguageStep(), 3);
    EXPECT_EQ(window.windowTitle(), ColorModsTranslationCatalog::Get(3).WindowTitle);
}

TEST_F(ColorModsWindow, HeaderPressesDragOrToggleExceptOnControls) {
    ColorMods window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The two spies tell a press that starts a window move from a double press that toggles the
    // maximised state, both reported by the frame.
    QSignalSpy moves(window.Frame(), &ToolWindowFrame::HeaderMoveStarted);
    QSignalSpy toggles(window.Frame(), &ToolWindowFrame::HeaderDoublePressed);

    struct Press {
        const char* What;
        QWidget* Target;
        bool Moves;
    };
    // Away from the edges, inside the header.
    const QPoint onHeader(window.HeaderBar->width() / 2 + 200, window.HeaderBar->height() / 2);
    const Press presses[] = {
        {"header", window.HeaderBar, true},
        {"language button", window.LanguageButton, false},
        {"a predefined colour", window.PredefinedColorButtons[3], false},
        {"search box", window.SearchBox, false},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.What);
        moves.clear();
        toggles.clear();
        // Positions are in the target's own coordinates. The header is pressed away from its
        // controls, the others in the middle.
        const QPoint at = press.Target == window.HeaderBar ? onHeader : press.Target->rect().center();
        // Read anew for each row because the window is shared: the header row leaves it maximised,
        // and the rows after it must leave that state alone.
        const bool wasMaximized = window.isMaximized();
        QTest::mousePress(press.Target, Qt::LeftButton, {}, at);
        QTest::mouseRelease(press.Target, Qt::LeftButton, {}, at);
        QTest::mouseDClick(press.Target, Qt::LeftButton, {}, at);
        // Asks only for more than none, since the double click can bring presses of its own on top
        // of the single one. The toggle, by contrast, must come exactly once.
        EXPECT_EQ(moves.size() > 0, press.Moves);
        EXPECT_EQ(toggles.size(), press.Moves ? 1 : 0);
        EXPECT_EQ(window.isMaximized(), press.Moves ? !wasMaximized : wasMaximized);
    }
    // A double press on the header of a maximised window restores it.
    window.showMaximized();
    QTest::mouseDClick(window.HeaderBar, Qt::LeftButton, {}, onHeader);
    EXPECT_FALSE(window.isMaximized());
}

TEST_F(ColorModsWindow, MaxRestoreButtonTogglesAndTheGlyphFollows) {
    ColorMods window;
    window.show();
    // The glyph shows the state the window is in: one square while normal, two while maximised. It
    // must follow both clicks.
    EXPECT_EQ(window.MaxRestoreGlyph->property("GlyphData").toString(), ToolWindowFrame::kOneSquare);
    QTest::mouseClick(window.MaxRestoreButton, Qt::LeftButton);
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.MaxRestoreGlyph->property("GlyphData").toString(), ToolWindowFrame::kTwoSquares);
    QTest::mouseClick(window.MaxRestoreButton, Qt::LeftButton);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.MaxRestoreGlyph->property("GlyphData").toString(), ToolWindowFrame::kOneSquare);
    QTest::mouseClick(window.CloseButton, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ColorModsWindow, ClosingTheMainWindowClosesItAndWritesItsFiles) {
    QWidget mainWindow;
    mainWindow.show();
    // The main window comes in as the second argument and there is no host. Closing that window
    // has to close this one too, though the test owns both on the stack.
    ColorMods window(nullptr, &mainWindow);
    QSignalSpy closed(&window, &ColorMods::Closed);
    window.show();
    QTest::mouseClick(window.LanguageButton, Qt::LeftButton);
    // The click already saved step 1. Removing the file means the load at the end can only see 1
    // if closing writes the settings again.
    fs::remove(Settings().SettingsFilePath());
    mainWindow.close();
    // Polls while events are handled, since the editor need not be closed by the time
    // mainWindow.close() returns.
    QTRY_VERIFY(!window.isVisible());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(fs::exists(ColorMods::WindowSizeFilePath()));
    EXPECT_EQ(Settings().LoadLanguageStep(-1, 0, 5), 1);
}

TEST_F(ColorModsWindow, OverlayTakesThePointerButDimsNothing) {
    ColorMods window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The button's centre in window coordinates, so that childAt and the pixel reads look at the
    // same spot.
    const QPoint at = window.LanguageButton->mapTo(&window, window.LanguageButton->rect().center());
    const QColor before = test::PixelAt(window, at);
    window.ProgressOverlay->show();
    // childAt gives the topmost widget, so the overlay and not the button would get a click here.
    EXPECT_EQ(window.childAt(at), window.ProgressOverlay);
    // The same pixel before and after: the overlay blocks input but paints nothing over the
    // content.
    EXPECT_EQ(test::Argb(test::PixelAt(window, at)), test::Argb(before));
    EXPECT_EQ(window.ProgressOverlay->geometry().size(), window.size());
}

TEST_F(ColorModsWindow, SpectrumPicksByHueAndSaturationAndSetColorIsSilent) {
    test::Shell();
    ColorModsSpectrum spectrum;
    QSignalSpy changed(&spectrum, &ColorModsSpectrum::ColorChanged);
    spectrum.setColor(QColor(255, 0, 0));
    EXPECT_EQ(changed.size(), 0);
    // Full value: the top left is red, the bottom is white, the middle column cyan.
    EXPECT_EQ(spectrum.ColorAt({0, 0}), QColor(255, 0, 0));
    // Row 219 is the last of the 220 rows, where saturation has gone down to nothing and the full
    // value leaves white.
    EXPECT_EQ(spectrum.ColorAt({0, 219}), QColor(255, 255, 255));
    const QColor middle = spectrum.ColorAt({140, 0});
    EXPECT_EQ(middle.red(), 0);
    // Column 140 of 280 is about halfway round the hue circle, near 180 degrees. Whole pixels
    // needn't hit cyan exactly, so green gets a lower bound and not a fixed 255.
    EXPECT_GT(middle.green(), 240);
    QTest::mouseClick(&spectrum, Qt::LeftButton, {}, QPoint(140, 0));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][1].value<QColor>(), middle);
    EXPECT_EQ(spectrum.color(), middle);
}

TEST_F(ColorModsWindow, DisplayMessageLeavesOneMessageInThePanel) {
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    // Two widgets of different classes, so clearing the panel can't depend on the old content
    // being a single label. The layout hands them to the panel, which owns them.
    layout->addWidget(new QLabel("old one"));
    layout->addWidget(new QPushButton("old two"));
    ColorMods::DisplayMessage(&panel, "GGPK/Index not loaded");
    // No event loop runs in this test, so widgets given up with deleteLater would still be
    // children of the panel. This carries out the pending deletions before the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget*> children = panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    const auto* text = qobject_cast<QLabel*>(children[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "GGPK/Index not loaded");
    EXPECT_EQ(text->font().pixelSize(), 12);
}

// Adds nothing to its base; it only groups the colour tests under a name of their own.
class ColorChoosing : public ColorModsWindow {};

TEST_F(ColorChoosing, RgbInputsTakeOnlyBytesAndWriteTheNumbersBack) {
    ColorMods window;
    window.show();
    // One field outside 0 to 255 holds back the whole colour, so the valid zeros in the other two
    // change nothing and the starting colour stays.
    window.RedInput->setText("256");
    window.GreenInput->setText("0");
    window.BlueInput->setText("0");
    EXPECT_EQ(window.CurrentColor(), QColor(49, 51, 56));  // 256 is no byte
    struct Row {
        const char* Red;
        const char* Green;
        const char* Blue;
        QColor Expected;
        const char* RedShown;
    };
    // The rows share one window, so the colour carries over: "-1" and "abc" are refused and leave
    // (12, 8, 9) from the row before. Accepted text is rewritten as the plain number, "007" as "7"
    // and " +12 " as "12", while refused text stays as typed.
    const Row rows[] = {
        {"255", "255", "255", QColor(255, 255, 255), "255"},
        {"007", "8", "9", QColor(7, 8, 9), "7"},
        {" +12 ", "8", "9", QColor(12, 8, 9), "12"},
        {"-1", "8", "9", QColor(12, 8, 9), "-1"},
        {"abc", "8", "9", QColor(12, 8, 9), "abc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Red);
        window.GreenInput->setText(row.Green);
        window.BlueInput->setText(row.Blue);
        // Red goes in last, so the colour checked below is taken when the three fields hold this
        // row's values and not a mix with the row before.
        window.RedInput->setText(row.Red);
        EXPECT_EQ(window.CurrentColor(), row.Expected);
        EXPECT_EQ(window.RedInput->text(), row.RedShown);
    }
    EXPECT_TRUE(window.RecentColors().empty());  // typing adds no recent colour
}

TEST_F(ColorChoosing, PredefinedColoursFillTheRecentButtons) {
    ColorMods window;
    window.show();
    // Empty slots first.
    for (QPushButton* button : window.RecentColorButtons) {
        // A slot without a colour can't be clicked, and its tooltip says why.
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), "No color used yet");
    }
    QPushButton* red = window.PredefinedColorButtons[0];
    QTest::mouseClick(red, Qt::LeftButton);
    QTest::mouseClick(red, Qt::LeftButton);
    EXPECT_EQ(window.RecentColors().size(), 1u);  // the same colour twice is one
    EXPECT_EQ(window.CurrentColor(), QColor(255, 0, 0));
    EXPECT_EQ(window.RedInput->text(), "255");
    EXPECT_EQ(window.RecentColorButtons[0]->toolTip(), "RGB(255, 0, 0)");
    EXPECT_TRUE(window.RecentColorButtons[0]->isEnabled());
    EXPECT_FALSE(window.RecentColorButtons[1]->isEnabled());

    // Seven distinct colours: the oldest (red) drops out, the newest comes first.
    for (int i = 1; i <= 6; ++i) QTest::mouseClick(window.PredefinedColorButtons[std::size_t(i)], Qt::LeftButton);
    // Red and the six colours after it make seven, one more than the list holds.
    ASSERT_EQ(window.RecentColors().size(), 6u);
    EXPECT_EQ(window.RecentColorButtons[0]->toolTip(), "RGB(0, 255, 0)");  // #00FF00, the seventh
    for (QPushButton* button : window.RecentColorButtons) EXPECT_NE(button->toolTip(), "RGB(255, 0, 0)");

    // A recent click moves the spectrum and fills the inputs, and applies nothing.
    QTest::mouseClick(window.RecentColorButtons[5], Qt::LeftButton);
    EXPECT_EQ(window.CurrentColor(), QColor(0xFF, 0x80, 0x80));
    EXPECT_EQ(window.AvaloniaColorPicker->color(), QColor(0xFF, 0x80, 0x80));
    EXPECT_EQ(window.GreenInput->text(), "128");
    // Choosing a recent colour neither adds an entry nor moves it to the front, so slot 0 still
    // has the newest predefined one.
    EXPECT_EQ(window.RecentColors().size(), 6u);
    EXPECT_EQ(window.RecentColorButtons[0]->toolTip(), "RGB(0, 255, 0)");

    // Kept over closing.
    window.close();
    ColorMods again;
    again.show();
    EXPECT_EQ(again.RecentColorButtons[0]->toolTip(), "RGB(0, 255, 0)");
}

TEST_F(ColorChoosing, PickerToggleSetsTheColumnsAndItsText) {
    ColorMods window;
    window.show();
    // No language was saved for this test, so the window uses the texts of step 0.
    const ColorModsTranslationResult texts = ColorModsTranslationCatalog::Get(0);
    // The list takes the free width and the picker column gets the number after the comma: 0 while
    // hidden, 330 while open. The tooltip names what the next click does.
    EXPECT_EQ(window.ContentColumns(), "*,0");
    EXPECT_EQ(window.ToggleColorPickerButton->toolTip(), texts.ShowPicker);
    QTest::mouseClick(window.ToggleColorPickerButton, Qt::LeftButton);
    EXPECT_EQ(window.ContentColumns(), "*,330");
    EXPECT_EQ(window.ToggleColorPickerButton->toolTip(), texts.HidePicker);
    // The whole spectrum fits inside the column.
    EXPECT_TRUE(window.ColorPickerColumn->rect().contains(
        QRect(window.AvaloniaColorPicker->mapTo(window.ColorPickerColumn, QPoint()), window.AvaloniaColorPicker->size())));
    QTest::mouseClick(window.ToggleColorPickerButton, Qt::LeftButton);
    EXPECT_EQ(window.ContentColumns(), "*,0");
    EXPECT_EQ(window.ToggleColorPickerButton->toolTip(), texts.ShowPicker);

    // The spectrum sets the colour and the inputs.
    QTest::mouseClick(window.ToggleColorPickerButton, Qt::LeftButton);
    // Red gives the spectrum the full value of 255. The press on the bottom row then has no
    // saturation, which makes white; from a darker colour it would make a grey.
    window.AvaloniaColorPicker->setColor(QColor(255, 0, 0));
    QTest::mouseClick(window.AvaloniaColorPicker, Qt::LeftButton, {}, QPoint(0, 219));
    EXPECT_EQ(window.CurrentColor(), QColor(255, 255, 255));
    EXPECT_EQ(window.BlueInput->text(), "255");
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

class ModList : public ColorModsWindow {
protected:
    // Fills in the same numbers for each entry, so tests differ only in the mod line, its file and
    // the disabled flag.
    static ColorModEntry E(const char* line, const char* file, bool disabled = false) {
        return ColorModEntry(QString::fromUtf8(line), 200, 10, 10, QString::fromUtf8(file), disabled, {}, {});
    }
    // Writes the list straight to disk, behind the back of an open window. ASSERT_TRUE needs a
    // void function and on failure leaves only this helper, so the calling test still runs on.
    static void SaveList(const std::vector<ColorModEntry>& list) {
        ASSERT_TRUE(ColorModsStore([] { return App::DataPath(); }).Save(list));
    }
    static std::vector<ColorModEntry> LoadList() { return ColorModsStore([] { return App::DataPath(); }).Load(); }
    // The list owns the row widgets. Look them up again after anything that can rebuild the rows,
    // and don't keep an old pointer.
    static QWidget* RowWidget(ColorMods& w, int row) { return w.ModsListBox->itemWidget(w.ModsListBox->item(row)); }
};

TEST_F(ModList, RowsByFileWithTheDisabledLookAndTheEnableToggle) {
    // "a.txt" and "A.txt" differ only in case and share one heading. Two headings and three mods
    // make the five rows below, where the saved order of the first two mods is swapped.
    SaveList({E("b <rgb(1,2,3)>life", "a.txt"), E("mana", "A.txt", true), E("armour", "b.txt")});
    ColorMods window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.ModsListBox->count(), 5);  // A.txt, mana, b, b.txt, armour
    EXPECT_EQ(window.ModsRows()[0].AsHeader()->FileName, QStringLiteral("A.txt"));
    EXPECT_FALSE(window.ModsListBox->item(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(RowWidget(window, 0)->findChild<QLabel*>("ModsHeaderText")->text(), QStringLiteral("A.txt"));

    QWidget* enabled = RowWidget(window, 2);
    // The colour markup inside the line is left out of the label: "b <rgb(1,2,3)>life" reads "b
    // life".
    EXPECT_EQ(enabled->findChild<QLabel*>("ModLineText")->text(), QStringLiteral("b life"));
    EXPECT_EQ(enabled->graphicsEffect(), nullptr);
    EXPECT_EQ(enabled->findChild<QPushButton*>("EnableButton")->toolTip(),
              QStringLiteral("Disable (exclude from apply)"));
    EXPECT_EQ(enabled->findChild<QPushButton*>("DeleteButton")->toolTip(), QStringLiteral("Remove this mod from list"));

    QWidget* disabled = RowWidget(window, 1);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(disabled->graphicsEffect());
    // Stops here if the row has no opacity effect, since the next line reads through the pointer.
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.8);
    EXPECT_TRUE(disabled->findChild<QLabel*>("ModLineText")->styleSheet().contains("#ff7e8790"));
    auto* enable = disabled->findChild<QPushButton*>("EnableButton");
    EXPECT_EQ(enable->toolTip(), QStringLiteral("Enable (include in apply)"));
    EXPECT_EQ(enable->findChild<TtwIcon*>()->PaintColor(), QColor("#7E8790"));

    QTest::mouseClick(enable, Qt::LeftButton);
    // This index counts saved entries, where mana was put second. Row 1 of the widget list is mana
    // for another reason, as the heading takes row 0.
    EXPECT_FALSE(LoadList()[1].IsDisabled);
    // Fetched again instead of using the pointer from before the click, because the toggle may
    // have replaced the row's widget.
    EXPECT_EQ(RowWidget(window, 1)->graphicsEffect(), nullptr);
    EXPECT_EQ(RowWidget(window, 1)->findChild<QPushButton*>("EnableButton")->toolTip(),
              QStringLiteral("Disable (exclude from apply)"));
}

TEST_F(ModList, AHeadingSelectedWithItemsDropsOutAndTheEmptyListSaysSo) {
    SaveList({E("life", "a.txt"), E("mana", "a.txt")});
    ColorMods window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ModsListBox->selectAll();
    // Selects item by item as well, so the heading is asked for directly too and must still end up
    // unselected.
    for (int i = 0; i < window.ModsListBox->count(); ++i) window.ModsListBox->item(i)->setSelected(true);
    EXPECT_FALSE(window.ModsListBox->item(0)->isSelected());
    EXPECT_TRUE(window.ModsListBox->item(1)->isSelected());
    EXPECT_TRUE(window.ModsListBox->item(2)->isSelected());

    SaveList({});
    // Saving alone does not reach the open window; this call makes it read the list from disk
    // again.
    window.ReloadModsRows();
    // An empty list is shown as one heading row that carries the message, so the count is 1 and
    // not 0.
    ASSERT_EQ(window.ModsListBox->count(), 1);
    EXPECT_EQ(window.ModsRows()[0].AsHeader()->FileName, QStringLiteral("No saved color mods. Use search to add mods!"));
}

TEST_F(ModList, TypingFiltersInTheListViewOnlyAndTheSearchViewPrompts) {
    SaveList({E("+10 to maximum Life", "a.txt"), E("mana", "b.txt")});
    ColorMods window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClicks(window.SearchBox, "lif");
    // "lif" matches "Life" whatever the case. The heading of a.txt stays with its one match, and
    // b.txt goes together with its heading.
    EXPECT_EQ(window.ModsListBox->count(), 2);
    QTest::keyClicks(window.SearchBox, "ex");
    ASSERT_EQ(window.ModsListBox->count(), 1);
    // The second burst of keys adds to the first, so the filter is "lifex". With no match, the
    // list holds a single heading row that quotes the term.
    EXPECT_EQ(window.ModsRows()[0].AsHeader()->FileName, QStringLiteral("No mods found matching: 'lifex'"));

    QTest::mouseClick(window.ViewModeToggleButton, Qt::LeftButton);
    EXPECT_FALSE(window.IsViewingList());
    // Switching views swaps the two widgets and empties the box, so a list filter is not carried
    // over as a search term.
    EXPECT_TRUE(window.ModsListBox->isHidden());
    EXPECT_FALSE(window.ModsScrollViewer->isHidden());
    EXPECT_TRUE(window.SearchBox->text().isEmpty());
    auto* prompt = window.Mods->findChild<QLabel*>("SearchPromptText");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), QStringLiteral("Enter your search term above and press Enter or click Search"));
    const auto rowsBefore = window.ModsRows();
    // Typed without Enter, so no search starts, and the list rows must not be filtered behind the
    // hidden view.
    QTest::keyClicks(window.SearchBox, "mana");
    EXPECT_EQ(window.ModsRows(), rowsBefore);  // no search, no filter
    EXPECT_TRUE(window.SearchResultsWithFiles().empty());

    // Back in the list view the filter is gone.
    QTest::mouseClick(window.ViewModeToggleButton, Qt::LeftButton);
    EXPECT_TRUE(window.IsViewingList());
    EXPECT_TRUE(window.SearchBox->text().isEmpty());
    // Two headings and two mods: the full list is back.
    EXPECT_EQ(window.ModsListBox->count(), 4);
}

TEST_F(ModList, ListMenuOnlyInTheListViewRefreshesAndClosesOnAPressOutside) {
    SaveList({E("life", "a.txt")});
    ColorMods window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(window.ViewModeToggleButton, Qt::LeftButton);
    // Emits the list's signal directly, which also works while the list is hidden. The window
    // itself must then refuse to open the menu in the search view.
    emit window.ModsListBox->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(window.ViewListContextPopup(), nullptr);
    QTest::mouseClick(window.ViewModeToggleButton, Qt::LeftButton);

    // Changes the list on disk only, so the open window still shows one mod and Refresh has
    // something to bring in.
    SaveList({E("life", "a.txt"), E("mana", "b.txt")});
    emit window.ModsListBox->customContextMenuRequested(QPoint(5, 5));
    // QPointer turns null when the popup is deleted, so the test can look at it after it closes
    // without touching a dead widget.
    QPointer<QWidget> popup = window.ViewListContextPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    auto* refresh = popup->findChild<QPushButton*>("ContextRefreshButton");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->text(), QStringLiteral("Refresh"));
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Two files with one mod each give 2 + 2 = 4 rows, where the old list had 2. The refresh also
    // closes its menu, as the next check shows.
    EXPECT_EQ(window.ModsListBox->count(), 4);
    EXPECT_EQ(window.ViewListContextPopup(), nullptr);

    emit window.ModsListBox->customContextMenuRequested(QPoint(5, 5));
    popup = window.ViewListContextPopup();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(window.ModsListBox->viewport(), Qt::LeftButton, {}, QPoint(20, 200));
    // Gives the event loop a moment, as the popup may be hidden or deleted only after the press
    // returns.
    QTest::qWait(10);
    // Both ends are accepted, deleted or merely hidden. The null check must come first, as the
    // second half reads through the pointer.
    EXPECT_TRUE(popup.isNull() || !popup->isVisible());
}

TEST_F(ModList, TheSearchViewShowsThePromptBeforeAnySearchAndTheLastResultsAfterOne) {
    twtest::BundleIndexBuilder b;
    // Three descriptions, two with Life in their text and one with Mana, so a search for life has
    // both lines to find and one to leave out.
    b.Add("Folders/a", "metadata/statdescriptions/stat_descriptions.txt",
          twtest::StatDescriptionBuilder()
              .Block({{"base_maximum_life"}, {{"#", "+{0} to maximum Life", ""}}, {}})
              .Block({{"maximum_life_+%"}, {{"#", "{0}% increased maximum Life", ""}}, {}})
              .Block({{"base_maximum_mana"}, {{"#", "+{0} to maximum Mana", ""}}, {}})
              .Bytes(GameTextEncoding::Utf16LeWithMark));
    // Declared before the window and so destroyed after it; the window holds a pointer to this
    // host.
    twtest::FakeColorModsHost host(b);
    ColorMods window(&host, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto lineTexts = [&] {
        QStringList texts;
        // Result labels are named line1, line2 and so on. The loop stops at the first number
        // without a label, so it returns an empty list while the prompt is showing.
        for (int i = 1; auto* label = window.Mods->findChild<QLabel*>(QStringLiteral("line%1").arg(i)); ++i)
            texts.push_back(label->text());
        return texts;
    };

    QTest::mouseClick(window.ViewModeToggleButton, Qt::LeftButton);
    EXPECT_NE(window.Mods->findChild<QLabel*>("SearchPromptText"), nullptr);
    EXPECT_TRUE(lineTexts().isEmpty());

    QTest::keyClicks(window.SearchBox, "LIFE");
    // Return starts the search. The term is in capitals while the texts say Life, so the match
    // must ignore case.
    QTest::keyClick(window.SearchBox, Qt::Key_Return);
    // The results come in later, so this waits for both in steps of 5 ms, for about 10 seconds at
    // most. If they don't arrive, the comparison below fails and the test does not hang.
    for (int i = 0; i < 2000 && window.SearchResultsWithFiles().size() < 2; ++i) QTest::qWait(5);
    const QStringList found = {QStringLiteral("+{0} to maximum Life"), QStringLiteral("{0}% increased maximum Life")};
    // Compares the whole list, so the order counts and the Mana line must be absent. The {0}
    // placeholders are shown as they stand.
    EXPECT_EQ(lineTexts(), found);

    // Away to the list and back: the last results again, not the prompt.
    QTest::mouseClick(window.ViewModeToggleButton, Qt::LeftButton);
    EXPECT_TRUE(window.IsViewingList());
    QTest::mouseClick(window.ViewModeToggleButton, Qt::LeftButton);
    // The prompt belongs only to a search view that has had no search yet. Here the earlier lines
    // must be back without pressing Return again.
    EXPECT_EQ(window.Mods->findChild<QLabel*>("SearchPromptText"), nullptr);
    EXPECT_EQ(lineTexts(), found);
}

}  // namespace
}  // namespace tw
