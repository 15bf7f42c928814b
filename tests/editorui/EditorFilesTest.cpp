// Opening, saving and replacing archive files in the editor, over a real
// session of a small archive in a temporary folder; boxes and pickers are
// scripted.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeView>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/gametext/GameTextEncoding.h"
#include "editor/EditorPaths.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/EditorWindow.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/editor/FakeEditorDialogs.h"
#include "tests/support/editor/SessionEditorHost.h"

namespace {

using tw::EditorEncoding;
using tw::EditorWindow;
using twtest::EditorArchiveForm;
using Bytes = std::vector<std::uint8_t>;

// Builds UTF-16LE bytes by hand, low byte first, so expected values do not rest on the encoder
// being tested. Units are not checked, so an unpaired surrogate passes through. "hi" gives 68 00
// 69 00, four bytes; with the mark, FF FE comes first and it is six.
Bytes Utf16(std::u16string_view text, bool mark) {
    Bytes out;
    if (mark) out = {0xFF, 0xFE};
    for (char16_t unit : text) {
        out.push_back(std::uint8_t(unit & 0xFF));
        out.push_back(std::uint8_t(unit >> 8));
    }
    return out;
}
Bytes Utf8(std::string_view text) { return Bytes(text.begin(), text.end()); }
// Not QString::fromUtf16, which drops a leading U+FEFF.
QString Units(std::u16string_view text) { return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())); }

// Every line break the editor must keep, a no-break space, U+2028 and an
// unpaired surrogate.
const std::u16string kBreaks = u"first\r\nsecond\rthird\nfo\u2028urth\u00a0x\xD800y\r\nlast";

// Each entry stands for one way of opening or saving: with and without a mark, UTF-8, empty, and
// outside the text table. The tests quote exact byte counts and texts from here, so a change to
// any content changes their expected messages too.
twtest::BundleIndexBuilder Archive() {
    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", "metadata/a.txt", Utf16(u"hello", true));
    b.Add("Folders/a", "metadata/b.txt", Utf16(u"hi", false));
    b.Add("Folders/a", "metadata/c.txt", Utf8("plain"));
    b.Add("Folders/a", "metadata/d.amd", Utf16(u"x", true));
    // An empty file has no bytes to tell an encoding from, so the type alone decides what a save
    // writes: .xml gets marked UTF-16LE, while .h is refused.
    b.Add("Folders/a", "metadata/e.xml", {});
    b.Add("Folders/a", "metadata/f.h", {});
    b.Add("Folders/a", "metadata/g.h", Utf8("int x;"));
    b.Add("Folders/a", "metadata/h.ot", Utf16(u"version 1", true));
    b.Add("Folders/a", "metadata/upper.XML", {});
    b.Add("Folders/b", "metadata/data.dat", {1, 2, 3});
    b.Add("Folders/b", "metadata/breaks.ot", Utf16(kBreaks, true));
    b.Add("Folders/b", "art/readme.txt", Utf8("art"));
    return b;
}

// Runs the event loop in 10 ms steps for up to about 5 seconds, which lets queued signals and
// finished reads be delivered. The condition is asked once more at the end, so a late success
// still counts and a timeout returns false.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    return done();
}

// One window over one archive session with scripted dialogs. The constructor returns only when the
// tree has loaded, so a test can select paths at once. Members are destroyed in reverse order, so
// the window goes before the host it points to.
struct Editor {
    explicit Editor(EditorArchiveForm form = EditorArchiveForm::Package) : host(Archive(), form) {
        tw::test::TestApp();
        dialogs = std::make_shared<twtest::FakeEditorDialogs>();
        EditorWindow::Seams seams;
        seams.Dialogs = dialogs;
        window = std::make_unique<EditorWindow>(&host, seams);
        EXPECT_TRUE(WaitFor([&] { return window->IsTreeLoaded() && !window->IsTreeLoading(); }));
    }
    // Lets queued answers and finished reads arrive.
    void Settle() {
        // One idle check is not enough: queued work may not have started yet, and a finished
        // action can queue a reload. Each round first gives events 5 ms to start something, then
        // waits until neither an action nor a tree load is running.
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(5);
            EXPECT_TRUE(WaitFor([&] { return !window->IsFileActionRunning() && !window->IsTreeLoading(); }));
        }
    }
    QModelIndex IndexOf(std::string_view path) const { return window->TreeModel()->IndexOfPath(path); }
    void Select(std::string_view path) {
        const QModelIndex index = IndexOf(path);
        // ASSERT_TRUE leaves only this helper, not the calling test. A path missing from the tree
        // is therefore reported as a failure, and the test goes on with the old selection.
        ASSERT_TRUE(index.isValid()) << path;
        // Moves the current index as a click would, so the window's own selection handling opens
        // the file, asks about unsaved edits or reloads.
        window->IndexTreeView->setCurrentIndex(index);
        Settle();
    }
    // Reads the tree's current node rather than what the editor holds, so a test can tell whether
    // a cancelled prompt moved the selection back. Empty when nothing is selected.
    std::string Current() const {
        auto* node = window->TreeModel()->NodeAt(window->IndexTreeView->currentIndex());
        return node ? std::string(node->Path()) : std::string();
    }
    void Type(const QString& text, bool atEnd = true) {
        // textCursor() returns a copy, but inserting through it still edits the shared document,
        // marks it modified and adds an undo step. The view's visible cursor is not set here.
        QTextCursor cursor = window->TextEditor->textCursor();
        cursor.movePosition(atEnd ? QTextCursor::End : QTextCursor::Start);
        cursor.insertText(text);
    }
    void Save() {
        window->Save_Click();
        Settle();
    }
    QString Text() const { return window->TextEditor->toPlainText(); }
    QString LastText() const { return dialogs->LastText(); }

    twtest::SessionEditorHost host;
    std::shared_ptr<twtest::FakeEditorDialogs> dialogs;
    std::unique_ptr<EditorWindow> window;
};

TEST(EditorFiles, OpenAndSaveTable) {
    // Each row opens a file, types "Z" at its end and saves. The byte counts follow from the
    // encoding: "helloZ" is six units of two bytes plus a two-byte mark, 14 in all, while "plainZ"
    // in UTF-8 is 6.
    const struct {
        const char* path;
        EditorEncoding opened;
        const char16_t* shown;  // the text as opened
        std::optional<Bytes> saved;  // after typing "Z" at the end; none: refused
        const char* message;
    } cases[] = {
        {"metadata/a.txt", EditorEncoding::Utf16LeWithMark, u"hello", Utf16(u"helloZ", true), "Saved metadata/a.txt! (14 bytes)"},
        {"metadata/b.txt", EditorEncoding::Utf16Le, u"hi", Utf16(u"hiZ", false), "Saved metadata/b.txt! (6 bytes)"},
        {"metadata/c.txt", EditorEncoding::Utf8, u"plain", Utf8("plainZ"), "Saved metadata/c.txt! (6 bytes)"},
        // The mark of an .amd shows as a character and is written back with it.
        {"metadata/d.amd", EditorEncoding::Utf16Le, u"\uFEFFx", Utf16(u"\uFEFFxZ", false), "Saved metadata/d.amd! (6 bytes)"},
        {"metadata/e.xml", EditorEncoding::None, u"", Utf16(u"Z", true), "Saved metadata/e.xml! (4 bytes)"},
        {"metadata/f.h", EditorEncoding::None, u"", std::nullopt, "Unsupported file type!"},
        {"metadata/g.h", EditorEncoding::Utf8, u"int x;", Utf8("int x;Z"), "Saved metadata/g.h! (7 bytes)"},
        // The save column is looked up ignoring case, as opening does.
        {"metadata/upper.XML", EditorEncoding::None, u"", Utf16(u"Z", true), "Saved metadata/upper.XML! (4 bytes)"},
    };
    // All rows share one window, so each must end with an unmodified document; otherwise the next
    // selection would raise the unsaved-changes prompt.
    Editor e;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Read before the edit, because a refused row has no bytes of its own to expect: the file
        // on disk must then equal what it was.
        const Bytes before = e.host.ReadFromDisk(c.path);
        e.Select(c.path);
        ASSERT_TRUE(e.window->LoadedEditorFileSuccessfully());
        EXPECT_EQ(e.window->LoadedEncoding(), c.opened);
        EXPECT_EQ(e.Text(), Units(c.shown));
        EXPECT_TRUE(e.window->TextEditor->isVisibleTo(e.window.get()));
        EXPECT_FALSE(e.window->TextEditor->isReadOnly());
        e.Type(QStringLiteral("Z"));
        e.Save();
        EXPECT_EQ(e.LastText().toStdString(), c.message);
        EXPECT_EQ(e.host.ReadFromDisk(c.path), c.saved.value_or(before));
        // A successful save clears the modified flag; a refused one must leave it set, so the user
        // is still warned before losing the text.
        EXPECT_EQ(e.window->TextEditor->document()->isModified(), !c.saved.has_value());
        if (c.saved) {
            EXPECT_EQ(e.LastText().isEmpty(), false);
            EXPECT_EQ(e.dialogs->LastTitle(), "Done");
            EXPECT_FALSE(e.window->TextEditor->document()->isUndoAvailable());
        } else {
            // Leave the refused edit behind without a prompt.
            e.window->TextEditor->document()->setModified(false);
        }
    }
}

TEST(EditorFiles, FoldersToggleAndOtherFilesHideTheEditor) {
    Editor e;
    const QModelIndex metadata = e.IndexOf("metadata");
    // Selecting a folder toggles it: this first selection expands it, and the second one below
    // collapses it. The file selected in between is needed because setting an index that is
    // already current changes nothing.
    e.Select("metadata");
    EXPECT_TRUE(e.window->IndexTreeView->isExpanded(metadata));
    EXPECT_FALSE(e.window->TextEditor->isVisibleTo(e.window.get()));
    e.Select("metadata/a.txt");
    e.Select("metadata");
    EXPECT_FALSE(e.window->IndexTreeView->isExpanded(metadata));
    EXPECT_EQ(e.Text(), "");  // a folder empties the editor

    // A file outside the text table hides the editor but leaves its text.
    e.Select("metadata/a.txt");
    e.Select("metadata/data.dat");
    EXPECT_FALSE(e.window->TextEditor->isVisibleTo(e.window.get()));
    EXPECT_EQ(e.Text(), "hello");
    // The editor still holds "hello", but the selected file is not a text one. The save must be
    // refused, or the old text could end up in the wrong file.
    e.Save();
    EXPECT_EQ(e.LastText(), "No file selected!");
    EXPECT_EQ(e.dialogs->LastTitle(), "Error");
}

TEST(EditorFiles, NoChangesAndCancelledPromptKeepsTheEdits) {
    Editor e;
    e.Select("metadata/a.txt");
    e.Save();
    EXPECT_EQ(e.LastText(), "No changes to save!");
    EXPECT_EQ(e.dialogs->LastTitle(), "Warning");

    e.Type(QStringLiteral("!"));
    // Scripts one Cancel for the next prompt. Once the list is used up, later prompts count as OK,
    // which the second half of the test relies on.
    e.dialogs->answers = {false};
    e.Select("metadata/b.txt");
    EXPECT_EQ(e.dialogs->messages.back().text, "You have unsaved changes!\nDo you want to continue and lose them?");
    EXPECT_TRUE(e.dialogs->messages.back().showCancel);
    EXPECT_EQ(e.Current(), "metadata/a.txt");
    EXPECT_EQ(e.Text(), "hello!");
    // After a cancelled switch the first file must still be the open one, with its edit savable:
    // "hello!" is six units plus the mark, 14 bytes.
    e.Save();
    EXPECT_EQ(e.LastText(), "Saved metadata/a.txt! (14 bytes)");
    EXPECT_EQ(e.host.ReadFromDisk("metadata/a.txt"), Utf16(u"hello!", true));

    // OK loses them and opens the other file.
    e.Type(QStringLiteral("?"));
    e.Select("metadata/b.txt");
    EXPECT_EQ(e.Text(), "hi");
    EXPECT_EQ(e.host.ReadFromDisk("metadata/a.txt"), Utf16(u"hello!", true));
}

TEST(EditorFiles, LineBreaksAndRawUnitsSurviveAnEdit) {
    Editor e;
    e.Select("metadata/breaks.ot");
    // One line per break; U+2028 stays in its line.
    EXPECT_EQ(e.window->TextEditor->document()->blockCount(), 5);
    // Block 1 is "second". Its first letter sits at offset 7 in the file, after the five letters
    // of "first" and the two units of its \r\n, which is why expected[7] changes below. Every
    // other unit must come back untouched.
    QTextCursor cursor(e.window->TextEditor->document()->findBlockByNumber(1));
    cursor.deleteChar();
    cursor.insertText(QStringLiteral("S"));
    e.Save();
    std::u16string expected = kBreaks;
    expected[7] = u'S';
    EXPECT_EQ(e.host.ReadFromDisk("metadata/breaks.ot"), Utf16(expected, true));

    // A new line takes the file's first break.
    QTextCursor end(e.window->TextEditor->document());
    end.movePosition(QTextCursor::End);
    // insertText turns the \n into a new block, which carries no break from the file. The save has
    // to choose one, and the first break here is \r\n.
    end.insertText(QStringLiteral("\nmore"));
    e.Save();
    EXPECT_EQ(e.host.ReadFromDisk("metadata/breaks.ot"), Utf16(expected + u"\r\nmore", true));
}

TEST(EditorFiles, AFailedOpenReloadsOnceThenShowsTheFailure) {
    Editor e;
    // The tree stays in the test's hands, so a read failure can be switched on and off for one
    // file while the window is using it.
    auto tree = twtest::FakeTree({{"metadata/x.ot", Utf16(u"x", true)}, {"metadata/y.txt", Utf8("y")}});
    e.host.UseTree(tree);
    e.window->ReloadTreeAndSelectPathAsync("metadata/y.txt");
    e.Settle();
    twtest::FindFakeFile(*tree, "metadata/x.ot")->FailReads(true);
    // Counted from here because the steps above may have invalidated the tree already. Exactly one
    // more is expected: the failed read earns one reload, and a second failure is shown instead of
    // starting a loop.
    const int invalidations = e.host.Invalidations();
    e.Select("metadata/x.ot");
    e.Settle();
    EXPECT_EQ(e.host.Invalidations(), invalidations + 1);
    EXPECT_EQ(e.Current(), "metadata/x.ot");
    EXPECT_EQ(e.window->TextEditor->document()->firstBlock().text(), "Could not open metadata/x.ot");
    EXPECT_TRUE(e.Text().contains("injected read failure of metadata/x.ot")) << e.Text().toStdString();
    EXPECT_TRUE(e.window->TextEditor->isReadOnly());
    EXPECT_TRUE(e.window->TextEditor->isVisibleTo(e.window.get()));
    EXPECT_FALSE(e.window->LoadedEditorFileSuccessfully());
    // The failure text sits in the editor but is not a loaded file, so Save refuses it and the
    // message can never be written into the archive.
    e.Save();
    EXPECT_EQ(e.LastText(), "No file selected!");

    // Readable again: the next selection opens it.
    twtest::FindFakeFile(*tree, "metadata/x.ot")->FailReads(false);
    // x.ot is still the current item, so another file has to be selected first for its selection
    // to count as a change and read it again.
    e.Select("metadata/y.txt");
    e.Select("metadata/x.ot");
    EXPECT_EQ(e.Text(), "x");
}

TEST(EditorFiles, AReloadedArchiveRefusesSaveAndReplaceAndKeepsTheText) {
    Editor e;
    e.Select("metadata/a.txt");
    e.Type(QStringLiteral("!"));
    // Replaces the session under the window, which keeps its old tree and open text. Writing
    // through that stale tree is what both Save and Replace must refuse.
    e.host.SwapSession();
    e.Save();
    EXPECT_EQ(e.LastText(), "The archive was reloaded. Reselect the file and save again.");
    EXPECT_EQ(e.Text(), "hello!");
    EXPECT_TRUE(e.window->TextEditor->document()->isModified());
    e.window->Replace_Click();
    e.Settle();
    EXPECT_EQ(e.LastText(), "The archive was reloaded. Reselect the file and save again.");
    // Replace has to notice the stale tree before it opens the picker, so the user is not asked
    // for a file that cannot be used.
    EXPECT_TRUE(e.dialogs->pickerTitles.empty());
    EXPECT_EQ(e.host.ReadFromDisk("metadata/a.txt"), Utf16(u"hello", true));

    // The stale tree found on the next selection asks before the reload clears the editor.
    e.dialogs->answers = {false};
    e.Select("metadata/b.txt");
    EXPECT_EQ(e.dialogs->messages.back().text, "You have unsaved changes!\nDo you want to continue and lose them?");
    EXPECT_EQ(e.Text(), "hello!");
    EXPECT_EQ(e.Current(), "metadata/a.txt");
    e.Select("metadata/b.txt");  // OK this time: the tree is rebuilt, nothing is open
    EXPECT_EQ(e.window->LoadedTreeVersion(), e.host.TwCoreTreeVersion());
    EXPECT_FALSE(e.window->LoadedEditorFileSuccessfully());
    // The reload dropped the earlier edit, so the file opens as "hello" again. The result is
    // "hello?" and not "hello!?".
    e.Select("metadata/a.txt");
    e.Type(QStringLiteral("?"));
    e.Save();
    EXPECT_EQ(e.host.ReadFromDisk("metadata/a.txt"), Utf16(u"hello?", true));
}

TEST(EditorFiles, AFailedFlushIsShownAndTheEditsStay) {
    Editor e;
    e.Select("metadata/a.txt");
    e.Type(QStringLiteral("!"));
    e.host.FailFlushes(true);
    e.Save();
    EXPECT_TRUE(e.LastText().startsWith("Could not save metadata/a.txt:\n")) << e.LastText().toStdString();
    EXPECT_TRUE(e.LastText().contains("injected flush failure"));
    EXPECT_EQ(e.dialogs->LastTitle(), "Error");
    EXPECT_EQ(e.Text(), "hello!");
    // The flag must survive the failure. Without it the second save would stop at "No changes to
    // save!" and the edit could not be written by trying again.
    EXPECT_TRUE(e.window->TextEditor->document()->isModified());
    e.host.FailFlushes(false);
    e.Save();
    EXPECT_EQ(e.LastText(), "Saved metadata/a.txt! (14 bytes)");
    EXPECT_EQ(e.host.ReadFromDisk("metadata/a.txt"), Utf16(u"hello!", true));
}

TEST(EditorFiles, ReplaceTable) {
    twtest::TempDir disk;
    // The target's type decides the stored form. The .txt and .dat rows keep the chosen bytes; the
    // .ot rows always end as UTF-16LE with one mark. The unmarked "raw" grows from 6 to 8 bytes,
    // and the accented word from 5 UTF-8 bytes to 10.
    const struct {
        const char* target;
        Bytes chosen;
        Bytes stored;
    } cases[] = {
        {"metadata/c.txt", Utf16(u"new", true), Utf16(u"new", true)},  // group B: as chosen
        {"metadata/c.txt", Utf8("abc"), Utf8("abc")},
        {"metadata/h.ot", Utf16(u"new", true), Utf16(u"new", true)},   // one mark, never two
        {"metadata/h.ot", Utf16(u"raw", false), Utf16(u"raw", true)},
        {"metadata/h.ot", Utf8("caf\xC3\xA9"), Utf16(u"caf\u00e9", true)},  // UTF-8 becomes UTF-16LE
        {"metadata/data.dat", Bytes{9, 8, 7}, Bytes{9, 8, 7}},
    };
    Editor e;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " #" + std::to_string(n));
        // The counter gives each row its own file name, so the success message and the remembered
        // path show which row they came from. Six rows end at chosen5.bin, the name checked after
        // the loop.
        const auto chosen = disk / ("chosen" + std::to_string(n++) + ".bin");
        twtest::WriteFile(chosen, c.chosen);
        e.Select(c.target);
        e.dialogs->files = {QString::fromStdString(chosen.string())};
        e.window->Replace_Click();
        e.Settle();
        EXPECT_EQ(e.LastText().toStdString(), "Successfully replaced " +
                                                  std::filesystem::path(c.target).filename().string() + " with " +
                                                  chosen.filename().string() + ".");
        EXPECT_EQ(e.dialogs->LastTitle(), "Success");
        EXPECT_EQ(e.host.ReadFromDisk(c.target), c.stored);
        EXPECT_EQ(e.dialogs->pickerTitles.back(), "Select replacement file");
    }
    // The picker starts in the remembered file's folder, which is stored.
    EXPECT_EQ(e.dialogs->pickerStarts.back().toStdString(), disk.Path().string());
    EXPECT_EQ(tw::RememberedEditorPaths().LastReplacementPath, (disk / "chosen5.bin").string());
    std::ifstream stored(tw::LastReplacementPathFile());
    // Compares the whole content of the file, so a trailing line break or any other extra byte
    // would fail.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), (disk / "chosen5.bin").string());
}

TEST(EditorFiles, ReplacingTheOpenFileReloadsItAndAnotherLeavesTheEditor) {
    twtest::TempDir disk;
    twtest::WriteFile(disk / "new.txt", Utf8("fresh"));
    Editor e;
    e.Select("metadata/c.txt");
    e.dialogs->files = {QString::fromStdString((disk / "new.txt").string())};
    e.window->Replace_Click();
    e.Settle();
    // Replacing the open file invalidates the tree once and selects the same path again, which is
    // how the new text reaches the editor.
    EXPECT_EQ(e.host.Invalidations(), 1);
    EXPECT_EQ(e.Current(), "metadata/c.txt");
    EXPECT_EQ(e.Text(), "fresh");

    // The node menu's Replace item runs the same command.
    twtest::WriteFile(disk / "newer.txt", Utf8("fresher"));
    e.dialogs->files = {QString::fromStdString((disk / "newer.txt").string())};
    e.window->OnReplaceButtonClick();
    e.Settle();
    EXPECT_EQ(e.Text(), "fresher");
    EXPECT_EQ(e.host.Invalidations(), 2);

    // Another file: the node menu selects it, the editor keeps the open one.
    e.Select("metadata/b.txt");
    // With its signals blocked, the selection model moves the current index to g.h without telling
    // the window. The tree then points at one file while b.txt stays open, the state in which only
    // the selected file may be replaced.
    e.window->IndexTreeView->selectionModel()->blockSignals(true);
    e.window->IndexTreeView->setCurrentIndex(e.IndexOf("metadata/g.h"));
    e.window->IndexTreeView->selectionModel()->blockSignals(false);
    e.dialogs->files = {QString::fromStdString((disk / "new.txt").string())};
    e.window->Replace_Click();
    e.Settle();
    // Still 2: the open file did not change, so no reload is needed and the editor keeps "hi".
    EXPECT_EQ(e.host.Invalidations(), 2);
    EXPECT_EQ(e.Text(), "hi");
    // The UTF-8 source is converted for a .h target, so five bytes become 12, mark included. The
    // same source went into c.txt unconverted.
    EXPECT_EQ(e.host.ReadFromDisk("metadata/g.h"), Utf16(u"fresh", true));
}

TEST(EditorFiles, BadReplacementsAreRefusedWithTheirReason) {
    twtest::TempDir disk;
    const auto fifo = disk / "pipe";
    // Opening a pipe for reading blocks until someone writes to it, so the file's kind must be
    // checked before it is opened or the window would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto big = disk / "big.bin";
    { std::ofstream(big).put('x'); }
    // 3 << 30 is 3221225472, the size quoted in the message. The shift is done in uintmax_t
    // because the result does not fit a 32-bit int.
    std::filesystem::resize_file(big, std::uintmax_t(3) << 30);  // sparse
    const struct {
        std::filesystem::path chosen;
        std::string reason;
    } cases[] = {
        {disk.Path(), "The file '" + disk.Path().string() + "' is not a regular file."},
        {fifo, "The file '" + fifo.string() + "' is not a regular file."},
        {big, "The file '" + big.string() + "' is larger than an archive file can hold (3221225472 bytes)."},
    };
    Editor e;
    e.Select("metadata/c.txt");
    for (const auto& c : cases) {
        e.dialogs->files = {QString::fromStdString(c.chosen.string())};
        e.window->Replace_Click();
        e.Settle();
        EXPECT_EQ(e.LastText().toStdString(), c.reason);
        EXPECT_EQ(e.dialogs->LastTitle(), "Error");
    }
    EXPECT_EQ(e.host.ReadFromDisk("metadata/c.txt"), Utf8("plain"));
    // Refusals must come before any write, so after three of them the archive has not been flushed
    // once.
    EXPECT_EQ(e.host.Flushes(), 0);

    // Nothing selected, or a folder.
    e.Select("metadata");
    e.window->Replace_Click();
    e.Settle();
    EXPECT_EQ(e.LastText(), "Please select a file to replace.");
}

TEST(EditorFiles, OpenGameWaitsAndNoticesAChangedArchive) {
    Editor e;
    e.Select("metadata/a.txt");
    e.window->OpenGame_Click();
    e.Settle();
    // An untouched archive shows only the waiting box. The second run adds that box and the error,
    // which makes the 3 messages counted below.
    ASSERT_EQ(e.dialogs->messages.size(), 1u);
    EXPECT_EQ(e.LastText(), "You can now open the game.\nClick OK after close the game to continue editing.");
    EXPECT_EQ(e.dialogs->LastTitle(), "Done");
    EXPECT_FALSE(e.dialogs->messages.back().showCancel);

    // The game writes the archive while the box is open.
    e.dialogs->whileShown = [&](const twtest::ShownMessage& shown) {
        // The callback runs for every box, so it skips all but the waiting one; otherwise the
        // error box would move the time again.
        if (!shown.text.startsWith("You can now open the game.")) return;
        const auto path = e.host.ArchivePath();
        // Moves the time forward by a fixed 5 seconds instead of writing the file, so the change
        // shows however coarse the file system's clock is.
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    };
    e.window->OpenGame_Click();
    e.Settle();
    ASSERT_EQ(e.dialogs->messages.size(), 3u);
    EXPECT_EQ(e.LastText(), "The file has been modified!\nPlease restart quorral to read the changes.");
    EXPECT_EQ(e.dialogs->LastTitle(), "Error");
}

TEST(EditorFiles, ASaveReachesTheArchiveOnDiskInBothForms) {
    for (EditorArchiveForm form : {EditorArchiveForm::Package, EditorArchiveForm::Bundles2}) {
        SCOPED_TRACE(form == EditorArchiveForm::Package ? "package" : "Bundles2");
        // A new editor for each form, so the flush count starts at zero and one save must mean
        // exactly one flush.
        Editor e(form);
        e.Select("metadata/h.ot");
        e.Type(QStringLiteral(" and 2"));
        e.Save();
        // "version 1" has 9 units and the typed text 6, so 15 units of two bytes plus the mark
        // make 32 bytes.
        EXPECT_EQ(e.LastText(), "Saved metadata/h.ot! (32 bytes)");
        EXPECT_EQ(e.host.Flushes(), 1);
        const Bytes stored = e.host.ReadFromDisk("metadata/h.ot");
        EXPECT_EQ(stored, Utf16(u"version 1 and 2", true));
        EXPECT_EQ(tw::DecodeText(stored), "version 1 and 2");
    }
}

}  // namespace
