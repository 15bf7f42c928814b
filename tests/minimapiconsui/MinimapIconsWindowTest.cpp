/*
 * Drives the minimap icon dialogs from the smallest part up: the preview of a single icon, the
 * picker, the editor that holds the rules without a window, the full window, and the call that
 * opens it and stores the result. Most tests use a generated atlas whose cells have a colour
 * computed from their number, so a pixel tells which icon was drawn. Clicks are given in shown
 * coordinates, which are atlas pixels times the display scale. Settings and window bounds go to
 * files, so tests that depend on their absence remove them first.
 */
#include "minimapicons/IconAtlas.h"
#include "minimapicons/MinimapIconSettingsStore.h"
#include "minimapicons/MinimapIconsEditor.h"
#include "minimapicons/ui/IconAtlasPickerWindow.h"
#include "minimapicons/ui/IconPreview.h"
#include "minimapicons/ui/MinimapIconsConfigWindow.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/app/ConfigHomeTest.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/dds/DdsBuilder.h"
#include "themes/TwThemeManager.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace tw {
namespace {

using twtest::ReadTextIfAny;
using twtest::WriteText;

using testing::Bytes;

// Six rows: 896 × 384 pixels, icons 1 to 83.
Bytes SyntheticAtlas(int rows = 6) { return testing::NumberedAtlasDds(rows, IconAtlas::GetIconNumberForGridCell); }

// The fill colour of a cell of the synthetic atlas (away from its digits and frame).
QColor CellColour(int number) {
    // Must agree with the colours the atlas builder paints. For icon 16: 848 % 100 = 48 and 592 %
    // 120 = 112, giving (60, 128, 152).
    return QColor(60, 80 + (number * 53) % 100, 40 + (number * 37) % 120);
}

// A point in shown coordinates inside a grid cell.
QPointF Shown(int row, int column, int dx = 10, int dy = 10) {
    // Rows and columns count from 0 and cells are 64 atlas pixels wide and high. With a scale of
    // 0.68, Shown(3, 6) is (394 × 0.68, 202 × 0.68), about (268, 137). The default offset of 10
    // keeps the point off the cell's edge.
    return QPointF((column * 64 + dx) * IconAtlas::AtlasDisplayScale, (row * 64 + dy) * IconAtlas::AtlasDisplayScale);
}

// The aliases below give each group its own suite name in the test output while all of them use
// this one fixture.
class MinimapUiTest : public test::ConfigHomeTest {};

// ---- The preview ----

using IconPreviewTest = MinimapUiTest;

TEST_F(IconPreviewTest, ShowsTheCellOfItsNumberAndStaysEmptyWithout) {
    const Bytes bytes = SyntheticAtlas();
    const std::optional<QImage> atlas = IconAtlas::TryDecodeDdsBitmap(bytes);
    ASSERT_TRUE(atlas);
    std::unique_ptr<IconPreview> preview(
        IconAtlasPreviews::CreateIconPreview(&*atlas, 16, MinimapIconGame::Poe1, 28, 26));
    EXPECT_EQ(preview->size(), QSize(28, 26));
    EXPECT_EQ(preview->Icon(), 16);
    EXPECT_EQ(preview->Image().size(), QSize(64, 64));
    EXPECT_EQ(preview->Image().pixelColor(5, 5), CellColour(16));

    IconAtlasPreviews::UpdateIconPreview(preview.get(), &*atlas, 31, MinimapIconGame::Poe1);
    // For Poe1 icon 31 spans two cells. Pixel 69 lies 5 pixels into the second one, so equal
    // colours at 5 and 69 show that both halves were taken.
    EXPECT_EQ(preview->Image().size(), QSize(128, 64));
    EXPECT_EQ(preview->Image().pixelColor(5, 5), CellColour(31));
    EXPECT_EQ(preview->Image().pixelColor(69, 5), CellColour(31));

    IconAtlasPreviews::UpdateIconPreview(preview.get(), &*atlas, 31, MinimapIconGame::Poe2);
    // The same number is a single cell for Poe2, so the game has to be passed with each update.
    EXPECT_EQ(preview->Image().size(), QSize(64, 64));

    struct Empty {
        const QImage* Atlas;
        std::optional<int> Icon;
    };
    // Four ways to have nothing to show: no atlas, no icon, 0 as numbers start at 1, and 500 as
    // this atlas ends at 83. The first follows a drawn icon, so the update has to clear the old
    // image and not just skip drawing.
    for (const Empty& c : {Empty{nullptr, 16}, Empty{&*atlas, std::nullopt}, Empty{&*atlas, 0}, Empty{&*atlas, 500}}) {
        IconAtlasPreviews::UpdateIconPreview(preview.get(), c.Atlas, c.Icon, MinimapIconGame::Poe1);
        EXPECT_FALSE(preview->Icon());
        EXPECT_TRUE(preview->Image().isNull());
    }
    // Drawn: the border and the control background around an empty box.
    const QImage shot = test::Render(*preview);
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(TwThemeManager::Current().Border.R, TwThemeManager::Current().Border.G,
                                             TwThemeManager::Current().Border.B));
}

// ---- The picker ----

using AtlasPickerTest = MinimapUiTest;

// The point is relative to the atlas image, not to the window. An empty result can mean a click
// beside the icons or a picker without an image.
std::optional<int> PickerClick(IconAtlasPickerWindow& picker, QPoint at) {
    auto* image = picker.findChild<QWidget*>(QStringLiteral("AtlasImage"));
    if (!image) return std::nullopt;
    QTest::mouseClick(image, Qt::LeftButton, {}, at);
    return picker.Result();
}

TEST_F(AtlasPickerTest, AClickOnAnIconClosesWithItsNumber) {
    const Bytes bytes = SyntheticAtlas(3);  // 192 pixels high
    struct Case {
        QPointF At;
        std::optional<int> Expected;
    };
    // With 14 columns the number is row × 14 + column + 1 up to the wide icon: row 1, column 1
    // gives 16. Row 2, columns 2 and 3 both give 31, so later numbers are one lower than that sum.
    // The click at (63, 63) in column 13 rounds to x = 609, still left of the image's edge at
    // 609.28.
    const Case cases[] = {
        {Shown(2, 2), 31},            // left half of the wide icon
        {Shown(2, 3, 60), 31},        // right half
        {Shown(1, 1), 16},
        {Shown(0, 13, 63, 63), 14},
        {QPointF(13 * 64 * 0.68 + 50, 10), std::nullopt},  // right of column 13
    };
    for (const Case& c : cases) {
        // A hit closes the picker, so each case needs a new one.
        IconAtlasPickerWindow picker(bytes, MinimapIconGame::Poe1);
        picker.show();
        EXPECT_EQ(picker.windowTitle(), "Pick icon");
        EXPECT_EQ(PickerClick(picker, c.At.toPoint()), c.Expected) << c.At.x() << "," << c.At.y();
        // The picker stays open exactly when nothing was picked.
        EXPECT_EQ(picker.isVisible(), !c.Expected.has_value());
    }
}

TEST_F(AtlasPickerTest, TheStripBelowTheLastFullRowKeepsItOpen) {
    // 200 pixels high: three full rows and an 8-pixel strip.
    Bytes pixels(896 * 200 * 4, 0x80);
    const Bytes bytes = testing::DdsWithMasks(896, 200, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, pixels);
    IconAtlasPickerWindow picker(bytes, MinimapIconGame::Poe1);
    picker.show();
    // 195 × 0.68 is cut to 132, which maps back to about row 194 of the pixels. That is past 192,
    // where the third full row ends, so no icon is hit.
    EXPECT_EQ(PickerClick(picker, QPoint(20, static_cast<int>(195 * 0.68))), std::nullopt);
    EXPECT_TRUE(picker.isVisible());
    // The same picker still works after the miss: pixel row 150 is in grid row 2, column 0, which
    // is 2 × 14 + 0 + 1 = 29.
    EXPECT_EQ(PickerClick(picker, QPoint(20, static_cast<int>(150 * 0.68))), 29);
}

TEST_F(AtlasPickerTest, WithoutBytesOnlyTheHintShows) {
    // No bytes and bytes that are no image lead to the same state: no atlas widget, just the hint.
    for (const Bytes& bytes : {Bytes{}, Bytes{1, 2, 3}}) {
        IconAtlasPickerWindow picker(bytes, MinimapIconGame::Poe1);
        picker.show();
        EXPECT_FALSE(picker.HasAtlas());
        EXPECT_EQ(picker.findChild<QWidget*>(QStringLiteral("AtlasImage")), nullptr);
        auto* hint = picker.findChild<QLabel*>(QStringLiteral("AtlasHint"));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), "Open Content.ggpk first to load player.dds atlas.");
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_FALSE(picker.Result());
    }
}

// ---- The editor's rules ----

using MinimapIconsWindow = MinimapUiTest;

// The final 6 is the number of atlas rows, which sets how far down a position still counts as an
// icon.
MinimapIconsEditor Editor(const MinimapIconSettings& settings, MinimapIconGame game = MinimapIconGame::Poe1,
                          int language = 0) {
    return MinimapIconsEditor(settings, {}, language, game, 6);
}

// The order is normal, magic, rare, unique, as in the expected lists below.
std::vector<std::optional<int>> Icons(const MinimapIconSettings& s) {
    return {s.NormalIcon, s.MagicIcon, s.RareIcon, s.UniqueIcon};
}

TEST_F(MinimapIconsWindow, RarityRowsStartFromTheSettingsAndResetToTheRecommended) {
    MinimapIconsEditor editor = Editor(MinimapIconSettingsStore::Load());
    std::vector<std::optional<int>> read;
    for (RarityKind r : kRarityKinds) read.push_back(editor.ReadIcon(r));
    // The starting rare icon is 62 but the recommended one is 218. The two are separate values, so
    // the reset below changes the rare row and leaves the other three as they were.
    EXPECT_EQ(read, (std::vector<std::optional<int>>{196, 48, 62, 201}));
    editor.ResetRecommended();
    EXPECT_EQ(Icons(editor.BuildSettings()), (std::vector<std::optional<int>>{196, 48, 218, 201}));
    EXPECT_EQ(editor.HoverText(), "Recommended icons restored.");

    MinimapIconsEditor second = Editor(MinimapIconSettings::DefaultFor(MinimapIconGame::Poe2), MinimapIconGame::Poe2);
    EXPECT_EQ(second.GetDefaultIcon(RarityKind::Rare), 802);
}

TEST_F(MinimapIconsWindow, TickingUntickingAndTheIconText) {
    MinimapIconsEditor editor = Editor(MinimapIconSettings::Default().WithRareIcon(std::nullopt));
    EXPECT_FALSE(editor.IsChecked(RarityKind::Rare));
    EXPECT_EQ(editor.IconText(RarityKind::Rare), "");
    editor.SetChecked(RarityKind::Rare, true);
    // Ticking a row that has no icon fills in the recommended number, here 218.
    EXPECT_EQ(editor.IconText(RarityKind::Rare), "218");
    // Unticking empties the text and the preview at once, and the row is saved as absent.
    editor.SetChecked(RarityKind::Magic, false);
    EXPECT_EQ(editor.IconText(RarityKind::Magic), "");
    EXPECT_FALSE(editor.PreviewIcon(RarityKind::Magic));
    const MinimapIconSettings saved = editor.BuildSettings();
    EXPECT_EQ(Icons(saved), (std::vector<std::optional<int>>{196, std::nullopt, 218, 201}));
    EXPECT_EQ(saved.DefaultCustomMarkersSeeded, true);
    // The editor changes the rarity icons and has to carry the custom markers through untouched.
    EXPECT_EQ(saved.CustomMarkers, MinimapIconSettings::Default().CustomMarkers);

    // A text ticks its row; texts that do not parse read as absent.
    struct Case {
        const char* Text;
        bool Checked;
        std::optional<int> Read;
    };
    // Spaces around the number and a plus sign are accepted. Zero, negative numbers and other text
    // tick the row but read as absent, so a ticked row does not guarantee an icon.
    const Case cases[] = {{" 77 ", true, 77}, {"+5", true, 5}, {"0", true, std::nullopt},
                          {"-3", true, std::nullopt}, {"x1", true, std::nullopt}};
    for (const Case& c : cases) {
        // Unticked first, so that a tick seen afterwards comes from setting the text.
        editor.SetChecked(RarityKind::Normal, false);
        editor.SetIconText(RarityKind::Normal, QString::fromUtf8(c.Text));
        EXPECT_EQ(editor.IsChecked(RarityKind::Normal), c.Checked) << c.Text;
        EXPECT_EQ(editor.ReadIcon(RarityKind::Normal), c.Read) << c.Text;
    }
}

TEST_F(MinimapIconsWindow, AtlasClicksGoToTheActiveRarity) {
    MinimapIconsEditor editor = Editor(MinimapIconSettings::Default().WithMagicIcon(std::nullopt));
    editor.PressRow(RarityKind::Magic);
    // A point left of the atlas is outside the grid and brings back the general hint.
    editor.AtlasMoved(QPointF(-5, 5));
    EXPECT_EQ(editor.HoverText(), "Click Pick, then click an atlas icon.");
    editor.AtlasMoved(Shown(0, 0));
    EXPECT_EQ(editor.HoverText(), "Click to select this atlas icon.");
    // Icon 48 is row 3, column 6.
    editor.AtlasPressed(Shown(3, 6));
    EXPECT_TRUE(editor.IsChecked(RarityKind::Magic));
    EXPECT_EQ(editor.ReadIcon(RarityKind::Magic), 48);
    EXPECT_EQ(editor.HoverText(), "Magic icon = 48");
    editor.AtlasPressed(Shown(2, 3, 40));
    EXPECT_EQ(editor.ReadIcon(RarityKind::Magic), 31);
    editor.AtlasPressed(Shown(6, 0));  // below the six rows: nothing
    EXPECT_EQ(editor.ReadIcon(RarityKind::Magic), 31);
    // Pick makes unique the active row, so the next press must leave magic at 31.
    editor.Pick(RarityKind::Unique);
    editor.AtlasPressed(Shown(0, 4));
    EXPECT_EQ(editor.HoverText(), "Unique icon = 5");
    EXPECT_EQ(editor.ReadIcon(RarityKind::Magic), 31);

    int icon = -1;
    // The output is set to 0 on failure, so the -1 does not survive. A NaN coordinate counts as
    // position 0: here 1e300 still puts the point below the grid, while two NaNs below land on the
    // first cell, icon 1.
    EXPECT_FALSE(editor.TryGetIconAtPosition(QPointF(std::nan(""), 1e300), icon));
    EXPECT_EQ(icon, 0);
    EXPECT_TRUE(editor.TryGetIconAtPosition(QPointF(std::nan(""), std::nan("")), icon));
    EXPECT_EQ(icon, 1);
}

TEST_F(MinimapIconsWindow, LanguageIsClamped) {
    struct Case {
        int Step;
        const char* Hover;
    };
    // Steps outside the range take the nearest end: -1 behaves like 0 and 7 like 4.
    const Case cases[] = {{-1, "Click Pick, then click an atlas icon."},
                          {0, "Click Pick, then click an atlas icon."},
                          {4, "Нажмите Выбрать, затем иконку в атласе."},
                          {7, "Нажмите Выбрать, затем иконку в атласе."}};
    for (const Case& c : cases) {
        EXPECT_EQ(Editor(MinimapIconSettings::Default(), MinimapIconGame::Poe1, c.Step).HoverText(),
                  QString::fromUtf8(c.Hover))
            << c.Step;
    }
}

// ---- The window ----

using MinimapIconsWindowUi = MinimapUiTest;

TEST_F(MinimapIconsWindowUi, RowsButtonsAndTheResult) {
    const Bytes bytes = SyntheticAtlas();
    MinimapIconsConfigWindow window(MinimapIconSettings::Default(), {}, bytes, 0, MinimapIconGame::Poe1);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Minimap Icons (BETA)");
    EXPECT_EQ(window.size(), QSize(1080, 700));
    // Widgets are looked up by object name, so renaming one in the window breaks these tests at
    // run time and not at compile time.
    auto* check = window.findChild<QCheckBox*>(QStringLiteral("RarityCheckRare"));
    auto* preview = window.findChild<IconPreview*>(QStringLiteral("RarityPreviewRare"));
    ASSERT_TRUE(check && preview);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(preview->Icon(), 62);
    // Unticking must reach the preview through the window's own signals; nothing here refreshes
    // it.
    check->click();
    EXPECT_FALSE(preview->Icon());
    window.findChild<QPushButton*>(QStringLiteral("RarityPickMagic"))->click();
    auto* image = window.findChild<QWidget*>(QStringLiteral("AtlasImage"));
    ASSERT_NE(image, nullptr);
    QTest::mouseClick(image, Qt::LeftButton, {}, Shown(3, 6).toPoint());
    // This text shows that the click reached the magic row. The saved 48 alone could also come
    // from the starting settings.
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("_hoverText"))->text(), "Magic icon = 48");
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("LoadDefaultsButton"))->isVisible());
    window.findChild<QPushButton*>(QStringLiteral("SaveButton"))->click();
    ASSERT_TRUE(window.Result());
    EXPECT_EQ(Icons(*window.Result()), (std::vector<std::optional<int>>{196, 48, std::nullopt, 201}));
    // Saving also writes the window bounds, apart from the result.
    EXPECT_TRUE(std::filesystem::exists(MinimapIconsConfigWindow::WindowBoundsPath()));

    MinimapIconsConfigWindow second(MinimapIconSettings::DefaultFor(MinimapIconGame::Poe2), {}, {}, 0,
                                    MinimapIconGame::Poe2);
    second.show();
    // The button for loading defaults is hidden for Poe2. With no atlas bytes the window falls
    // back to the same hint as the picker.
    EXPECT_FALSE(second.findChild<QPushButton*>(QStringLiteral("LoadDefaultsButton"))->isVisible());
    EXPECT_NE(second.findChild<QLabel*>(QStringLiteral("AtlasHint")), nullptr);
}

TEST_F(MinimapIconsWindowUi, DiscardAndTitleBarGiveNothingAndWriteBounds) {
    for (const bool viaDiscard : {true, false}) {
        // Removed on each pass, so the file read below was written by this window and not by the
        // pass before.
        std::filesystem::remove_all(MinimapIconsConfigWindow::WindowBoundsPath().parent_path());
        MinimapIconsConfigWindow window(MinimapIconSettings::Default(), {}, {}, 0, MinimapIconGame::Poe1);
        window.show();
        if (viaDiscard) {
            window.findChild<QPushButton*>(QStringLiteral("DiscardButton"))->click();
        } else {
            window.close();
        }
        EXPECT_FALSE(window.Result());
        EXPECT_FALSE(window.isVisible());
        const std::string text = ReadTextIfAny(MinimapIconsConfigWindow::WindowBoundsPath());
        // The file holds x|y|width|height. The position depends on the platform, so just the size
        // is compared.
        EXPECT_TRUE(text.ends_with("|1080|700")) << text;
    }
}

TEST_F(MinimapIconsWindowUi, BoundsFileDecidesPositionAndSize) {
    struct Case {
        const char* File;
        bool Placed;
        QPoint Position;
        QSize Size;
    };
    // Position and size are judged apart, and width apart from height. A width of 300 is too small
    // and becomes the default 1080 while the height 900 is kept; 1000 is accepted as it is. A
    // position that does not parse or lies far off the screen is dropped without losing the size.
    // A line with three fields is ignored as a whole.
    const Case cases[] = {
        {"10|20|300|900", true, {10, 20}, {1080, 900}},
        {"a|20|1200|650", false, {}, {1200, 650}},
        {"10|20|1200", false, {}, {1080, 700}},
        {"10|20|nan|NaN", true, {10, 20}, {1080, 700}},
        {"90000|90000|1000|650", false, {}, {1000, 650}},
    };
    for (const Case& c : cases) {
        WriteText(MinimapIconsConfigWindow::WindowBoundsPath(), c.File);
        MinimapIconsConfigWindow window(MinimapIconSettings::Default(), {}, {}, 0, MinimapIconGame::Poe1);
        EXPECT_EQ(window.PlacedFromBounds(), c.Placed) << c.File;
        // Without a stored position the platform places the window, so there is nothing to
        // compare.
        if (c.Placed) {
            EXPECT_EQ(window.pos(), c.Position) << c.File;
        }
        EXPECT_EQ(window.size(), c.Size) << c.File;
    }
}

TEST_F(MinimapIconsWindowUi, TheSeamStoresOnlyASavedResult) {
    const auto settingsPath = MinimapIconSettingsStore::SettingsPath();
    // Starts without a settings file, so its existence later shows that a save happened.
    std::filesystem::remove_all(settingsPath.parent_path());
    const auto answer = [](const char* button) {
        // The call under test returns after its dialog has been answered, so the click has to be
        // queued beforehand and runs once the event loop does. Capturing the bare pointer works
        // because callers pass string literals, which outlive the timer.
        QTimer::singleShot(0, [button] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // Skips other top-level widgets and windows that have already closed.
                if (auto* w = qobject_cast<MinimapIconsConfigWindow*>(top); w && w->isVisible()) {
                    w->findChild<QPushButton*>(QString::fromUtf8(button))->click();
                }
            }
        });
    };
    answer("DiscardButton");
    EXPECT_FALSE(EditMinimapIconSettings(nullptr, {}, {}, 0));
    EXPECT_FALSE(std::filesystem::exists(settingsPath));

    answer("SaveButton");
    EXPECT_TRUE(EditMinimapIconSettings(nullptr, {}, {}, 0));
    ASSERT_TRUE(std::filesystem::exists(settingsPath));
    const std::string saved = ReadTextIfAny(settingsPath);
    // Saving unchanged defaults still stores two additions: the seeded flag and an explicit
    // expanded state for the marker groups. Both sides are compared in normalised form.
    EXPECT_EQ(MinimapIconSettingsStore::Load(), MinimapIconSettingsStore::Normalize(MinimapIconSettings::Default()
        .WithDefaultCustomMarkersSeeded(true).WithCustomMarkerGroupExpanded(MinimapIconGroupExpanded{}),
        MinimapIconGame::Poe1));

    answer("DiscardButton");
    EXPECT_FALSE(EditMinimapIconSettings(nullptr, {}, {}, 0));
    // A later discard must leave the file byte for byte as it was saved.
    EXPECT_EQ(ReadTextIfAny(settingsPath), saved);
}

}  // namespace
}  // namespace tw
