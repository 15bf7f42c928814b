/*
 * Drives the real config window and tier picker through their widgets, found by object name and
 * read through dynamic properties such as twBeastId and twSelected. Dialogs go through a fake that
 * answers at once from values the test sets beforehand, so a click has taken full effect when it
 * returns. Results are then checked in the rows, in the window's editor, or in the settings and
 * bounds files. Since an edit can replace the row widgets, tests fetch the rows again before they
 * look at the new state.
 */
#include "beasts/BeastSettingsStore.h"
#include "beasts/ui/BeastsConfigWindow.h"
#include "minimapicons/IconAtlas.h"
#include "minimapicons/ui/IconPreview.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/app/ConfigHomeTest.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/dds/DdsBuilder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace tw {
namespace {

// Stands in for the modal dialogs. Each method runs its callback before returning, so no nested
// event loop is needed, and what the test wants to inspect is recorded before the callback runs.
class FakeDialogs final : public IBeastsDialogs {
public:
    bool ConfirmAnswer = true;
    // Empty stands for a picker that was closed without a choice.
    std::optional<int> IconAnswer;
    int Confirms = 0;
    int Picks = 0;

    void Confirm(QWidget*, const QString& message, const QString& title, std::function<void(bool)> done) override {
        ++Confirms;
        LastMessage = message;
        LastTitle = title;
        done(ConfirmAnswer);
    }
    void Notice(QWidget*, const QString& message, const QString& title, std::function<void()> done) override {
        LastMessage = message;
        LastTitle = title;
        done();
    }
    void ShowContent(QWidget*, const QString&, QWidget* content, const QString&, const QString&,
                     std::function<void(bool)> done) override {
        // The callback runs before the delete, so it may still read the content widget. The fake
        // owns the content and has to free it.
        done(false);
        delete content;
    }
    void PickIcon(QWidget*, std::span<const std::uint8_t>, std::function<void(std::optional<int>)> done) override {
        ++Picks;
        done(IconAnswer);
    }
    void PickTier(QWidget*, BeastTierPickerWindow* picker,
                  std::function<void(std::optional<BeastTierPickResult>)> done) override {
        ++Picks;
        // Cleared on every call so that a name from an earlier picker cannot pass for this one's
        // choice.
        LastSelectedSwatch.reset();
        for (auto* swatch : picker->findChildren<QPushButton*>()) {
            if (swatch->property("twChosen").toBool()) LastSelectedSwatch = swatch->objectName();
        }
        // The picker is gone before the callback runs. The answer comes from TierAnswer alone, so
        // the callback must not touch the picker.
        delete picker;
        done(TierAnswer);
    }
    QString LastMessage;
    QString LastTitle;
    std::optional<BeastTierPickResult> TierAnswer;
    std::optional<QString> LastSelectedSwatch;
};

class BeastsWindowUi : public test::ConfigHomeTest {
protected:
    // Shows the window and lets pending events run, so that sizes and visibility are settled
    // before a test reads them. Without an atlas argument the window gets empty atlas data.
    std::unique_ptr<BeastsConfigWindow> Make(const BeastSettings& settings, std::vector<std::uint8_t> atlas = {}) {
        auto window = std::make_unique<BeastsConfigWindow>(settings, 0, std::vector<QString>{}, std::move(atlas),
                                                           nullptr, dialogs_);
        window->show();
        QApplication::processEvents();
        return window;
    }

    // Shared with the window, so a test can change the answers while the window is open.
    std::shared_ptr<FakeDialogs> dialogs_ = std::make_shared<FakeDialogs>();
};

// Returns the current rows in child order, which the tests treat as rank order. Pointers from an
// earlier call may dangle after an edit, so callers replace their vector.
std::vector<QWidget*> Rows(QWidget& window) {
    std::vector<QWidget*> rows;
    // Widgets released with deleteLater stay in the tree until their delete event is delivered,
    // and processEvents alone does not guarantee that. Without this call findChildren could still
    // return old rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    for (auto* row : window.findChildren<QWidget*>(QStringLiteral("BeastRow"))) {
        if (row->isVisibleTo(&window)) rows.push_back(row);
    }
    return rows;
}

// Default settings plus one enabled custom beast, which the tests expect in the last row.
BeastSettings WithCustom() {
    BeastSettings settings = BeastSettingsStore::Default();
    settings.CustomBeasts = std::vector<CustomBeastDefinition>{
        {QStringLiteral("mine"), QStringLiteral("My Beast"), std::vector<QString>{QStringLiteral("metadata/monsters/mine.ot")}, true}};
    return settings;
}

TEST_F(BeastsWindowUi, RowsMovesTicksAndRemoval) {
    auto window = Make(WithCustom());
    EXPECT_EQ(window->windowTitle(), "Beasts Config");
    EXPECT_EQ(window->size(), QSize(680, 560));
    auto rows = Rows(*window);
    ASSERT_GE(rows.size(), 4u);
    // The first row has nothing above it and the last nothing below it, so those two buttons must
    // be disabled.
    EXPECT_FALSE(rows.front()->findChild<QPushButton*>(QStringLiteral("UpButton"))->isEnabled());
    EXPECT_TRUE(rows.front()->findChild<QPushButton*>(QStringLiteral("DownButton"))->isEnabled());
    EXPECT_FALSE(rows.back()->findChild<QPushButton*>(QStringLiteral("DownButton"))->isEnabled());

    // The fourth beast moved up becomes rank 3.
    const QString fourth = rows[3]->property("twBeastId").toString();
    rows[3]->findChild<QPushButton*>(QStringLiteral("UpButton"))->click();
    rows = Rows(*window);
    EXPECT_EQ(rows[2]->property("twBeastId").toString(), fourth);
    EXPECT_EQ(rows[2]->findChild<QLabel*>(QStringLiteral("RankText"))->text(), "3");

    // Unticking dims the row; ticking restores it.
    rows[0]->findChild<QCheckBox*>(QStringLiteral("OnCheck"))->click();
    // The dimming is read from freshly fetched rows, since the tick may have replaced the old
    // ones.
    rows = Rows(*window);
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(rows[0]->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.55);
    rows[0]->findChild<QCheckBox*>(QStringLiteral("OnCheck"))->click();
    rows = Rows(*window);
    EXPECT_EQ(rows[0]->graphicsEffect(), nullptr);

    // A built-in's remove button is disabled and invisible; the custom one's "x" removes it.
    auto* builtIn = rows[0]->findChild<QPushButton*>(QStringLiteral("RemoveButton"));
    EXPECT_FALSE(builtIn->isEnabled());
    // An opacity of 0 hides the button while it keeps its space in the row, which hiding the
    // widget would normally give up.
    EXPECT_EQ(qobject_cast<QGraphicsOpacityEffect*>(builtIn->graphicsEffect())->opacity(), 0.0);
    auto* custom = rows.back()->findChild<QPushButton*>(QStringLiteral("RemoveButton"));
    EXPECT_EQ(custom->text(), "x");
    // Taken before the click, because the removal can invalidate the pointers in rows.
    const std::size_t before = rows.size();
    custom->click();
    EXPECT_EQ(Rows(*window).size(), before - 1);
    const BeastSettings built = window->Editor().BuildSettings();
    EXPECT_TRUE(built.CustomBeasts->empty());

    // Releasing on a row selects it.
    rows = Rows(*window);
    // The click lands on the name label, not on the row itself, and must still select the row that
    // holds it.
    QTest::mouseClick(rows[1]->findChild<QLabel*>(QStringLiteral("NameText")), Qt::LeftButton);
    rows = Rows(*window);
    EXPECT_TRUE(rows[1]->property("twSelected").toBool());
    EXPECT_FALSE(rows[0]->property("twSelected").toBool());
}

TEST_F(BeastsWindowUi, ResetAsksFirst) {
    auto window = Make(WithCustom());
    auto rows = Rows(*window);
    // Moves a beast first, so that a reset would make a visible difference and the refused one can
    // be compared with this snapshot.
    rows[0]->findChild<QPushButton*>(QStringLiteral("DownButton"))->click();
    const BeastSettings moved = window->Editor().BuildSettings();

    dialogs_->ConfirmAnswer = false;
    window->findChild<QPushButton*>(QStringLiteral("ResetButton"))->click();
    EXPECT_EQ(dialogs_->LastMessage, "Are you sure ?");
    EXPECT_EQ(dialogs_->LastTitle, "Confirm");
    EXPECT_EQ(window->Editor().BuildSettings(), moved);

    dialogs_->ConfirmAnswer = true;
    window->findChild<QPushButton*>(QStringLiteral("ResetButton"))->click();
    const BeastSettings reset = window->Editor().BuildSettings();
    // The confirmed reset puts the custom beast last and brings the default first beast back to
    // the top.
    EXPECT_EQ(reset.RankedBeasts->back(), window->Editor().CustomBeasts().front().Id.value());
    EXPECT_EQ(reset.RankedBeasts->front(), BeastSettingsStore::NormalizeRankedBeastIds(BeastSettingsStore::Default()).front());
}

TEST_F(BeastsWindowUi, ClosingGivesNothingButWritesBounds) {
    auto window = Make(BeastSettingsStore::Default());
    window->close();
    // Closing leaves Result empty, which tells the caller that nothing was saved.
    EXPECT_FALSE(window->Result());
    const std::string text = twtest::ReadTextIfAny(BeastsConfigWindow::WindowBoundsPath());
    // Only the size is compared, because the position of a window with no stored place is up to
    // the platform.
    EXPECT_TRUE(text.ends_with("|680|560")) << text;
}

TEST_F(BeastsWindowUi, BoundsFile) {
    struct Case {
        const char* File;
        bool Placed;
        QPoint Position;
        QSize Size;
    };
    // The fields are x, y, width and height. A width of 300 is raised to 680 while the height of
    // 900 is kept. An unreadable x or a position far off the screen loses only the position, and
    // the size of 700 by 500 still applies.
    const Case cases[] = {
        {"10|20|300|900", true, {10, 20}, {680, 900}},
        {"a|20|700|500", false, {}, {700, 500}},
        {"120|80|680|560", true, {120, 80}, {680, 560}},
        {"-9000|-9000|700|500", false, {}, {700, 500}},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(BeastsConfigWindow::WindowBoundsPath().parent_path());
        // The temporary stream closes at the end of this statement, so the window constructed next
        // reads a complete file. The directory has to exist first, since ofstream does not create
        // it.
        std::ofstream(BeastsConfigWindow::WindowBoundsPath(), std::ios::binary) << c.File;
        BeastsConfigWindow window(BeastSettingsStore::Default(), 0, {}, {}, nullptr, dialogs_);
        EXPECT_EQ(window.PlacedFromBounds(), c.Placed) << c.File;
        if (c.Placed) {
            EXPECT_EQ(window.pos(), c.Position) << c.File;
        }
        EXPECT_EQ(window.size(), c.Size) << c.File;
    }
    // Round trip: what a close writes reads back the same.
    std::ofstream(BeastsConfigWindow::WindowBoundsPath(), std::ios::binary) << "120|80|680|560";
    {
        BeastsConfigWindow window(BeastSettingsStore::Default(), 0, {}, {}, nullptr, dialogs_);
        // Rejecting must write the bounds even though this window was never shown. The scope ends
        // before the file is read back.
        window.reject();
    }
    const std::string text = twtest::ReadTextIfAny(BeastsConfigWindow::WindowBoundsPath());
    EXPECT_EQ(text, "120|80|680|560");
}

TEST_F(BeastsWindowUi, TheSeamStoresOnlyASavedResult) {
    const auto settingsPath = BeastSettingsStore::SettingsPath();
    // Removes anything left in the settings directory, so that the existence checks below reflect
    // only what this test does.
    std::filesystem::remove_all(settingsPath.parent_path());
    // Queues the user's reaction ahead of time. EditBeastSettings does not return until the window
    // is finished, so the timer must be set before the call and fires once its event loop runs.
    // The flag save is captured by value because the lambda outlives the parameter.
    const auto answer = [](bool save) {
        QTimer::singleShot(0, [save] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* w = qobject_cast<BeastsConfigWindow*>(top);
                // Other top-level widgets and hidden config windows are skipped, so only the
                // window on screen is answered.
                if (!w || !w->isVisible()) continue;
                if (save) {
                    w->findChild<QPushButton*>(QStringLiteral("SaveButton"))->click();
                } else {
                    w->close();
                }
            }
        });
    };
    answer(false);
    EXPECT_FALSE(EditBeastSettings(nullptr, {}, {}, 0));
    EXPECT_FALSE(std::filesystem::exists(settingsPath));
    answer(true);
    EXPECT_TRUE(EditBeastSettings(nullptr, {}, {}, 0));
    EXPECT_TRUE(std::filesystem::exists(settingsPath));
    // Nothing was edited before saving, so the stored file must load as the normalised defaults.
    EXPECT_EQ(BeastSettingsStore::Load(), BeastSettingsStore::Normalize(BeastSettingsStore::Default()));
}

TEST_F(BeastsWindowUi, IconPickerAnswerBecomesTheBeastsIcon) {
    const auto atlas = testing::NumberedAtlasDds(16, IconAtlas::GetIconNumberForGridCell);
    auto window = Make(BeastSettingsStore::Default(), atlas);
    auto rows = Rows(*window);
    const QString id = rows[0]->property("twBeastId").toString();
    const BeastSettings before = window->Editor().BuildSettings();
    dialogs_->IconAnswer = std::nullopt;
    QTest::mouseClick(rows[0]->findChild<QWidget*>(QStringLiteral("IconPreviewHost")), Qt::LeftButton);
    // The count proves that the picker did open, so the unchanged settings come from the cancelled
    // choice and not from a missed click.
    EXPECT_EQ(dialogs_->Picks, 1);
    EXPECT_EQ(window->Editor().BuildSettings(), before);

    dialogs_->IconAnswer = 77;
    rows = Rows(*window);
    QTest::mouseClick(rows[0]->findChild<QWidget*>(QStringLiteral("IconPreviewHost")), Qt::LeftButton);
    rows = Rows(*window);
    EXPECT_EQ(rows[0]->findChild<IconPreview*>(QStringLiteral("IconPreview"))->Icon(), 77);
    const BeastAppearanceOverride* entry = window->Editor().FindOverride(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Icon, 77);
    // Choosing an icon must not pin a tier; the beast keeps taking its tier from its rank.
    EXPECT_FALSE(entry->Tier);
}

TEST_F(BeastsWindowUi, TierBoxPicksMergeAndSelect) {
    auto window = Make(BeastSettingsStore::Default());
    auto rows = Rows(*window);
    const QString id = rows[1]->property("twBeastId").toString();
    const BeastSettings before = window->Editor().BuildSettings();

    dialogs_->TierAnswer = std::nullopt;  // closed by its title bar
    rows[1]->findChild<QPushButton*>(QStringLiteral("TierColorButton"))->click();
    // The second row has no override, so the picker opens on its rank tier, Red.
    EXPECT_EQ(dialogs_->LastSelectedSwatch, "SwatchRed");
    EXPECT_EQ(window->Editor().BuildSettings(), before);
    // A cancelled picker neither changes the settings nor selects the row.
    EXPECT_FALSE(window->Editor().SelectedBeastId());

    // A real choice does both: it stores the override and selects the row.
    dialogs_->TierAnswer = BeastTierPickResult{BeastTier::Cyan, false};
    rows[1]->findChild<QPushButton*>(QStringLiteral("TierColorButton"))->click();
    rows = Rows(*window);
    EXPECT_TRUE(rows[1]->property("twSelected").toBool());
    EXPECT_EQ(window->Editor().FindOverride(id)->Tier, BeastTier::Cyan);
    EXPECT_EQ(rows[1]->findChild<QPushButton*>(QStringLiteral("TierColorButton"))->toolTip(), "Cyan aura/flames");

    dialogs_->TierAnswer = BeastTierPickResult{std::nullopt, true};
    rows[1]->findChild<QPushButton*>(QStringLiteral("TierColorButton"))->click();
    rows = Rows(*window);
    EXPECT_EQ(rows[1]->findChild<QPushButton*>(QStringLiteral("TierColorButton"))->text(), "-");
    // Clicked again to see what the picker opens with: the no-colour state must be marked as the
    // present choice, not the rank tier.
    rows[1]->findChild<QPushButton*>(QStringLiteral("TierColorButton"))->click();
    EXPECT_EQ(dialogs_->LastSelectedSwatch, "NoColorButton");
}

TEST_F(BeastsWindowUi, ThePickerOnItsOwn) {
    std::array<BeastRgbColor, kBeastTierCount> colors{};
    // The array is indexed by the numeric value of the tier, so every tier gets an entry, even one
    // that has no swatch in the picker.
    for (int i = 0; i < kBeastTierCount; ++i) {
        colors[static_cast<std::size_t>(i)] = BeastSettingsStore::GetTierColor(BeastSettingsStore::Default(), static_cast<BeastTier>(i));
    }
    const auto names = [](BeastTier tier) { return GetTierDisplayName(tier, 0); };
    struct Case {
        std::optional<BeastTier> Selected;
        const char* Press;
        BeastTierPickResult Expected;
    };
    // The last case presses the swatch that is already chosen, which must still count as an answer
    // and not as a cancel.
    const Case cases[] = {
        {BeastTier::Lime, "SwatchCyan", {BeastTier::Cyan, false}},
        {std::nullopt, "NoColorButton", {std::nullopt, true}},
        {BeastTier::Red, "SwatchRed", {BeastTier::Red, false}},
    };
    for (const Case& c : cases) {
        BeastTierPickerWindow picker(BeastsEditor::VisibleTiers(), colors, c.Selected, "Pick color", "Choose beast color",
                                     "No color", names);
        picker.show();
        EXPECT_EQ(picker.windowTitle(), "Pick color");
        EXPECT_EQ(picker.size(), QSize(230, 130));
        std::vector<QString> order;
        QString chosen;
        for (auto* button : picker.findChildren<QPushButton*>()) {
            // The prefix keeps the no-colour button out of the order check, while the search for
            // the chosen button covers both kinds.
            if (button->objectName().startsWith("Swatch")) order.push_back(button->objectName());
            if (button->property("twChosen").toBool()) chosen = button->objectName();
        }
        EXPECT_EQ(order, (std::vector<QString>{"SwatchRed", "SwatchMagenta", "SwatchLime", "SwatchCrimson", "SwatchCyan",
                                               "SwatchWhite", "SwatchYellow"}));
        EXPECT_EQ(chosen, c.Selected ? QStringLiteral("Swatch") + BeastTierName(*c.Selected) : QStringLiteral("NoColorButton"));
        picker.findChild<QPushButton*>(QString::fromUtf8(c.Press))->click();
        ASSERT_TRUE(picker.Result());
        EXPECT_EQ(*picker.Result(), c.Expected) << picker.Result()->ToString().toStdString();
    }
    // Closing gives no result at all. That differs from pressing the no-colour button, which gives
    // a result with an empty tier and the flag set.
    BeastTierPickerWindow closed(BeastsEditor::VisibleTiers(), colors, std::nullopt, "t", "p", "n", names);
    closed.show();
    closed.close();
    EXPECT_FALSE(closed.Result());
}

TEST(BeastOverrides, ColorBrushAndTheNoColorBox) {
    struct Case {
        float In;
        int Out;
    };
    // Channels are clamped to 0 to 1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.02
    // gives 5.1 and so 5. NaN becomes 0.
    for (const Case& c : {Case{0.5f, 128}, Case{0.02f, 5}, Case{std::numeric_limits<float>::quiet_NaN(), 0},
                          Case{2.0f, 255}, Case{-1.0f, 0}, Case{1.0f, 255}}) {
        EXPECT_EQ(BeastsConfigWindow::BuildColorBrush({c.In, c.In, c.In}).red(), c.Out) << c.In;
    }
    // Qt needs an application object before any widget is created, and this test has no fixture to
    // provide one.
    test::TestApp();
    QTemporaryDir home;
    twtest::ScopedEnv env;
    // Set before the window is constructed, so that its configuration paths resolve inside the
    // temporary directory.
    env.Set("XDG_CONFIG_HOME", home.path().toStdString());
    BeastSettings settings = BeastSettingsStore::Default();
    const QString first = BeastSettingsStore::NormalizeRankedBeastIds(settings).front();
    settings.AppearanceOverrides = std::vector<BeastAppearanceOverride>{{first, std::nullopt, std::nullopt, true}};
    BeastsConfigWindow window(settings, 0, {}, {}, nullptr, std::make_shared<FakeDialogs>());
    // findChild returns a single match, here expected to be the box of the first beast, which
    // carries the no-colour override.
    auto* box = window.findChild<QPushButton*>(QStringLiteral("TierColorButton"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "-");
    EXPECT_EQ(box->toolTip(), "No color");
}

}  // namespace
}  // namespace tw
