// "editor": the archive editor over a fake tree of 200 nodes, a folder
// expanded and a text file open. "editor-loading": the same window while
// its tree is still loading. "editor-text": a sample holding every token
// kind of the colouriser ("editor-text-selected" with a selection).
// "editor-menu": a file node's menu.
// "editor-extracting": the extraction overlay.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QTreeView>

#include <thread>

#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/EditorWindow.h"
#include "tests/gallery/Gallery.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/editor/FakeEditorHost.h"

namespace tw::gallery {
namespace {

// Shows the real editor window over a fake host and a made-up tree, in its loaded, loading,
// selected, extracting and menu states. LoadedWindow does the common work: it starts the load,
// runs the event loop until the tree is there, expands the first branch and puts the sample text
// into the editor. Most entries then change one thing on that window. The loading entry uses a
// separate host whose builds are held back, and the menu entry returns a composed picture instead
// of the window.
std::shared_ptr<twtest::FakeDirectoryNode> GalleryTree() {
    std::vector<twtest::FakeFile> files;
    const char* folders[] = {"art", "audio", "data", "metadata", "shaders"};
    const char* names[] = {"stat_descriptions.txt", "items.ot", "icons.dds", "skills.json", "effects.fx",
                           "monsters.otc", "ui.xml", "beasts.dat", "minimap.dds"};
    // Folder and group use the same i % 5, so each of the five folders has one group with 38
    // files: 190 files, 5 groups and 5 folders make 200 nodes. File 0 is
    // "art/group0/0_stat_descriptions.txt", the path the entries below look up; file 7 is
    // "data/group2/7_beasts.dat".
    for (int i = 0; files.size() < 190; ++i) {
        files.push_back({std::string(folders[i % 5]) + "/group" + std::to_string(i % 5) + "/" + std::to_string(i) + "_" +
                             names[i % 9],
                         {}});
    }
    return twtest::FakeTree(files);
}

// "editor-text-selected" counts the lines of this text, so a line added near the top moves its
// selection.
const char* kSample =
    "#include \"Metadata/Items/Base.ot\"\n"
    "// stat descriptions: every token kind\n"
    "public class ItemBase\n"
    "{\n"
    "    static int Level = 0x1F + 2.5e3;\n"
    "    string name = \"Tarnished \\\"Ring\\\"\";\n"
    "    bool enabled = true; // null, false\n"
    "    OnCreate(level, 'x');\n"
    "}\n"
    "\"description\": { \"id\": \"base_attack_speed_+%\", \"min\": 1, \"max\": -1 }\n"
    "description\n"
    "\t1 base_attack_speed_+%\n"
    "\t2\n"
    "\t\t1|# \"{0}% increased Attack Speed\"\n"
    "\t\t#|-1 \"{0}% reduced Attack Speed\" negate 1\n"
    "\tlang \"Simplified Chinese\"\n"
    "\t\t1|# \"攻击速度提高 {0}%\" // 中文\n"
    "\tlang \"Russian\"\n"
    "\t\t1|# \"{0}% повышение скорости атаки\"\n";

// One host serves all loaded windows and, being static, outlives them; they hold only a pointer to
// it.
twtest::FakeEditorHost& LoadedHost() {
    static twtest::FakeEditorHost host(GalleryTree());
    return host;
}

std::unique_ptr<EditorWindow> LoadedWindow(const char* text) {
    auto window = std::make_unique<EditorWindow>(&LoadedHost());
    window->EnsureTreeLoadedAsync(false);
    // The load finishes through the event loop, so events are processed between the waits. Both
    // conditions are tested, as a load that has stopped need not have given a tree. After 500
    // rounds of 5 ms, about 2.5 seconds, the code goes on with whatever is there.
    for (int i = 0; i < 500 && (window->IsTreeLoading() || !window->IsTreeLoaded()); ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    QApplication::processEvents();
    // The first top-level folder, and on the next line its first child. This has to follow the
    // load, since the indexes come from the loaded model.
    window->IndexTreeView->expand(window->TreeModel()->index(0, 0));
    window->IndexTreeView->expand(window->TreeModel()->index(0, 0, window->TreeModel()->index(0, 0)));
    window->TextEditor->setReadOnly(false);
    // The text goes straight into the editor; it is not read from a node of the tree, whose files
    // are empty.
    window->TextEditor->setPlainText(QString::fromUtf8(text));
    return window;
}

TW_GALLERY_ENTRY("editor", [](int) -> std::unique_ptr<QWidget> {
    auto window = LoadedWindow(kSample);
    window->IndexTreeView->setCurrentIndex(window->TreeModel()->IndexOfPath("art/group0/0_stat_descriptions.txt"));
    return window;
});

TW_GALLERY_ENTRY("editor-text", [](int) -> std::unique_ptr<QWidget> { return LoadedWindow(kSample); });

// The same with lines 5 to 7 partly selected.
TW_GALLERY_ENTRY("editor-text-selected", [](int) -> std::unique_ptr<QWidget> {
    auto window = LoadedWindow(kSample);
    QTextCursor cursor(window->TextEditor->document()->findBlockByNumber(4));
    cursor.movePosition(QTextCursor::NextWord);
    cursor.setPosition(window->TextEditor->document()->findBlockByNumber(6).position() + 10, QTextCursor::KeepAnchor);
    window->TextEditor->setTextCursor(cursor);
    return window;
});

// The progress overlay of a folder extraction, part way.
TW_GALLERY_ENTRY("editor-extracting", [](int) -> std::unique_ptr<QWidget> {
    auto window = LoadedWindow(kSample);
    // 41500 of 100000 is 41.5 percent. The text and the numbers are separate arguments and have to
    // be kept in step by hand.
    window->ShowExtractionProgress(QStringLiteral("Extracting files: 41500 / 100000"), 41500, 100000,
                                   std::chrono::seconds(65));
    return window;
});

// A file node's menu, drawn over the window where it opens (a menu is a window of its own).
TW_GALLERY_ENTRY("editor-menu", [](int) -> std::unique_ptr<QWidget> {
    static std::unique_ptr<EditorWindow> window;
    window = LoadedWindow(kSample);
    // The window must be shown and its events processed before the row's place is asked for, as
    // the position depends on the layout.
    window->show();
    QApplication::processEvents();
    const QModelIndex file = window->TreeModel()->IndexOfPath("art/group0/0_stat_descriptions.txt");
    window->IndexTreeView->setCurrentIndex(file);
    const QPoint at = window->IndexTreeView->visualRect(file).center();
    // The point is in the coordinates of the viewport, while a menu opens at a screen position,
    // hence mapToGlobal.
    window->ShowNodeContextMenu(file, *window->TreeModel()->NodeAt(file),
                                window->IndexTreeView->viewport()->mapToGlobal(at));
    QApplication::processEvents();
    QMenu* menu = window->CurrentNodeContextMenu();
    auto shot = std::make_unique<QLabel>();
    // Grabbing the window leaves the menu out, so the menu is grabbed apart and laid over this
    // picture.
    shot->setPixmap(window->grab());
    shot->resize(window->size());
    if (menu) {
        auto* picture = new QLabel(shot.get());
        picture->setPixmap(menu->grab());
        picture->resize(menu->size());
        // The same point as the menu's, now in the window's coordinates, which are also those of
        // the picture. Without a menu, the picture shows the window alone.
        picture->move(window->IndexTreeView->viewport()->mapTo(window.get(), at));
        menu->close();
    }
    window->hide();
    return shot;
});

TW_GALLERY_ENTRY("editor-loading", [](int) -> std::unique_ptr<QWidget> {
    // Held until well after the picture; the host lives as long as the process.
    static twtest::FakeEditorHost host(GalleryTree());
    // Held before the load starts, or the small tree could be ready before the picture is taken.
    host.HoldBuilds(true);
    // Releases the build after two seconds, so that it does not wait for ever. The lambda needs no
    // capture, because host is static, and the thread can be detached for the same reason.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        host.HoldBuilds(false);
    }).detach();
    auto window = std::make_unique<EditorWindow>(&host);
    // Unlike LoadedWindow, this does not wait, so the window is returned while the tree is still
    // loading.
    window->EnsureTreeLoadedAsync(false);
    return window;
});

}  // namespace
}  // namespace tw::gallery
