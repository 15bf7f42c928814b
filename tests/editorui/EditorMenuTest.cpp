/*
 * Drives the archive tree's right-click menu and its path copying through a real, shown window
 * over a fake host. LoadedWindow brings up the window and waits for its tree; Press then sends
 * mouse events to the tree's viewport, and the tests read the menu, the selection and the
 * clipboard afterwards. Items must be expanded before they are pressed, since the press point
 * comes from their place on screen. The clipboard is shared by the whole process, so tests that
 * depend on its old content set it first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "app/ui/MessageBox.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorWindow.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/editor/FakeEditorHost.h"

namespace {

using tw::EditorWindow;

// Runs the event loop in 10 ms steps for up to about 10 seconds and returns the condition's final
// value, so a timeout gives false instead of hanging.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) QTest::qWait(10);
    return done();
}

// The window keeps a pointer to the host, so the caller must declare the host first and let it
// outlive the window. The application object has to exist before any widget, and the window is
// sized and shown so that tree items have real positions.
std::unique_ptr<EditorWindow> LoadedWindow(twtest::FakeEditorHost& host) {
    tw::test::TestApp();
    auto window = std::make_unique<EditorWindow>(&host);
    window->resize(EditorWindow::kWidth, EditorWindow::kHeight);
    window->show();
    window->EnsureTreeLoadedAsync(false);
    EXPECT_TRUE(WaitFor([&] { return window->IsTreeLoaded() && !window->IsTreeLoading(); }));
    return window;
}

// A press of the button at a point of the tree's viewport, as the user makes it.
void Press(EditorWindow& window, Qt::MouseButton button, QPoint at) {
    // A scroll area receives its mouse events through its viewport, so they are sent there, in
    // viewport coordinates. sendEvent returns after the handlers have run, which lets a test check
    // the menu right after the press.
    QWidget* viewport = window.IndexTreeView->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(viewport->mapToGlobal(at)), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

QPoint CentreOf(EditorWindow& window, const QModelIndex& index) {
    // An item inside a collapsed folder has no rectangle, so its parents must be expanded before
    // this gives a usable point.
    return window.IndexTreeView->visualRect(index).center();
}

QStringList Items(const QMenu* menu) {
    QStringList texts;
    // No menu gives an empty list, so a comparison fails with readable output instead of
    // dereferencing null.
    if (menu == nullptr) return texts;
    for (const QAction* action : menu->actions()) texts << action->text();
    return texts;
}

TEST(EditorMenu, RightPressOnAnItemSelectsItAndOpensItsMenu) {
    twtest::FakeEditorHost host(twtest::FakeTree({{"art/a.dds", {}}, {"metadata/items/x.ot", {}}}));
    auto window = LoadedWindow(host);
    auto* model = window->TreeModel();
    const QModelIndex art = model->index(0, 0);
    window->IndexTreeView->expand(art);
    const QModelIndex file = model->index(0, 0, art);

    // Empty space below the last item, and a left press on an item: no menu.
    Press(*window, Qt::RightButton, QPoint(20, window->IndexTreeView->viewport()->height() - 5));
    EXPECT_EQ(window->CurrentNodeContextMenu(), nullptr);
    Press(*window, Qt::LeftButton, CentreOf(*window, file));
    EXPECT_EQ(window->CurrentNodeContextMenu(), nullptr);

    // A folder: Extract and Copy path; a file: all three, the item selected.
    Press(*window, Qt::RightButton, CentreOf(*window, art));
    EXPECT_EQ(window->IndexTreeView->currentIndex(), art);
    EXPECT_EQ(Items(window->CurrentNodeContextMenu()), (QStringList{"Extract", "Copy path"}));
    // A QPointer turns null when its menu is deleted, so the check below can accept either
    // outcome, deleted or merely hidden.
    QPointer<QMenu> folderMenu = window->CurrentNodeContextMenu();
    Press(*window, Qt::RightButton, CentreOf(*window, file));
    EXPECT_EQ(window->IndexTreeView->currentIndex(), file);
    EXPECT_EQ(Items(window->CurrentNodeContextMenu()), (QStringList{"Extract", "Replace", "Copy path"}));
    EXPECT_TRUE(folderMenu.isNull() || !folderMenu->isVisible());  // one node menu at a time
    const QMenu* menu = window->CurrentNodeContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->minimumWidth(), 150);
    for (const QAction* action : menu->actions()) EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();

    // A left press closes it again.
    Press(*window, Qt::LeftButton, CentreOf(*window, art));
    EXPECT_EQ(window->CurrentNodeContextMenu(), nullptr);
}

TEST(EditorMenu, ItemsStartTheirCommandsAndCloseTheMenu) {
    twtest::FakeEditorHost host(twtest::FakeTree({{"Metadata/Items/x.OT", {}}}));
    auto window = LoadedWindow(host);
    int extracts = 0, replaces = 0;
    // Counters take the place of the real commands, so triggering an item proves the wiring
    // without opening a picker or writing files.
    window->ExtractCommand = [&] { ++extracts; };
    window->ReplaceCommand = [&] {
        ++replaces;
        EXPECT_NE(window->CurrentNodeContextMenu(), nullptr);  // still open while the command starts
    };
    auto* model = window->TreeModel();
    window->IndexTreeView->expandAll();
    const QModelIndex file = model->IndexOfPath("Metadata/Items/x.OT");
    ASSERT_TRUE(file.isValid());
    for (const char* item : {"Extract", "Replace", "Copy path"}) {
        // Each item closes the menu, so every round has to open it again.
        Press(*window, Qt::RightButton, CentreOf(*window, file));
        QMenu* menu = window->CurrentNodeContextMenu();
        ASSERT_NE(menu, nullptr);
        // The actions are found by object name, which matches the shown text; renaming one breaks
        // this lookup.
        menu->findChild<QAction*>(item)->trigger();
        EXPECT_EQ(window->CurrentNodeContextMenu(), nullptr) << item;
    }
    EXPECT_EQ(extracts, 1);
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "metadata/items/x.ot");
}

TEST(EditorMenu, CopyPathTable) {
    // Copied paths are lower-cased, use forward slashes and start at the first "metadata" if there
    // is one. The first row thus loses its "Bundles2\" prefix, while a path without that word
    // stays whole.
    twtest::FakeEditorHost host(twtest::FakeTree({{"Bundles2\\Metadata\\Items\\x.OT", {}},
                                                  {"art/textures/a.dds", {}},
                                                  {"art/metadataicons/b.dds", {}},
                                                  {"Metadata/Items/y.ot", {}}}));
    auto window = LoadedWindow(host);
    auto* model = window->TreeModel();
    const struct {
        const char* path;
        const char* copied;
    } cases[] = {
        {"Bundles2\\Metadata\\Items\\x.OT", "metadata/items/x.ot"},
        {"art/textures/a.dds", "art/textures/a.dds"},
        {"art/metadataicons/b.dds", "metadataicons/b.dds"},  // cut at any "metadata"
        {"art", "art"},
    };
    window->IndexTreeView->expandAll();
    for (const auto& c : cases) {
        const QModelIndex index = model->IndexOfPath(c.path);
        ASSERT_TRUE(index.isValid()) << c.path;
        window->IndexTreeView->setCurrentIndex(index);
        // A known value first, so a row cannot pass on text left by the one before.
        QGuiApplication::clipboard()->setText("before");
        window->CopyPath_Click();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.copied) << c.path;
    }

    // A filtered folder gives the path of the folder it wraps.
    QSignalSpy done(window.get(), &EditorWindow::NarrowingFinished);
    window->PerformSearch("y.ot");
    ASSERT_TRUE(WaitFor([&] { return done.count() == 1; }));
    const QModelIndex wrapper = model->index(0, 0);
    ASSERT_NE(dynamic_cast<const tw::FilteredDirectoryNode*>(model->NodeAt(wrapper)), nullptr);
    window->IndexTreeView->setCurrentIndex(model->index(0, 0, wrapper));
    window->CopyPath_Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "metadata/items");

    // No selection: an error box, the clipboard left alone.
    window->IndexTreeView->setCurrentIndex(QModelIndex());
    QGuiApplication::clipboard()->setText("kept");
    window->CopyPath_Click();
    tw::MessageBox* box = nullptr;
    // The box appears as a child of the window some time after the click, so it is polled for; the
    // condition also stores it for the checks below.
    ASSERT_TRUE(WaitFor([&] { return (box = window->findChild<tw::MessageBox*>()) != nullptr; }));
    EXPECT_EQ(box->message->toPlainText(), "No item selected!");
    bool titled = false;
    for (const QLabel* label : box->findChildren<QLabel*>()) titled = titled || label->text() == "Error";
    EXPECT_TRUE(titled);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    box->close();
}

}  // namespace
