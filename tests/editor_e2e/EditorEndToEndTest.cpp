// The archive editor run from the real main window on a fixture archive, in
// both forms: the editor button, the tree, a search, an .ot opened, edited
// and saved, its folder extracted and a .txt replaced through the node menu,
// closing the editor (the main window reopens its session), the archive on
// disk, and a second editor over the reopened session. Boxes and pickers are
// answered by the test; everything else is the product's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "app/tools/ToolWindowsWiring.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/MainWindowEditorHost.h"
#include "mainwindow/ui/ToolWindows.h"
#include "tests/support/editor/FakeEditorDialogs.h"
#include "core/bundles/OodleCodec.h"
#include "core/session/ArchiveTree.h"
#include "editor/EditorTree.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorWindow.h"
#include "engine/MainWindowEngine.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/MainWindowEngineBinding.h"
#include "mainwindow/ui/ToolButtons.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

namespace fs = std::filesystem;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;

// Runs the event loop until done() holds, because the windows finish their work through events on
// this thread and a blocking wait would stall them. A condition already true returns at once;
// after the limit the result is false. The limit is checked only between rounds, so one long
// handler can overrun it, and the short sleep keeps the loop from spinning.
template <class Done>
bool PumpUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// The real editor over the main window's engine, with the test's boxes and pickers.
class EditorTools final : public tw::ui::StandInToolWindowSet {
public:
    explicit EditorTools(std::shared_ptr<twtest::FakeEditorDialogs> dialogs) : dialogs_(std::move(dialogs)) {}
    // Needs a MainWindow whose engine already exists, since both are dereferenced here. The editor
    // works on that same engine, not on a copy of its own.
    tw::ui::ToolWindow CreateEditorWindow(QWidget& mainWindow) override {
        auto* engine = qobject_cast<MainWindow*>(&mainWindow)->Engine()->Engine();
        auto host = std::make_shared<tw::MainWindowEditorHost>(*engine);
        auto* window = new tw::EditorWindow(host.get(), tw::EditorWindowSeams{.Now = {}, .StartMove = {},
                                                                              .StartResize = {}, .Dialogs = dialogs_});
        // The window gets only a raw host pointer, so the empty lambda's captured copy is what
        // keeps the host alive. destroyed is emitted from the QObject base destructor, after the
        // editor's own destructor has run, so the host is still there during that as well.
        QObject::connect(window, &QObject::destroyed, [host] {});  // the host lives as long as the window
        // A child of the window, and so deleted with it. It passes the editor's Closed signal on
        // as the general tool window signal.
        auto* events = new tw::ui::ToolWindowEvents(window);
        QObject::connect(window, &tw::EditorWindow::Closed, events, &tw::ui::ToolWindowEvents::Closed);
        return {window, events};
    }

private:
    std::shared_ptr<twtest::FakeEditorDialogs> dialogs_;
};

MainWindowServices RealServices(const fs::path& archive, std::shared_ptr<twtest::FakeEditorDialogs> dialogs) {
    tw::test::Shell();
    auto services = MainWindowServices::StandIns();
    services.ToolWindows = std::make_shared<EditorTools>(std::move(dialogs));
    services.Arguments = [archive] { return std::vector<std::string>{"tarnwick", archive.string()}; };
    services.EngineFactory = [](QWidget& window) { return tw::ui::MakeMainWindowEngine(window, {}); };
    return services;
}

// Little-endian UTF-16 behind a byte order mark: u"A" becomes FF FE 41 00. An empty text still
// gives the two mark bytes.
std::vector<std::uint8_t> Utf16(const std::u16string& text) {
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    for (const char16_t unit : text) {
        bytes.push_back(std::uint8_t(unit & 0xFF));
        bytes.push_back(std::uint8_t(unit >> 8));
    }
    return bytes;
}

// Built once and returned by reference, so both runs share it and must copy it before changing
// anything.
const std::map<std::string, std::vector<std::uint8_t>>& FixtureFiles() {
    static const std::map<std::string, std::vector<std::uint8_t>> files{
        {"metadata/items/rings/ring.ot", Utf16(u"version 2\nBase\n{\n\tx = 1;\n}\n")},
        {"metadata/items/rings/amulet.ot", Utf16(u"version 2\n")},
        {"metadata/statdescriptions/notes.txt", twtest::Bytes("plain notes\n")},
        {"art/textures/stone.dds", twtest::Bytes("DDS stone bytes")},
    };
    return files;
}

// Every fixture file read back from the archive on disk.
std::map<std::string, std::vector<std::uint8_t>> ReadBack(const fs::path& archive) {
    // Opens a session of its own, so the bytes come from the archive on disk and not from anything
    // the main window still holds.
    auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archive.string(), "static://oo2core");
    const auto tree = VuVereZaz::TwCoreTreeBuilder::Build(session);
    const tw::TreeNodeList roots(tree->Children().begin(), tree->Children().end());
    std::map<std::string, std::vector<std::uint8_t>> contents;
    for (const auto& [path, bytes] : FixtureFiles()) {
        const auto node = tw::FindNodeByPath(roots, path);
        const auto* file = dynamic_cast<const VuVereZaz::ITwCoreFileNode*>(node.get());
        // A path that is missing or is no file gets no entry, so the map comparison in the caller
        // fails instead of the read crashing.
        if (file != nullptr) contents[path] = file->Read();
    }
    session->Dispose();
    return contents;
}

// One long run in which each stage builds on the one before: the text saved in the editor is what
// the extraction, the archive on disk and the second editor must show later. The flag decides only
// the form in which the fixture is written.
void RunFromTheMainWindowAndBack(bool package) {
    static auto codec = VuVereZaz::OodleCodec::CreateStatic();
    const twtest::TempDir dir;
    twtest::BundleIndexBuilder builder;
    for (const auto& [path, bytes] : FixtureFiles()) {
        // Both .ot files and the notes share a bundle, so rewriting one of them also puts its
        // neighbours at risk; the .dds lies in a bundle apart.
        builder.Add(path.starts_with("art") ? "Folders/art" : "Folders/meta", path, bytes);
    }
    fs::create_directories(dir.Path() / "game");
    const fs::path archive =
        package ? twtest::WritePackage(builder, dir.Path() / "game", *codec) : builder.WriteLoose(dir.Path() / "game", *codec);
    auto dialogs = std::make_shared<twtest::FakeEditorDialogs>();

    MainWindow window(0, RealServices(archive, dialogs));
    auto* engine = window.Engine()->Engine();
    ASSERT_NE(engine, nullptr);
    window.show();
    // The archive opens by itself from the arguments. The label is waited for separately, as it
    // need not be set at the moment the engine becomes idle.
    ASSERT_TRUE(PumpUntil([&] { return window.Engine()->HasSession() && !window.Engine()->IsRunning(); }));
    ASSERT_TRUE(PumpUntil([&] { return window.workingText->text().startsWith(QStringLiteral("Loaded in:")); }));

    // The editor button opens one editor; a second press brings the same one up.
    window.button_editor->click();
    auto* editor = qobject_cast<tw::EditorWindow*>(window.Tools().EditorWindow());
    ASSERT_NE(editor, nullptr);
    window.button_editor->click();
    EXPECT_EQ(window.Tools().EditorWindow(), editor);
    // Counts the real top-level windows, since a stray second editor would not show in what
    // Tools() returns.
    int editors = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) editors += qobject_cast<tw::EditorWindow*>(top) != nullptr;
    EXPECT_EQ(editors, 1);
    ASSERT_TRUE(PumpUntil([&] { return editor->IsTreeLoaded() && !editor->IsTreeLoading(); }));
    // Reads the first editor, so it must not be called once that is closed; the second editor gets
    // conditions of its own.
    const auto idle = [&] { return !editor->IsFileActionRunning() && !editor->IsTreeLoading(); };

    // A search narrows the tree to the .ot files; one is opened, edited and saved.
    QSignalSpy narrowed(editor, &tw::EditorWindow::NarrowingFinished);
    // The spy has to exist before this call or the signal could be missed. Its count adds up over
    // the test: 1 after this search, 2 after the empty one further down.
    editor->PerformSearch(QStringLiteral("*.ot"));
    ASSERT_TRUE(PumpUntil([&] { return narrowed.count() == 1; }));
    EXPECT_FALSE(editor->TreeModel()->IndexOfPath("metadata/statdescriptions/notes.txt").isValid());
    const QModelIndex ring = editor->TreeModel()->IndexOfPath("metadata/items/rings/ring.ot");
    ASSERT_TRUE(ring.isValid());
    // Making a row current is what opens the file, and the loading goes on after the call returns.
    editor->IndexTreeView->setCurrentIndex(ring);
    ASSERT_TRUE(PumpUntil([&] { return editor->LoadedEditorFileSuccessfully() && idle(); }));
    // The byte order mark of the stored file is not part of the shown text.
    EXPECT_EQ(editor->TextEditor->toPlainText(), "version 2\nBase\n{\n\tx = 1;\n}\n");
    QTextCursor cursor = editor->TextEditor->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("// saved\n"));
    editor->TextEditor->setTextCursor(cursor);
    editor->Save_Click();
    ASSERT_TRUE(PumpUntil(idle));
    EXPECT_TRUE(dialogs->LastText().startsWith("Saved metadata/items/rings/ring.ot!")) << dialogs->LastText().toStdString();

    // Its folder extracted into a temporary folder through the node menu.
    const fs::path extracted = dir.Path() / "extracted";
    fs::create_directories(extracted);
    const QModelIndex rings = editor->TreeModel()->IndexOfPath("metadata/items/rings");
    ASSERT_TRUE(rings.isValid());
    // The search is still on, but both files in rings are .ot files, so the narrowed folder still
    // holds everything the extraction is checked for.
    editor->IndexTreeView->setCurrentIndex(rings);
    ASSERT_TRUE(PumpUntil(idle));
    editor->ShowNodeContextMenu(rings, *editor->TreeModel()->NodeAt(rings), QPoint(10, 10));
    ASSERT_NE(editor->CurrentNodeContextMenu(), nullptr);
    // The picker's answer must be queued before the action is triggered, because the action asks
    // for the folder itself.
    dialogs->folders.push_back(QString::fromStdString(extracted.string()));
    editor->CurrentNodeContextMenu()->findChild<QAction*>("Extract")->trigger();
    ASSERT_TRUE(PumpUntil(idle));
    EXPECT_EQ(editor->CurrentNodeContextMenu(), nullptr);
    const std::u16string saved = u"version 2\nBase\n{\n\tx = 1;\n}\n// saved\n";
    // Only the chosen folder's own name appears below the destination, not metadata/items. The
    // text must be the saved one, so an extraction from older cached bytes would fail here.
    EXPECT_EQ(twtest::ReadFile(extracted / "rings" / "ring.ot"), Utf16(saved)) << dialogs->LastText().toStdString();
    EXPECT_EQ(twtest::ReadFile(extracted / "rings" / "amulet.ot"), FixtureFiles().at("metadata/items/rings/amulet.ot"));

    // A .txt replaced from disk through the node menu.
    editor->PerformSearch(QString());
    // The empty search brings the whole tree back; notes.txt was hidden by *.ot and would have no
    // index.
    ASSERT_TRUE(PumpUntil([&] { return narrowed.count() == 2; }));
    const fs::path replacement = dir.Path() / "new notes.txt";
    twtest::WriteFile(replacement, twtest::Bytes("replaced notes\n"));
    editor->IndexTreeView->expandAll();
    const QModelIndex notes = editor->TreeModel()->IndexOfPath("metadata/statdescriptions/notes.txt");
    ASSERT_TRUE(notes.isValid());
    editor->IndexTreeView->setCurrentIndex(notes);
    // Selecting the notes opens them too, so that load has to end before the replacement starts.
    ASSERT_TRUE(PumpUntil(idle));
    editor->ShowNodeContextMenu(notes, *editor->TreeModel()->NodeAt(notes), QPoint(10, 10));
    dialogs->files.push_back(QString::fromStdString(replacement.string()));
    editor->CurrentNodeContextMenu()->findChild<QAction*>("Replace")->trigger();
    ASSERT_TRUE(PumpUntil(idle));
    EXPECT_EQ(dialogs->LastTitle(), "Success") << dialogs->LastText().toStdString();

    // Closing the editor: the main window reopens its session.
    const auto before = engine->Session();
    editor->close();
    EXPECT_EQ(window.Tools().EditorWindow(), nullptr);
    // Without the comparison with before, the wait could end at once on the old session and the
    // archive would be read too early.
    ASSERT_TRUE(PumpUntil([&] {
        return engine->Session() != nullptr && engine->Session() != before && !window.Engine()->IsRunning();
    }));

    // On disk: the saved text and the replaced bytes; every other file as it was.
    auto expected = FixtureFiles();
    // expected is a copy, so the shared fixture stays unchanged for the other run.
    expected["metadata/items/rings/ring.ot"] = Utf16(saved);
    expected["metadata/statdescriptions/notes.txt"] = twtest::Bytes("replaced notes\n");
    // Compares whole maps: an untouched file that changed or vanished fails the test just as a
    // lost edit does.
    EXPECT_EQ(ReadBack(archive), expected);

    // A second editor opens over the reopened session and shows the saved text.
    window.button_editor->click();
    auto* second = qobject_cast<tw::EditorWindow*>(window.Tools().EditorWindow());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return second->IsTreeLoaded() && !second->IsTreeLoading(); }));
    second->IndexTreeView->expandAll();
    second->IndexTreeView->setCurrentIndex(second->TreeModel()->IndexOfPath("metadata/items/rings/ring.ot"));
    ASSERT_TRUE(PumpUntil([&] { return second->LoadedEditorFileSuccessfully() && !second->IsFileActionRunning(); }));
    EXPECT_EQ(second->TextEditor->toPlainText(), QString::fromStdU16String(saved));
    second->close();
    // Delivers the events left over from closing before the engine is shut down.
    QApplication::processEvents();
    window.Engine()->Shutdown();
}

TEST(EditorEndToEnd, StandaloneIndex) { RunFromTheMainWindowAndBack(false); }
TEST(EditorEndToEnd, Package) { RunFromTheMainWindowAndBack(true); }

}  // namespace
