// The archive editor: a frameless window with the archive tree beside a text
// editor, a search box, an extension filter, the syntax-colour selector, word
// wrap and its own title bar. The main window builds it with its engine as
// the session provider; the tree comes from the provider's cached tree.
#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "common/tasks/BackgroundTask.h"
#include "editor/ArchiveTreeNarrowing.h"
#include "editor/EditorFileKinds.h"
#include "editor/IEditorHost.h"
#include "editor/ui/EditorDialogs.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeView;

namespace tw {

class ArchiveTreeModel;
class EditorTextView;
class TwCoreSyntaxColorizer;
class VectorPath;

// What tests replace: the clock of the loading timer and the system's window
// move and resize. Empty members take the real ones.
struct EditorWindowSeams {
    std::function<std::chrono::steady_clock::time_point()> Now;
    std::function<void(QWindow*)> StartMove;
    std::function<void(QWindow*, Qt::Edges)> StartResize;
    // Message boxes and pickers; the shell's when empty.
    std::shared_ptr<IEditorDialogs> Dialogs;
};

// What the replacement picker gives: the chosen file's full path and name.
struct ReplacementFileChoice {
    bool Success = false;
    QString Path;
    QString FileName;
};

class EditorWindow final : public QWidget {
    Q_OBJECT
public:
    inline static const QString kPage = QStringLiteral("avares://Tarnwick1/Editor/EditorWindow.axaml");
    static constexpr int kWidth = 1280, kHeight = 820, kMinWidth = 1180, kMinHeight = 740;

    using Seams = EditorWindowSeams;

    EditorWindow();
    explicit EditorWindow(IEditorHost* host, Seams seams = {});
    ~EditorWindow() override;

    static const std::string& ExtractionFailedMessage();
    static const std::string& ReplaceFailedMessage();
    static const std::string& LoadingTreeLabel();

    // ---- the tree
    // Loads the tree unless it is loaded (always when forced). Returns at
    // once; TreeLoadFinished reports the end.
    void EnsureTreeLoadedAsync(bool forceReload);
    // Drops the provider's cached tree, reloads and selects the file at path.
    void ReloadTreeAndSelectPathAsync(const std::string& path);
    bool IsTreeLoading() const noexcept { return reloadingTree_; }
    bool IsTreeLoaded() const noexcept { return treeLoaded_; }
    std::int32_t LoadedTreeVersion() const noexcept { return loadedTreeVersion_; }
    ArchiveTreeModel* TreeModel() const noexcept { return model_; }
    ArchiveTreeNarrowing& Narrowing() noexcept { return narrowing_; }
    // The loading text's next tick (the timer calls it every second).
    void TickLoadingTimer();

    // ---- search and filter
    void PerformSearch(const QString& text);
    void ApplyFilterFromTextBox();
    void FilterButton_Click() { ApplyFilterFromTextBox(); }
    bool IsNarrowingRunning() const noexcept { return narrowingTask_.IsRunning(); }

    // ---- theme and chrome
    void ApplyEditorTheme();
    void RefreshSyntaxSelector();
    // A press on the title bar from source: true when it moved the window.
    bool TopBar_PointerPressed(QWidget* source, Qt::MouseButton button, bool doublePress);
    static bool IsInteractivePointerSource(const QWidget* source);
    void ToggleMaxRestore();
    void UpdateMaxRestoreGlyph();
    QString MaxRestoreGlyphData() const { return maxRestoreGlyphData_; }

    // ---- text commands
    void Undo_Click();
    void Redo_Click();
    void SelectAll_Click();
    void Copy_Click();
    void Paste_Click();
    void Cut_Click();
    void Delete_Click();
    void CommentSelection_Click();
    void UncommentSelection_Click();
    void ToggleSelectedLinesComment(bool comment);
    void CloseContextMenu();

    // ---- node menu (EditorWindowNodeMenu.cpp)
    // What Extract and Replace of the node menu start, on the selected node;
    // unset (as the window leaves them), Extract_Click and Replace_Click.
    std::function<void()> ExtractCommand;
    std::function<void()> ReplaceCommand;
    // A press on the tree: a right press selects the item under it and opens
    // its menu (true: handled). Every press first closes open menus.
    bool IndexTreeView_PointerPressed_Direct(QMouseEvent* event);
    // The item and node at a point of the tree's viewport, or nothing.
    std::pair<QModelIndex, VuVereZaz::ITwCoreTreeNode*> FindTreeItemUnderPointer(QPoint position) const;
    void ShowNodeContextMenu(const QModelIndex& item, const VuVereZaz::ITwCoreTreeNode& node, QPoint globalPosition);
    QAction* CreateNodeMenuItem(QMenu* menu, const QString& header, const QString& iconKind,
                                std::function<void()> handler);
    void OnExtractButtonClick();
    void OnReplaceButtonClick();
    void OnCopyPathButtonClick();
    // The selected item's path from its "metadata" folder on, lower-cased, on the clipboard.
    void CopyPath_Click();
    QMenu* CurrentNodeContextMenu() const;

    // ---- opening, saving and replacing files (EditorWindowFiles.cpp)
    // Opens the tree's current item; fromTreeView toggles a folder.
    void IndexTreeView_SelectionChanged(bool fromTreeView = true);
    void Save_Click();
    void Replace_Click();
    void OpenGame_Click();
    QFuture<ReplacementFileChoice> SelectReplacementFileAsync();
    // The file whose text the editor holds, and how it is written back.
    const VuVereZaz::ITwCoreFileNode* LoadedEditorFile() const noexcept { return loadedEditorFile_.get(); }
    EditorEncoding LoadedEncoding() const noexcept { return encoding_; }
    bool LoadedEditorFileSuccessfully() const noexcept { return loadedEditorFileSuccessfully_; }
    // An open, save, replace, extraction or open-game run is under way.
    bool IsFileActionRunning() const noexcept {
        return fileActionRunning_ || openTask_.IsRunning() || fileTask_.IsRunning();
    }

    // ---- extraction (EditorWindowExtract.cpp)
    void Extract_Click();
    QFuture<std::optional<QString>> SelectDestinationFolderAsync();
    void ExtractContentAsync(const TreeNodePtr& selected, const std::filesystem::path& destination);
    void ExtractFileAsync(const std::shared_ptr<VuVereZaz::ITwCoreFileNode>& file,
                          const std::filesystem::path& destination);
    void ExtractDirectoryWithProgressAsync(const TreeNodePtr& directory, const std::filesystem::path& destination);
    void ShowExtractionProgress(const QString& text, std::int32_t current, std::int32_t total,
                                std::chrono::nanoseconds elapsed);
    // From the workers' reports: shown at most every 200 ms, newest first.
    void UpdateExtractionProgress(std::int32_t current, std::int32_t total);
    // The main window's rule: "m:ss", from one hour on "h:mm:ss".
    static QString FormatElapsed(std::chrono::nanoseconds elapsed);
    int ExtractionOverlayUpdates() const noexcept { return extractionOverlayUpdates_; }

    // Named controls.
    QWidget* TopBar = nullptr;
    QLineEdit* FilterBox = nullptr;
    QPushButton* FilterButton = nullptr;
    QLineEdit* SearchBox = nullptr;
    QWidget* EditorArea = nullptr;
    QPushButton* WordWrapToggle = nullptr;
    QComboBox* SyntaxThemeSelector = nullptr;
    QPushButton* button_opengame = nullptr;
    QPushButton* MaxRestoreButton = nullptr;
    VectorPath* MaxRestoreGlyph = nullptr;
    QPushButton* CloseButton = nullptr;
    QTreeView* IndexTreeView = nullptr;
    EditorTextView* TextEditor = nullptr;
    QLabel* TreeLoadingText = nullptr;
    QFrame* ExtractionProgressOverlay = nullptr;
    QProgressBar* ExtractionProgressBar = nullptr;
    QLabel* ExtractionProgressText = nullptr;
    QLabel* ExtractionTimerText = nullptr;
    QSplitter* ContentSplitter = nullptr;

signals:
    void TreeLoadFinished();
    // A selection's open, a save, a replace, an extraction or Open Game ended.
    void FileActionFinished();
    // Each text the extraction overlay shows.
    void ExtractionProgressShown(const QString& text);
    void NarrowingFinished();
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void InitializeComponent();
    void BuildTopBar();
    void BuildContent(QWidget* parent);
    void LoadWindowSize();
    void SaveWindowSize();
    void ReleaseTreeMemory();
    void ClearEditorAndSelection(bool hideEditor);
    void StopLoadingTimer();
    void ShowTree(const std::shared_ptr<const TreeNodeList>& nodes, bool expandWrappers);
    void ExpandAllDirectories(const QModelIndex& index);
    void RunNarrowing(std::function<ArchiveTreeNarrowing::Results(std::stop_token)> walk);
    Qt::Edges EdgesAt(QPoint position) const;
    void ShowEditorContextMenu(QPoint position);

    // Opening, saving and replacing (EditorWindowFiles.cpp).
    IEditorDialogs& Dialogs() const { return *seams_.Dialogs; }
    void ShowMessage(const QString& text, const QString& title);
    void ClearLoadedFile();
    void OpenSelectedItem(const TreeNodePtr& selected, bool fromTreeView);
    void OpenFileNode(const std::shared_ptr<VuVereZaz::ITwCoreFileNode>& file, const TreeNodePtr& selected);
    void ReselectLastSelected();
    bool IsTreeCurrent() const;
    void FinishFileAction();

    std::shared_ptr<VuVereZaz::ITwCoreFileNode> loadedEditorFile_;
    std::optional<std::string> loadedEditorPath_;
    EditorEncoding encoding_ = EditorEncoding::None;
    bool loadedEditorFileSuccessfully_ = false;
    TreeNodePtr lastSelected_;
    BackgroundTask openTask_;
    BackgroundTask fileTask_;
    std::uint64_t openGeneration_ = 0;
    bool fileActionRunning_ = false;
    bool reselecting_ = false;
    // The session the loaded tree was built over.
    std::weak_ptr<VuVereZaz::VuZuviRireZorariv> treeSession_;
    // Extraction (EditorWindowExtract.cpp).
    void ApplyPendingExtractionProgress();
    void ExtractionFailed(const VuVereZaz::TwError& error);
    std::chrono::steady_clock::time_point extractionStarted_{};
    std::chrono::steady_clock::time_point lastProgressApplied_{};
    std::pair<std::int32_t, std::int32_t> pendingProgress_{};
    QTimer* progressApplyTimer_ = nullptr;
    bool extractionRunning_ = false;
    int extractionOverlayUpdates_ = 0;

    IEditorHost* host_ = nullptr;
    Seams seams_;
    ArchiveTreeModel* model_ = nullptr;
    TwCoreSyntaxColorizer* colorizer_ = nullptr;
    ArchiveTreeNarrowing narrowing_;
    BackgroundTask loadTask_;
    BackgroundTask narrowingTask_;
    std::uint64_t narrowingGeneration_ = 0;
    QTimer* loadingTimer_ = nullptr;
    QTimer* searchDebounce_ = nullptr;
    std::chrono::steady_clock::time_point loadStarted_{};
    bool treeLoaded_ = false;
    bool reloadingTree_ = false;
    bool retryingStaleSelection_ = false;
    bool updatingSyntaxSelector_ = false;
    std::int32_t loadedTreeVersion_ = -1;
    std::optional<std::string> pendingSelectPath_;
    QString maxRestoreGlyphData_;
    QPointer<QMenu> currentNodeContextMenu_;
    QMenu* editorContextMenu_ = nullptr;
};

// Registers the window's page (built without a provider) with the markup loader.
void RegisterEditorWindowPage();

}  // namespace tw
