// The colour-mods window's actions on a shown window over a fake main window
// (a real session over a small package), scripted dialogs, a settable clock
// and no closing pauses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/ui/App.h"
#include "app/ui/ColorConvert.h"
#include "colors/ColorModsStores.h"
#include "colors/ui/ColorModsApplyUiHelpers.h"
#include "colors/ui/ColorModsWindow.h"
#include "common/gametext/GameTextEncoding.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/FakeColorModsHost.h"
#include "tests/support/colors/QtPrinters.h"
#include "tests/support/colors/StatDescriptionBuilder.h"
#include "tests/support/colorsui/ColorModsFolderTest.h"
#include "tests/support/colorsui/ScriptedColorModsDialogs.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using twtest::ScriptedDialogs;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr const char* kMain = "metadata/statdescriptions/stat_descriptions.txt";
constexpr const char* kSkill = "metadata/statdescriptions/skill_stat_descriptions.txt";

// Both files share one bundle but differ in encoding, UTF-16 with a mark and UTF-8, so tests that
// write to both cover both encodings.
twtest::BundleIndexBuilder Package() {
    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", kMain,
          twtest::StatDescriptionBuilder()
              .Block({{"base_maximum_life"}, {{"#", "{0} to maximum Life", ""}}, {}})
              .Block({{"attack_speed"},
                      {{"#", "{0}% increased Attack Speed", ""}},
                      {{"French", {{"#", "{0}% increased Attack Speed", ""}}}}})
              .Bytes(GameTextEncoding::Utf16LeWithMark));
    b.Add("Folders/a", kSkill,
          twtest::StatDescriptionBuilder()
              .Block({{"skill_stat"}, {{"#", "Skill line", ""}}, {}})
              .Bytes(GameTextEncoding::Utf8));
    return b;
}

// White with empty trailing texts is also what adding a line without a recorded stat id stores, so
// AddCases can compare a whole entry against these values.
ColorModEntry Entry(const char* line, const char* file, bool disabled = false) {
    return ColorModEntry(Q(line), 255, 255, 255, Q(file), disabled, Q(""), Q(""));
}

// The fake main window with a gate in its readiness check, so a test can
// look at the window while an action's worker waits.
class GatedHost final : public IColorModsHost {
public:
    // Keeps a reference, so the inner host has to outlive this one.
    explicit GatedHost(twtest::FakeColorModsHost& inner) : inner_(inner) {}
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session() const override { return inner_.Session(); }
    // Blocks the calling worker until the gate is open, then asks the inner host. The mutex is
    // still held during that inner call, so Open, Close and Waiting on another thread block until
    // it returns.
    bool EnsureTwCoreSessionReadyForToolWritesAsync() override {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        // The wait gives up the mutex while it sleeps, which lets Open get in to set the flag.
        // With the gate already open it returns at once and waiting_ is back to false before
        // another thread can read it.
        changed_.wait(lock, [&] { return open_; });
        waiting_ = false;
        return inner_.EnsureTwCoreSessionReadyForToolWritesAsync();
    }
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildTwCoreTree() override {
        return inner_.GetOrBuildTwCoreTree();
    }
    std::int32_t TwCoreTreeVersion() const override { return inner_.TwCoreTreeVersion(); }
    void InvalidateTwCoreTreeCache() override { inner_.InvalidateTwCoreTreeCache(); }
    std::optional<std::vector<std::uint8_t>> DownloadStandardColorModsProfileAsync(std::stop_token t) override {
        return inner_.DownloadStandardColorModsProfileAsync(t);
    }

    // Affects checks that start later; a worker already past the gate runs on. Call it before
    // starting the action that should be held.
    void Close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    // The gate stays open for later checks too, until the next Close.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // True means a worker is parked at the gate, so the window can be inspected with no risk that
    // the action finishes meanwhile.
    bool Waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    twtest::FakeColorModsHost& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Open from the start, so tests that do not use the gate run straight through.
    bool open_ = true;
    bool waiting_ = false;
};

// Polls with qWait, which keeps the event loop running; blocking on the future would stop window
// work that the action may need in order to finish. A timeout gives false and no failure of its
// own, so callers wrap it in ASSERT_TRUE.
template <typename T>
bool Wait(const QFuture<T>& future, int milliseconds = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!future.isFinished() && timer.elapsed() < milliseconds) QTest::qWait(5);
    return future.isFinished();
}

// The same polling for a condition. It is evaluated many times and once more after the loop, so it
// must have no side effects, and a change during the last pause still counts.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) QTest::qWait(5);
    return condition();
}

// Fixture for the window's actions. A test calls Open first, fills the list with SaveList, queues
// answers in dialogs, runs an action and then reads the outcome from store, profiles, the window
// or the fake archive. The stores work on the same data folder as the window, so they show what it
// really saved.
class ColorModsActions : public twtest::ColorModsFolderTest {
protected:
    // A shown window over the fake main window (none with withHost false).
    void Open(bool withHost = true) {
        // Without a host both pointers stay null on a fresh fixture: the window gets no main
        // window, and Disk and WrittenFiles must not be called.
        if (withHost) {
            fake = std::make_unique<twtest::FakeColorModsHost>(Package());
            host = std::make_unique<GatedHost>(*fake);
        }
        // The window gets plain pointers to the host and the dialogs, so both must live as long as
        // it does.
        window = std::make_unique<ColorMods>(host.get(), nullptr, &dialogs);
        window->SetPauseForTesting([](std::chrono::milliseconds, std::stop_token) {});
        // A fixed time makes the backup name predictable: 5 March 2024, 14:07:09 gives
        // backup_2024-03-05_14-07-09.
        window->SetClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
        window->show();
    }

    // Saves behind the window's back, so the rows have to be reloaded to match. Row numbers and
    // row widgets taken before this call should be looked up again.
    void SaveList(const std::vector<ColorModEntry>& list) {
        store.Save(list);
        if (window) window->ReloadModsRows();
    }
    // Gives the row number in the list widget, or -1. Heading rows have no item and are skipped
    // but still count, so the first entry below a heading is row 1. The file is compared too,
    // because the same text can stand under two files.
    int RowOf(const char* line, const char* file) const {
        const auto& rows = window->ModsRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const ModsRow::Item* item = rows[i].AsItem();
            if (item && item->Entry.Line == Q(line) && item->Entry.FileName == Q(file)) return int(i);
        }
        return -1;
    }
    // Replaces the selection. The row numbers must exist: item() returns null for -1, and that
    // would be dereferenced here.
    void Select(std::initializer_list<int> rows) {
        window->ModsListBox->clearSelection();
        for (int row : rows) window->ModsListBox->item(row)->setSelected(true);
    }
    QLabel* RowText(int row) const {
        return window->ModsListBox->itemWidget(window->ModsListBox->item(row))->findChild<QLabel*>("ModLineText");
    }
    QPushButton* RowButton(int row, const char* name) const {
        return window->ModsListBox->itemWidget(window->ModsListBox->item(row))->findChild<QPushButton*>(name);
    }
    QString Disk(const char* path) const { return DecodeText(fake->ReadFromDisk(path)); }
    // Adds up the writes of each flush since Open, so a file written by two flushes counts twice.
    int WrittenFiles() const {
        int n = 0;
        for (const auto& flush : fake->Flushes()) n += int(flush.writes.size());
        return n;
    }

    ColorModsStore store{[] { return App::DataPath(); }};
    ProfilesStore profiles{[] { return App::DataPath(); }};
    ScriptedDialogs dialogs;
    // The order of these three matters: members are destroyed in reverse, so the window goes
    // first, then the gate it points to, then the fake that the gate refers to.
    std::unique_ptr<twtest::FakeColorModsHost> fake;
    std::unique_ptr<GatedHost> host;
    std::unique_ptr<ColorMods> window;
};

TEST_F(ColorModsActions, AddCases) {
    Open();
    window->ViewModeToggle_Click();  // the search view
    window->SearchBox->setText(Q("life"));
    // The text comes in with its tag, as a file may hold it. The entry must store the clean text:
    // "<enchanted>{{{0} to maximum Life}}" loses the tag and two braces on either side, which
    // leaves "{0} to maximum Life".
    window->AddModLine_Click(Q("<enchanted>{{{0} to maximum Life}}"), Q("stat_descriptions.txt"));
    ASSERT_EQ(store.Load().size(), 1u);
    EXPECT_EQ(store.Load()[0], ColorModEntry(Q("{0} to maximum Life"), 255, 255, 255, Q("stat_descriptions.txt"),
                                             false, Q(""), Q("")));
    // A successful add also returns to the list view, empties the search box and selects the new
    // row. The widgets are checked as well as the flag, since the two could disagree.
    EXPECT_TRUE(window->IsViewingList());
    EXPECT_TRUE(window->SearchBox->text().isEmpty());
    EXPECT_FALSE(window->ModsListBox->isHidden());
    EXPECT_TRUE(window->ModsScrollViewer->isHidden());
    const int row = RowOf("{0} to maximum Life", "stat_descriptions.txt");
    ASSERT_GE(row, 0);
    EXPECT_TRUE(window->ModsListBox->item(row)->isSelected());

    // No search recorded a stat id for it.
    window->AddModLine_Click(Q("Skill line"), Q("skill_stat_descriptions.txt"));
    EXPECT_EQ(store.Load().back().StatId, Q(""));

    // Blank input or a line whose clean text is empty adds nothing.
    for (const auto& [line, file] : std::vector<std::pair<QString, QString>>{
             {Q(""), Q("a.txt")}, {Q("x"), Q("  ")}, {Q("<enchanted>{{}}"), Q("a.txt")}}) {
        window->AddModLine_Click(line, file);
        EXPECT_EQ(store.Load().size(), 2u) << line.toStdString();
    }

    // The same line and file in other case: no second entry, the row is
    // selected and says so in the accent colour for a moment.
    window->SearchBox->setText(Q("kept"));
    window->AddModLine_Click(Q("{0} TO MAXIMUM LIFE"), Q("Stat_Descriptions.TXT"));
    EXPECT_EQ(store.Load().size(), 2u);
    EXPECT_EQ(window->SearchBox->text(), Q("kept")) << "a duplicate leaves the search box";
    // Found under its first spelling, so the second add did not overwrite the stored text or file
    // name.
    const int held = RowOf("{0} to maximum Life", "stat_descriptions.txt");
    EXPECT_TRUE(window->ModsListBox->item(held)->isSelected());
    EXPECT_EQ(window->ModsListBox->selectedItems().size(), 1);
    // Gives the event loop a turn so the note is in the label, yet stays far below the time after
    // which it goes away.
    QTest::qWait(20);
    QLabel* text = RowText(held);
    EXPECT_EQ(text->text(), Q("{0} to maximum Life  (... this mod is already added!)"));
    EXPECT_TRUE(text->styleSheet().contains(ToStyleColor(TwThemeManager::Current().Accent), Qt::CaseInsensitive));
    EXPECT_TRUE(WaitFor([&] { return text->text() == Q("{0} to maximum Life"); }, 4000));
}

TEST_F(ColorModsActions, AddTakesTheStatIdTheSearchRecorded) {
    Open();
    // What a search leaves behind for its results.
    window->SearchGgpkView(Q("skill"), window->Mods);
    // The id can be taken over once the search has delivered its results. Adding earlier would
    // store an empty id, as in AddCases.
    ASSERT_TRUE(WaitFor([&] { return !window->SearchResultsWithFiles().empty(); }));
    window->AddModLine_Click(Q("Skill line"), Q("skill_stat_descriptions.txt"));
    ASSERT_EQ(store.Load().size(), 1u);
    EXPECT_EQ(store.Load()[0].StatId, Q("skill_stat"));
}

TEST_F(ColorModsActions, DeleteAsksAndRemovesThePressedRowsEntry) {
    Open();
    const QString longLine = QString(100, QLatin1Char('x'));
    // Two entries share their text and differ in file, so a delete that looked at the text alone
    // would take the wrong one. The third is longer than the question shows.
    SaveList({Entry("Same text", "a.txt"), Entry("Same text", "b.txt"),
              ColorModEntry(longLine, 1, 2, 3, Q("a.txt"), false, Q(""), Q(""))});

    // Answers are queued before the action that asks. None stands for a dialog closed without a
    // choice.
    dialogs.Answer(ContentDialogResult::None);
    ASSERT_TRUE(Wait(window->DeleteModLine_Click(Entry("Same text", "b.txt"))));
    ASSERT_EQ(dialogs.specs.size(), 1u);
    EXPECT_EQ(dialogs.specs[0].Title, Q("Confirm Delete"));
    // The dots are added even when nothing was cut off.
    EXPECT_EQ(std::get<QString>(dialogs.specs[0].Content),
              Q("Are you sure you want to delete this line?\n\nSame text..."));
    EXPECT_EQ(dialogs.specs[0].PrimaryButtonText, Q("Delete"));
    EXPECT_EQ(dialogs.specs[0].CloseButtonText, Q("Cancel"));
    // Cancel is the default, so confirming without choosing a button does not delete.
    EXPECT_EQ(dialogs.specs[0].DefaultButton, ContentDialogButton::Close);
    EXPECT_EQ(store.Load().size(), 3u) << "cancelled";

    // The row's own delete button: the entry of that file goes, not the first of that text.
    dialogs.Answer(ContentDialogResult::Primary);
    // A click hands back no future, so the test waits for the change in the store.
    RowButton(RowOf("Same text", "b.txt"), "DeleteButton")->click();
    ASSERT_TRUE(WaitFor([&] { return store.Load().size() == 2u; }));
    EXPECT_EQ(store.Load()[0].FileName, Q("a.txt"));
    EXPECT_EQ(RowOf("Same text", "b.txt"), -1);

    dialogs.Answer(ContentDialogResult::Primary);
    // Two entries are left by now, and index 1 is the long line.
    ASSERT_TRUE(Wait(window->DeleteModLine_Click(store.Load()[1])));
    // Of the 100 characters the question shows the first 80.
    EXPECT_EQ(std::get<QString>(dialogs.specs.back().Content),
              Q("Are you sure you want to delete this line?\n\n") + longLine.left(80) + Q("..."));
    EXPECT_EQ(store.Load().size(), 1u);
}

TEST_F(ColorModsActions, ApplyColorSkipsWhatCannotBeColoured) {
    struct Case {
        const char* name;
        std::vector<ColorModEntry> list;
        // Null means the heading in row 0 is tried in place of an entry.
        const char* line;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"only a heading", {Entry("Skill line", "skill_stat_descriptions.txt")}, nullptr, "skill_stat_descriptions.txt"},
        {"only a disabled entry", {Entry("Skill line", "skill_stat_descriptions.txt", true)}, "Skill line",
         "skill_stat_descriptions.txt"},
        {"only an unknown file", {Entry("Skill line", "unknown")}, "Skill line", "unknown"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveList(c.list);
        if (c.line) {
            Select({RowOf(c.line, c.file)});
        } else {
            window->ModsListBox->clearSelection();
            window->ModsListBox->item(0)->setSelected(true);  // refused: a heading
        }
        ASSERT_TRUE(Wait(window->ApplyColor_Click()));
        EXPECT_TRUE(window->RecentColors().empty());
        // The selection is filtered before the archive is touched: not even the readiness check is
        // made, and no recent colour is kept.
        EXPECT_EQ(fake->EnsureCalls(), 0);
        EXPECT_FALSE(window->IsApplyingColor());
    }
}

TEST_F(ColorModsActions, ApplyColorWithOneRowSpinsInTheRowAndWithTwoShowsTheCount) {
    Open();
    SaveList({Entry("Skill line", "skill_stat_descriptions.txt"), Entry("{0} to maximum Life", "stat_descriptions.txt")});
    QSignalSpy applied(window.get(), &ColorMods::CustomColorModsApplied);
    window->RedInput->setText(Q("255"));
    window->GreenInput->setText(Q("0"));
    window->BlueInput->setText(Q("0"));

    // One row: the spinner runs in its text while the worker waits.
    host->Close();
    const int skill = RowOf("Skill line", "skill_stat_descriptions.txt");
    Select({skill});
    QFuture<void> one = window->ApplyColor_Click();
    // The flag is set before the call returns, so it can be checked without waiting.
    EXPECT_TRUE(window->IsApplyingColor());
    EXPECT_TRUE(window->ProgressOverlay->isHidden());
    // Once the worker is held at the gate, the pause that follows gives the spinner time to draw.
    ASSERT_TRUE(WaitFor([&] { return host->Waiting(); }));
    QTest::qWait(200);
    const QString spinning = RowText(skill)->text();
    EXPECT_TRUE(spinning.startsWith(Q("Skill line          "))) << spinning.toStdString();
    // A frame is two characters, a space and the spinner sign.
    EXPECT_TRUE(ColorModsApplyUiHelpers::SpinnerFrames()[0].size() == 2);
    // Which frame is showing depends on timing, so a match with one of them is enough.
    EXPECT_TRUE(std::any_of(ColorModsApplyUiHelpers::SpinnerFrames().begin(),
                            ColorModsApplyUiHelpers::SpinnerFrames().end(),
                            [&](const QString& frame) { return spinning.endsWith(frame); }));
    // Overlapping colour operations are refused while it runs.
    EXPECT_TRUE(window->ApplyColor_Click().isFinished());
    // Its refusal shows further down: the file and the entry are red, and there is a single recent
    // colour.
    window->PredefinedColorButtons[6]->click();  // green
    // Opened after both refused attempts, since they would be accepted once the first apply had
    // ended.
    host->Open();
    ASSERT_TRUE(Wait(one));
    EXPECT_FALSE(window->IsApplyingColor());
    EXPECT_EQ(applied.count(), 1);
    // Just the file of the selected entry is written, although the list names two.
    EXPECT_EQ(WrittenFiles(), 1);
    EXPECT_TRUE(Disk(kSkill).contains(Q("<rgb(255,0,0)>{{Skill line}}")));
    EXPECT_EQ(store.Load()[0].Red, 255);
    // This is the telling value: the entry was white, so red was 255 before as well, while green
    // drops from 255 to 0.
    EXPECT_EQ(store.Load()[0].Green, 0);
    // The spinner's text must be gone again. The row is looked up afresh in case the list was
    // rebuilt.
    EXPECT_EQ(RowText(RowOf("Skill line", "skill_stat_descriptions.txt"))->text(), Q("Skill line"));
    EXPECT_EQ(window->RecentColors().size(), 1u) << "the refused predefined colour added none";

    // Two rows: the overlay with the count.
    host->Close();
    Select({RowOf("Skill line", "skill_stat_descriptions.txt"), RowOf("{0} to maximum Life", "stat_descriptions.txt")});
    QFuture<void> two = window->ApplyColor_Click();
    // The closed gate keeps the apply from finishing, so the overlay cannot vanish before this
    // check.
    EXPECT_FALSE(window->ProgressOverlay->isHidden());
    EXPECT_EQ(window->ProgressStatusText->text(), Q("Applying color to 2 mod(s)..."));
    EXPECT_EQ(window->ProgressStatusText->font().pixelSize(), 14);
    host->Open();
    ASSERT_TRUE(Wait(two));
    EXPECT_TRUE(window->ProgressOverlay->isHidden());
    // One signal for the whole apply, not one per row: the first apply raised one and this one
    // adds one.
    EXPECT_EQ(applied.count(), 2);
    // Of the three opening braces two belong to the tag and the third to the {0} placeholder.
    EXPECT_TRUE(Disk(kMain).contains(Q("<rgb(255,0,0)>{{{0} to maximum Life}}")));
}

TEST_F(ColorModsActions, AFailingApplyShowsTheErrorAlsoForOneRowAndRaisesNothing) {
    for (const bool twoRows : {false, true}) {
        SCOPED_TRACE(twoRows ? "two rows" : "one row");
        // Each pass gets a new fake and window. The list on disk survives from the pass before and
        // is overwritten by SaveList.
        Open();
        SaveList({Entry("Skill line", "skill_stat_descriptions.txt"),
                  Entry("{0} to maximum Life", "stat_descriptions.txt")});
        QSignalSpy applied(window.get(), &ColorMods::CustomColorModsApplied);
        // Set after Open, because Open creates the fake.
        fake->FailFlushes(true);
        if (twoRows) {
            Select({RowOf("Skill line", "skill_stat_descriptions.txt"),
                    RowOf("{0} to maximum Life", "stat_descriptions.txt")});
        } else {
            Select({RowOf("Skill line", "skill_stat_descriptions.txt")});
        }
        QFuture<void> apply = window->ApplyColor_Click();
        ASSERT_TRUE(WaitFor([&] { return window->ProgressStatusText->text().startsWith(Q("Error: ")); }));
        // Has to be checked before waiting for the end, because the overlay is hidden again by the
        // time the future finishes. For one row this is the case where the overlay appears at all.
        EXPECT_FALSE(window->ProgressOverlay->isHidden());
        ASSERT_TRUE(Wait(apply));
        EXPECT_TRUE(window->ProgressOverlay->isHidden());
        EXPECT_FALSE(window->IsApplyingColor());
        EXPECT_EQ(applied.count(), 0);
        // The window must go before the next Open, which replaces the fake and the host it points
        // to.
        window.reset();
    }
}

TEST_F(ColorModsActions, RestoreCases) {
    Open();
    SaveList({Entry("Skill line", "skill_stat_descriptions.txt")});
    Select({RowOf("Skill line", "skill_stat_descriptions.txt")});
    // Puts a colour tag into the file first, so that the restore has something to remove. The
    // colour itself does not matter here.
    ASSERT_TRUE(Wait(window->ApplyColor_Click()));
    ASSERT_TRUE(Disk(kSkill).contains(Q("<rgb(")));

    // Cancelled: nothing.
    dialogs.Answer(ContentDialogResult::None);
    ASSERT_TRUE(Wait(window->RestoreModLine_Click(store.Load()[0])));
    EXPECT_EQ(std::get<QString>(dialogs.specs.back().Content),
              Q("This will remove the RGB color formatting from:\n\nSkill line...\n\n"));
    EXPECT_EQ(dialogs.specs.back().PrimaryButtonText, Q("Restore"));
    EXPECT_TRUE(Disk(kSkill).contains(Q("<rgb(")));

    // A restore while an apply runs leaves that apply's flag and overlay.
    host->Close();
    SaveList({Entry("Skill line", "skill_stat_descriptions.txt"), Entry("{0} to maximum Life", "stat_descriptions.txt")});
    Select({RowOf("Skill line", "skill_stat_descriptions.txt"), RowOf("{0} to maximum Life", "stat_descriptions.txt")});
    // Held at the gate while the restore below is tried.
    QFuture<void> apply = window->ApplyColor_Click();
    dialogs.Answer(ContentDialogResult::Primary);
    // The restore ends although the apply is still held, and must not clear state that belongs to
    // the apply.
    ASSERT_TRUE(Wait(window->RestoreModLine_Click(store.Load()[0])));
    EXPECT_TRUE(window->IsApplyingColor());
    EXPECT_EQ(window->ProgressStatusText->text(), Q("Applying color to 2 mod(s)..."));
    EXPECT_FALSE(window->ProgressOverlay->isHidden());
    host->Open();
    ASSERT_TRUE(Wait(apply));

    // The row's restore button: the line loses its colour, the entry turns white.
    dialogs.Answer(ContentDialogResult::Primary);
    RowButton(RowOf("Skill line", "skill_stat_descriptions.txt"), "RestoreButton")->click();
    // The message is waited for first, while the overlay is still up; hiding it is the last
    // visible step.
    ASSERT_TRUE(WaitFor([&] { return window->ProgressStatusText->text() == Q("Color mod restored!"); }));
    EXPECT_FALSE(window->ProgressOverlay->isHidden());
    ASSERT_TRUE(WaitFor([&] { return window->ProgressOverlay->isHidden(); }));
    EXPECT_FALSE(window->IsApplyingColor());
    // Restoring does not bring back the bare "Skill line" of the package: the colour tag is
    // replaced by the enchanted one.
    EXPECT_TRUE(Disk(kSkill).contains(Q("<enchanted>{{Skill line}}")));
    EXPECT_EQ(store.Load()[0].Red, 255);
    EXPECT_EQ(store.Load()[0].Blue, 255);
}

TEST_F(ColorModsActions, NewListCases) {
    Open();
    // Empty: cleared without asking.
    ASSERT_TRUE(Wait(window->NewListButton_Click()));
    EXPECT_TRUE(dialogs.specs.empty());

    std::vector<ColorModEntry> twelve;
    // Twelve entries, the number the question has to name.
    for (int i = 0; i < 12; ++i) twelve.push_back(Entry(("line " + std::to_string(i)).c_str(), "a.txt"));
    SaveList(twelve);
    dialogs.Answer(ContentDialogResult::None);
    ASSERT_TRUE(Wait(window->NewListButton_Click()));
    ASSERT_EQ(dialogs.specs.size(), 1u);
    EXPECT_EQ(dialogs.specs[0].Title, Q("Current List Not Empty"));
    EXPECT_EQ(std::get<QString>(dialogs.specs[0].Content),
              Q("You have 12 mod(s) in your current list.\n\nWhat would you like to do?"));
    EXPECT_EQ(dialogs.specs[0].PrimaryButtonText, Q("Save & Start New"));
    EXPECT_EQ(dialogs.specs[0].SecondaryButtonText, Q("Discard & Start New"));
    EXPECT_EQ(dialogs.specs[0].CloseButtonText, Q("Cancel"));
    EXPECT_EQ(dialogs.specs[0].DefaultButton, ContentDialogButton::Primary);
    EXPECT_EQ(store.Load().size(), 12u) << "Cancel keeps everything";

    // A backup that cannot be written: the error, and the list stays.
    const fs::path profilesFolder = ColorMods::ColorModsDirectoryPath() / "profiles";
    // The parent folder must exist so that a plain file can take the place of the profiles folder.
    // With that file in the way the backup cannot be saved.
    fs::create_directories(profilesFolder.parent_path());
    { std::ofstream(profilesFolder) << "a file where the folder should be"; }
    dialogs.Answer(ContentDialogResult::Primary);
    ASSERT_TRUE(Wait(window->NewListButton_Click()));
    // The list may be emptied only after the backup has been written; the other order would lose
    // it here.
    EXPECT_EQ(store.Load().size(), 12u);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back(),
              "message: Current List Not Empty: Error: Profile could not be saved: backup_2024-03-05_14-07-09");
    // Without this the next attempt would fail the same way.
    fs::remove(profilesFolder);

    // Save & Start New: the backup first, then an empty list.
    window->SearchBox->setText(Q("line"));
    dialogs.Answer(ContentDialogResult::Primary);
    ASSERT_TRUE(Wait(window->NewListButton_Click()));
    EXPECT_TRUE(store.Load().empty());
    // The backup holds the full list as it was before clearing, under the name given by the fixed
    // clock.
    EXPECT_EQ(profiles.LoadProfile(Q("backup_2024-03-05_14-07-09")), twelve);
    EXPECT_TRUE(window->SearchBox->text().isEmpty());
    EXPECT_TRUE(window->IsViewingList());

    // Discard & Start New: no backup.
    SaveList(twelve);
    // The clock stands still, so a new backup would get this same name. Removing the old one makes
    // the empty profile list below prove that Discard saved nothing.
    fs::remove(profilesFolder / "backup_2024-03-05_14-07-09.json");
    window->ViewModeToggle_Click();  // started from the search view
    dialogs.Answer(ContentDialogResult::Secondary);
    ASSERT_TRUE(Wait(window->NewListButton_Click()));
    EXPECT_TRUE(store.Load().empty());
    EXPECT_TRUE(profiles.GetProfileNames().isEmpty());
    EXPECT_TRUE(window->IsViewingList());
    EXPECT_FALSE(window->ModsListBox->isHidden()) << "the list view in full, not only its flag";
    EXPECT_TRUE(window->ModsScrollViewer->isHidden());
}

TEST_F(ColorModsActions, ProfileCases) {
    Open();
    QSignalSpy applied(window.get(), &ColorMods::CustomColorModsApplied);
    SaveList({Entry("Skill line", "skill_stat_descriptions.txt")});

    // Loading an empty or missing profile leaves the list.
    profiles.SaveProfile(Q("empty"), {});
    window->LoadProfile(Q("empty"));
    window->LoadProfile(Q("missing"));
    // A name of blanks is treated like a missing profile.
    window->LoadProfile(Q("  "));
    EXPECT_EQ(store.Load().size(), 1u);

    // Apply Profile with no profiles: nothing shown, the button back on.
    fs::remove_all(ColorMods::ColorModsDirectoryPath() / "profiles");
    window->ApplyFullProfileButton->click();
    // The button is off as soon as the click returns. It comes back during the wait below, when
    // the event loop runs.
    EXPECT_FALSE(window->ApplyFullProfileButton->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return window->ApplyFullProfileButton->isEnabled(); }));
    EXPECT_TRUE(dialogs.shown.empty());

    // The picker closed without a choice changes nothing.
    profiles.SaveProfile(Q("red"), {ColorModEntry(Q("{0} to maximum Life"), 255, 0, 0, Q("unknown"), false, Q(""), Q("")),
                                    ColorModEntry(Q("Skill line"), 0, 0, 255, Q("skill_stat_descriptions.txt"), false,
                                                  Q(""), Q(""))});
    // An empty optional stands for the picker being closed.
    dialogs.applyPickerAnswers.push_back(std::nullopt);
    ASSERT_TRUE(Wait(window->ApplyFullProfile_Click(window->ApplyFullProfileButton)));
    EXPECT_EQ(dialogs.shown.back(), "apply picker: Apply Full Profile");
    EXPECT_EQ(dialogs.pickerNames, QStringList({Q("red")}));
    EXPECT_TRUE(window->ApplyFullProfileButton->isEnabled());
    EXPECT_EQ(store.Load().size(), 1u);

    // A failed profile apply (the archive cannot be made ready) keeps the list and raises nothing.
    fake->SetReady(false);
    dialogs.applyPickerAnswers.push_back(Q("red"));
    ASSERT_TRUE(Wait(window->ApplyFullProfile_Click(window->ApplyFullProfileButton)));
    // The profile becomes the list after a successful apply, so a failure leaves the old entries
    // untouched.
    EXPECT_EQ(store.Load(), std::vector<ColorModEntry>{Entry("Skill line", "skill_stat_descriptions.txt")});
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(WrittenFiles(), 0);

    // Written: the normalised profile is the list (no "unknown" comes back) and the event is raised.
    fake->SetReady(true);
    // The list now holds the life line under its real file, while the profile "red" names its file
    // "unknown".
    SaveList({Entry("{0} to maximum Life", "stat_descriptions.txt"), Entry("Skill line", "skill_stat_descriptions.txt")});
    dialogs.applyPickerAnswers.push_back(Q("red"));
    ASSERT_TRUE(Wait(window->ApplyFullProfile_Click(window->ApplyFullProfileButton)));
    // Still the first signal of this test: the closed picker and the failed apply raised none.
    EXPECT_EQ(applied.count(), 1);
    EXPECT_TRUE(Disk(kMain).contains(Q("<rgb(255,0,0)>{{{0} to maximum Life}}")));
    // Each line takes the colour of its own profile entry, red for one and blue for the other,
    // whatever the colour inputs hold.
    EXPECT_TRUE(Disk(kSkill).contains(Q("<rgb(0,0,255)>{{Skill line}}")));
    const auto list = store.Load();
    ASSERT_EQ(list.size(), 2u);
    // The "unknown" of the profile has become the real file name.
    EXPECT_EQ(list[0].FileName, Q("stat_descriptions.txt"));
    EXPECT_TRUE(window->ProgressOverlay->isHidden());
    EXPECT_TRUE(window->ApplyFullProfileButton->isEnabled());
}

TEST_F(ColorModsActions, ProfileButtonsAndTheListFile) {
    Open();
    SaveList({Entry("Skill line", "skill_stat_descriptions.txt")});
    // Save goes through the profile service with the current list.
    dialogs.contentAnswers.push_back([](QWidget* content) {
        // Plays the user: types the name into the dialog's own field, then answers as if the
        // primary button had been pressed.
        content->findChild<QLineEdit*>(QStringLiteral("ProfileNameInput"))->setText(Q("mine"));
        return ContentDialogResult::Primary;
    });
    ASSERT_TRUE(Wait(window->SaveProfileButton_Click()));
    EXPECT_EQ(profiles.LoadProfile(Q("mine")), store.Load());

    // Load through the picker replaces the list.
    profiles.SaveProfile(Q("other"), {Entry("{0} to maximum Life", "stat_descriptions.txt")});
    dialogs.pickerAnswers.push_back(LoadProfileWindowResult{LoadProfileWindowAction::LoadProfile, Q("other")});
    QFuture<void> load = window->LoadProfileButton_Click(window->LoadProfileButton);
    // Checked before waiting, because the button is switched back on when the action ends.
    EXPECT_FALSE(window->LoadProfileButton->isEnabled());
    ASSERT_TRUE(Wait(load));
    EXPECT_TRUE(window->LoadProfileButton->isEnabled());
    // The loaded profile replaces the list and is not merged with it: "Skill line" is gone.
    EXPECT_EQ(store.Load(), std::vector<ColorModEntry>{Entry("{0} to maximum Life", "stat_descriptions.txt")});

    // What counts here is the button, which stays off until the action has ended.
    QFuture<void> del = window->DeleteProfileButton_Click(window->DeleteProfileButton);
    EXPECT_FALSE(window->DeleteProfileButton->isEnabled());
    ASSERT_TRUE(Wait(del));
    EXPECT_TRUE(window->DeleteProfileButton->isEnabled());

    window->OpenJsonButton->click();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0], QString::fromStdString(store.GetFilePath().string()));
    store.Clear();
    // Removed outright, because the next call is about a list file that does not exist.
    fs::remove(store.GetFilePath());
    window->OpenColorModsJson_Click();
    EXPECT_EQ(dialogs.opened.size(), 1u) << "no file, nothing opened";
}

TEST_F(ColorModsActions, SpinnerAndSelectionHelpers) {
    // This test creates widgets before it calls Open, and widgets need the application object.
    test::Shell();
    QWidget owner;
    QLabel label(Q("base"), &owner);
    std::stop_source stopped;
    // The token is stopped before the spinner starts, so the future comes back finished and the
    // setter is not called once.
    stopped.request_stop();
    int sets = 0;
    EXPECT_TRUE(ColorModsApplyUiHelpers::StartInlineSpinnerAsync(
                    &owner, [] { return Q("base"); }, [&](const QString&) { ++sets; }, stopped.get_token())
                    .isFinished());
    // This spinner asks a function whether to go on instead of taking a token. A first answer of
    // false leaves the label as it was.
    EXPECT_TRUE(ColorModsApplyUiHelpers::StartRestoreSpinnerAsync(Q("base"), &label, [] { return false; }).isFinished());
    EXPECT_EQ(sets, 0);
    EXPECT_EQ(label.text(), Q("base"));

    // A running spinner steps through the frames and ends with its token.
    std::stop_source running;
    std::vector<QString> shown;
    QFuture<void> spinner = ColorModsApplyUiHelpers::StartInlineSpinnerAsync(
        &owner, [] { return Q("base"); }, [&](const QString& t) { shown.push_back(t); }, running.get_token());
    ASSERT_TRUE(WaitFor([&] { return shown.size() >= 3; }));
    running.request_stop();
    // The setter writes to the local vector, so the spinner must have ended before the test leaves
    // this scope.
    ASSERT_TRUE(Wait(spinner, 1000));
    // The text is rebuilt from the base for each frame, so frames replace one another and do not
    // pile up.
    EXPECT_EQ(shown[0], Q("base          ") + QString::fromUtf8(" \u280B"));
    EXPECT_EQ(shown[1], Q("base          ") + QString::fromUtf8(" \u2819"));

    Open();
    SaveList({Entry("Skill line", "skill_stat_descriptions.txt"), Entry("Other", "skill_stat_descriptions.txt")});
    QLabel* block = nullptr;
    QString text;
    Select({1});
    // Fills both output arguments: the label of the selected row itself, not a copy, and its
    // present text.
    EXPECT_TRUE(ColorModsApplyUiHelpers::TryGetSingleSelectedItemTextBlock(window->ModsListBox, block, text));
    EXPECT_EQ(block, RowText(1));
    EXPECT_EQ(text, RowText(1)->text());
    // Rows 1 and 2 are the two entries; row 0 is the heading of their file.
    Select({1, 2});
    EXPECT_FALSE(ColorModsApplyUiHelpers::TryGetSingleSelectedItemTextBlock(window->ModsListBox, block, text));
    // Reset on failure, so a caller cannot go on writing to the label from an earlier call.
    EXPECT_EQ(block, nullptr);
    // A null list is accepted and simply gives false.
    EXPECT_FALSE(ColorModsApplyUiHelpers::TryGetSingleSelectedItemTextBlock(nullptr, block, text));
}

TEST_F(ColorModsActions, WithoutAMainWindowNothingReachesAnArchive) {
    Open(false);
    window->ViewModeToggle_Click();
    window->SearchBox->setText(Q("life"));
    window->SearchButton_Click();
    // The message appears as a label among the search results, not as a dialog.
    ASSERT_TRUE(WaitFor([&] {
        auto labels = window->Mods->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(),
                           [](QLabel* l) { return l->text() == Q("GGPK/Index not loaded!"); });
    }));

    window->ViewModeToggle_Click();
    SaveList({Entry("Skill line", "skill_stat_descriptions.txt"), Entry("Other", "skill_stat_descriptions.txt")});
    QSignalSpy applied(window.get(), &ColorMods::CustomColorModsApplied);
    Select({1, 2});
    window->RedInput->setText(Q("9"));
    window->GreenInput->setText(Q("8"));
    window->BlueInput->setText(Q("7"));
    QFuture<void> apply = window->ApplyColor_Click();
    // With two rows selected the overlay is in use, so the message shows up in its status text.
    ASSERT_TRUE(WaitFor([&] { return window->ProgressStatusText->text() == Q("GGPK/Index not loaded!"); }));
    ASSERT_TRUE(Wait(apply));
    EXPECT_EQ(applied.count(), 0);
    // A colour apply saves the entry's colour even though no archive could be reached, unlike a
    // full profile, which leaves the list as it was when the apply fails.
    EXPECT_EQ(store.Load()[0].Red, 9) << "the list still takes the colour";
}

}  // namespace
}  // namespace tw
