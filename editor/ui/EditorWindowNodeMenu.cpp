// The archive tree's node menu (Extract, Replace, Copy path) and Copy path.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QTreeView>

#include "app/ui/ColorConvert.h"
#include "app/ui/TtwIcon.h"
#include "editor/EditorTree.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorWindow.h"
#include "themes/TwThemeManager.h"

namespace tw {

namespace {

// Used both for the widget's size and for the icon inside it, so the drawing fills the pixmap.
constexpr int kMenuIconSize = 15;

// Accepts null, so callers can pass a lookup's result unchecked. The hit test and Copy path share
// this test, so a node that can open the menu is one whose path can be copied.
bool IsMenuNode(const VuVereZaz::ITwCoreTreeNode* node) {
    return node != nullptr && (dynamic_cast<const VuVereZaz::ITwCoreFileNode*>(node) != nullptr || AsDirectory(*node));
}

// The icon drawn by a TtwIcon of that kind, as menus take icons.
QPixmap MenuIcon(const QString& kind, QColor color) {
    // The widget is a local that is never shown: grab() paints it off screen. No layout sizes it,
    // hence the explicit resize before the grab.
    TtwIcon icon(kind);
    icon.SetIconSize(kMenuIconSize);
    icon.SetForeground(color);
    // Without this the grabbed pixmap would carry the widget's own background instead of letting
    // the menu show through around the icon.
    icon.setAttribute(Qt::WA_TranslucentBackground);
    icon.resize(kMenuIconSize, kMenuIconSize);
    return icon.grab();
}

}  // namespace

QMenu* EditorWindow::CurrentNodeContextMenu() const { return currentNodeContextMenu_; }

// Returns true only when a menu was opened. A press of any button closes the old menu first, even
// when it lands on empty space.
bool EditorWindow::IndexTreeView_PointerPressed_Direct(QMouseEvent* event) {
    CloseContextMenu();
    if (event->button() != Qt::RightButton) return false;
    const auto [item, node] = FindTreeItemUnderPointer(event->position().toPoint());
    if (!item.isValid() || node == nullptr) return false;
    // Copy path reads the tree's current index and not the pressed item, so the row has to be
    // current before the menu can be used.
    IndexTreeView->setCurrentIndex(item);  // runs the selection change first
    ShowNodeContextMenu(item, *node, event->globalPosition().toPoint());
    return true;
}

// Gives an index and a node together or neither: a node that fails IsMenuNode also yields an
// invalid index and null.
std::pair<QModelIndex, VuVereZaz::ITwCoreTreeNode*> EditorWindow::FindTreeItemUnderPointer(QPoint position) const {
    const QModelIndex item = IndexTreeView->indexAt(position);
    if (!item.isValid()) return {};
    auto* node = model_->NodeAt(item);
    if (!IsMenuNode(node)) return {};
    return {item, node};
}

void EditorWindow::ShowNodeContextMenu(const QModelIndex&, const VuVereZaz::ITwCoreTreeNode& node,
                                       QPoint globalPosition) {
    CloseContextMenu();
    const TwThemePalette& theme = TwThemeManager::Current();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("NodeContextMenu"));
    // The menu deletes itself once closed, so currentNodeContextMenu_ must not keep pointing at
    // it; the aboutToHide handler below clears it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(150);
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; font-family: Verdana; "
                                       "font-size: 13px; } QMenu::item { color: %2; }")
                            .arg(ToStyleColor(theme.SurfaceBackground), ToStyleColor(theme.ControlForeground),
                                 ToStyleColor(theme.Border)));
    CreateNodeMenuItem(menu, QStringLiteral("Extract"), QStringLiteral("Download"), [this] { OnExtractButtonClick(); });
    // Replace is offered for file nodes alone; a directory gets Extract and Copy path.
    if (dynamic_cast<const VuVereZaz::ITwCoreFileNode*>(&node) != nullptr) {
        CreateNodeMenuItem(menu, QStringLiteral("Replace"), QStringLiteral("Edit"), [this] { OnReplaceButtonClick(); });
    }
    CreateNodeMenuItem(menu, QStringLiteral("Copy path"), QStringLiteral("Copy"), [this] { OnCopyPathButtonClick(); });
    // The comparison keeps a late hide of an older menu from clearing the pointer to a newer one.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        if (currentNodeContextMenu_ == menu) currentNodeContextMenu_ = nullptr;
    });
    currentNodeContextMenu_ = menu;
    // popup() returns at once, unlike exec(), so the pointer is stored before it.
    menu->popup(globalPosition);
}

QAction* EditorWindow::CreateNodeMenuItem(QMenu* menu, const QString& header, const QString& iconKind,
                                          std::function<void()> handler) {
    const TwThemePalette& theme = TwThemeManager::Current();
    QAction* action = menu->addAction(QIcon(MenuIcon(iconKind, ToQColor(theme.AccentSecondary))), header);
    // The object name is the visible text, so renaming an entry also changes the name it is found
    // by.
    action->setObjectName(header);
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return action;
}

// Each command runs until it first waits (on its picker); the menu closes then.
void EditorWindow::OnExtractButtonClick() {
    // A command that is set replaces Extract_Click; the two do not both run.
    if (ExtractCommand) {
        ExtractCommand();
    } else {
        Extract_Click();
    }
    CloseContextMenu();
}

void EditorWindow::OnReplaceButtonClick() {
    if (ReplaceCommand) {
        ReplaceCommand();
    } else {
        Replace_Click();
    }
    CloseContextMenu();
}

void EditorWindow::OnCopyPathButtonClick() {
    CopyPath_Click();
    CloseContextMenu();
}

void EditorWindow::CopyPath_Click() {
    const auto* node = model_->NodeAt(IndexTreeView->currentIndex());
    if (!IsMenuNode(node)) {
        ShowMessage(QStringLiteral("No item selected!"), QStringLiteral("Error"));
        return;
    }
    // The path is a view into the node's own text. For a filtered directory it is taken from the
    // node that the filter wraps.
    std::string_view path = node->Path();
    if (const auto* filtered = dynamic_cast<const FilteredDirectoryNode*>(node)) path = filtered->OriginalNode()->Path();
    QString text = QString::fromUtf8(path.data(), qsizetype(path.size()));
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Cuts everything before the first "metadata", whatever its case: "Art\Metadata\Items\A.dds"
    // becomes "metadata/items/a.dds". A path without the word is kept whole, with forward slashes
    // and in lower case.
    const qsizetype metadata = text.indexOf(QLatin1String("metadata"), 0, Qt::CaseInsensitive);
    if (metadata >= 0) text = text.mid(metadata);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;
    clipboard->clear();
    clipboard->setText(text.toLower());
}

}  // namespace tw
