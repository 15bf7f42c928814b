// Opening the selected archive file in the editor, saving it back in its own
// encoding, replacing a file from disk and the Open Game wait. Reads, writes
// and flushes run on workers; everything else on the UI thread.
#include <QFileInfo>
#include <QPromise>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>

#include <filesystem>

#include "common/log/MainLog.h"
#include "core/base/TwError.h"
#include "editor/EditorLineBreaks.h"
#include "editor/EditorPaths.h"
#include "editor/EditorSave.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/EditorWindow.h"

namespace tw {

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

const QString kError = QStringLiteral("Error");
const QString kDone = QStringLiteral("Done");
const QString kWarning = QStringLiteral("Warning");
const QString kReloaded = QStringLiteral("The archive was reloaded. Reselect the file and save again.");

// True for no value, an empty string or nothing but ASCII white space, since find_first_not_of
// then finds nothing. A tab gives true, " a" gives false.
bool IsBlank(const std::optional<std::string>& text) {
    return !text || text->find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// Gives null for a folder as well as for a null node, so callers can pass the tree's current item
// without checking it first.
std::shared_ptr<VuVereZaz::ITwCoreFileNode> AsFile(const TreeNodePtr& node) {
    return std::dynamic_pointer_cast<VuVereZaz::ITwCoreFileNode>(node);
}

// otherPath may be empty, as when nothing is selected. The second line of the message is then
// blank.
QString SaveMismatchMessage(std::string_view loadedPath, std::string_view otherPath) {
    return QStringLiteral("Save target mismatch:\n") + Q(loadedPath) + QStringLiteral("\n") + Q(otherPath) +
           QStringLiteral("\n\nReselect the file and try again.");
}

QString FailureText(const VuVereZaz::TwError& error) { return Q(error.what()); }

}  // namespace

// Shows a message with a single way out. The future from the dialog is dropped, so callers that
// need to act after it is closed use Dialogs().ShowMessage themselves.
void EditorWindow::ShowMessage(const QString& text, const QString& title) {
    Dialogs().ShowMessage(this, text, title, false);
}

// The three fields describe one loaded file and are reset together, after which Save_Click refuses
// to run. The editor's text, its encoding and openGeneration_ are left to the caller.
void EditorWindow::ClearLoadedFile() {
    loadedEditorFile_.reset();
    loadedEditorPath_.reset();
    loadedEditorFileSuccessfully_ = false;
}

// The tree matches the archive while both the version and the session are those it was loaded
// with. If the old session is gone, lock() gives null, which differs from any live session.
bool EditorWindow::IsTreeCurrent() const {
    return host_ && loadedTreeVersion_ == host_->TwCoreTreeVersion() &&
           treeSession_.lock() == host_->Session();
}

// The flag is cleared before the signal, so a directly connected slot may start the next action
// without being refused.
void EditorWindow::FinishFileAction() {
    fileActionRunning_ = false;
    emit FileActionFinished();
}

// Puts the tree's selection back after the user chose to keep unsaved edits. If the last node is
// no longer in the model, the selection is cleared.
void EditorWindow::ReselectLastSelected() {
    const QModelIndex index = lastSelected_ ? model_->IndexOfNode(lastSelected_.get()) : QModelIndex();
    // Makes IndexTreeView_SelectionChanged ignore the change made here. Without it, going back
    // would ask about the unsaved edits once more.
    reselecting_ = true;
    if (index.isValid()) {
        IndexTreeView->setCurrentIndex(index);
    } else {
        IndexTreeView->setCurrentIndex(QModelIndex());
    }
    reselecting_ = false;
}

// ---- opening -------------------------------------------------------------

void EditorWindow::IndexTreeView_SelectionChanged(bool fromTreeView) {
    // Changes made by ReselectLastSelected or by a tree reload are not the user's and must not
    // open anything.
    if (reselecting_ || reloadingTree_ || host_ == nullptr || !host_->Session()) return;
    const TreeNodePtr selected = model_->SharedNodeAt(IndexTreeView->currentIndex());
    // A read-only editor holds nothing the user typed, such as the text about a failed open, so it
    // does not count as unsaved.
    const bool unsaved = TextEditor->document()->isModified() && !TextEditor->isReadOnly();
    // Checked before anything is opened, because the nodes of an outdated tree may no longer match
    // the archive.
    if (loadedTreeVersion_ != host_->TwCoreTreeVersion()) {
        // The reload empties the editor, so unsaved edits are asked about first.
        if (!unsaved) {
            EnsureTreeLoadedAsync(true);
            return;
        }
        Dialogs()
            .ShowMessage(this, QStringLiteral("You have unsaved changes!\nDo you want to continue and lose them?"),
                         kWarning, true)
            .then(this, [this](bool ok) {
                if (ok) {
                    EnsureTreeLoadedAsync(true);
                } else {
                    ReselectLastSelected();
                }
            });
        return;
    }
    // Selecting the item that is already open does not ask, as OpenSelectedItem returns early for
    // it and the edits survive.
    if (selected != lastSelected_ && unsaved) {
        Dialogs()
            .ShowMessage(this, QStringLiteral("You have unsaved changes!\nDo you want to continue and lose them?"),
                         kWarning, true)
            .then(this, [this, selected, fromTreeView](bool ok) {
                if (!ok) {
                    ReselectLastSelected();
                    return;
                }
                // Answered for this item only: a later change asks anew.
                if (model_->SharedNodeAt(IndexTreeView->currentIndex()) != selected) return;
                OpenSelectedItem(selected, fromTreeView);
            });
        return;
    }
    OpenSelectedItem(selected, fromTreeView);
}

void EditorWindow::OpenSelectedItem(const TreeNodePtr& selected, bool fromTreeView) {
    // Toggled before the check for the same item below, so clicking one folder repeatedly keeps
    // opening and closing it.
    if (selected && IsDirectoryNode(*selected) && fromTreeView) {
        const QModelIndex index = model_->IndexOfNode(selected.get());
        if (index.isValid()) IndexTreeView->setExpanded(index, !IndexTreeView->isExpanded(index));
    }
    // Avoids reading the open file again, which would throw away its edits. lastSelected_ is set
    // when an open ends, so choosing a file that is still loading starts a new read.
    if (selected == lastSelected_) return;
    const auto file = AsFile(selected);
    if (!file) {
        // A read still running for an earlier file now finds a different generation and cannot
        // fill the editor that is being emptied here.
        ++openGeneration_;
        ClearLoadedFile();
        TextEditor->hide();
        SetDocumentText(*TextEditor->document(), QString());
        TextEditor->moveCursor(QTextCursor::Start);
        TextEditor->setReadOnly(true);
        // A folder is remembered so that ReselectLastSelected can return to it. With nothing
        // selected, or with a node of another kind, this becomes null.
        lastSelected_ = selected && (IsDirectoryNode(*selected)) ? selected : nullptr;
        emit FileActionFinished();
        return;
    }
    OpenFileNode(file, selected);
}

// Reads and decodes the file on a worker and shows it when done. The loaded fields stay empty
// until then, so Save_Click cannot write old text into the new file.
void EditorWindow::OpenFileNode(const std::shared_ptr<VuVereZaz::ITwCoreFileNode>& file, const TreeNodePtr& selected) {
    ClearLoadedFile();
    TextEditor->setReadOnly(false);
    const auto group = FindTextExtensionGroup(FileExtension(file->Name()), true);
    // A file with an unknown extension is not read at all. It still becomes lastSelected_, so
    // selecting it again does nothing, and the empty loaded fields keep Save_Click from using it.
    if (!group) {
        ++openGeneration_;
        TextEditor->hide();
        TextEditor->setReadOnly(true);
        lastSelected_ = selected;
        emit FileActionFinished();
        return;
    }
    // A newer selection drops this read's result.
    const std::uint64_t generation = ++openGeneration_;
    // Copied now because the member may have changed by the time the failure handler runs. It
    // tells that handler whether the one retry is already used up.
    const bool retrying = retryingStaleSelection_;
    // The read itself does not look at the stop token, so a cancelled one may still run to its
    // end. The generation covers that: if A was read as 5 and B as 6, a late result for A finds 5
    // != 6 and is dropped.
    openTask_.Cancel();
    openTask_ = RunInBackground<DecodedEditorText>(
        this, [file, group = *group](std::stop_token, const auto&) { return DecodeEditorFile(file->Read(), group); },
        TaskHandlers<DecodedEditorText>{
            .OnProgress = {},
            .OnCompleted =
                [this, file, selected, generation](DecodedEditorText decoded) {
                    if (generation != openGeneration_) return;
                    // Kept for Save_Click, which writes the text back in the encoding it was read
                    // with.
                    encoding_ = decoded.Encoding;
                    SetDocumentText(*TextEditor->document(), decoded.Text);
                    TextEditor->moveCursor(QTextCursor::Start);
                    TextEditor->show();
                    // Set after the text is in place, so the loaded fields and the editor's
                    // content describe the same file.
                    loadedEditorFile_ = file;
                    loadedEditorPath_ = std::string(file->Path());
                    loadedEditorFileSuccessfully_ = true;
                    lastSelected_ = selected;
                    emit FileActionFinished();
                },
            .OnFailed =
                [this, file, selected, generation, retrying](const VuVereZaz::TwError& error) {
                    if (generation != openGeneration_) return;
                    if (!retrying) {
                        // Most likely the tree no longer matches the archive: rebuild it and try once more.
                        ReloadTreeAndSelectPathAsync(std::string(file->Path()));
                        // If no reload is under way after the call, nothing later would report the
                        // end of this open, so the signal is sent here.
                        if (!reloadingTree_) emit FileActionFinished();
                        return;
                    }
                    // The retry failed as well, so the editor shows the reason instead of the
                    // file. Save_Click recognises this state by the read-only flag and by the
                    // opening words "Could not open ", so the two texts must be changed together.
                    ClearLoadedFile();
                    encoding_ = EditorEncoding::None;
                    SetDocumentText(*TextEditor->document(),
                                    QStringLiteral("Could not open ") + Q(file->Path()) + QStringLiteral("\r\n\r\n") +
                                        Q(VuVereZaz::KindName(error.Kind())) + QStringLiteral(": ") +
                                        Q(error.Message()));
                    TextEditor->setReadOnly(true);
                    TextEditor->show();
                    lastSelected_ = selected;
                    emit FileActionFinished();
                },
            .OnCancelled = {},
        });
}

// ---- saving --------------------------------------------------------------

void EditorWindow::Save_Click() {
    // The checks below come before the busy flag is set, so each of them can return without
    // FinishFileAction.
    if (host_ == nullptr || fileActionRunning_) return;
    const auto session = host_->Session();
    if (!session) return;
    // Covers the time while a file is still loading as well as a failed or missing one, since the
    // fields are filled when an open succeeds.
    if (!loadedEditorFileSuccessfully_ || !loadedEditorFile_ || IsBlank(loadedEditorPath_)) {
        ShowMessage(QStringLiteral("No file selected!"), kError);
        return;
    }
    if (!IsTreeCurrent()) {
        ShowMessage(kReloaded, kError);
        return;
    }
    QTextDocument* document = TextEditor->document();
    if (TextEditor->isReadOnly() ||
        (document->characterCount() > 15 &&
         document->firstBlock().text().startsWith(QStringLiteral("Could not open "), Qt::CaseInsensitive))) {
        ShowMessage(QStringLiteral("This file did not open successfully. Reselect it after restoring/reloading "
                                   "before saving."),
                    kError);
        return;
    }
    const TreeNodePtr selected = model_->SharedNodeAt(IndexTreeView->currentIndex());
    // The item selected in the tree must be the file in the editor. Otherwise the user could
    // believe that the selected file was saved while another one was written.
    if (!AsFile(selected) || !NameEqualsIgnoreCase(selected->Path(), *loadedEditorPath_)) {
        ShowMessage(SaveMismatchMessage(*loadedEditorPath_, selected ? selected->Path() : std::string_view()), kError);
        return;
    }
    if (!document->isModified()) {
        ShowMessage(QStringLiteral("No changes to save!"), kWarning);
        return;
    }
    // Compares the node's present path with the copy taken when it was opened, so text is not
    // written through a node that now has another path.
    if (!NameEqualsIgnoreCase(loadedEditorFile_->Path(), *loadedEditorPath_)) {
        ShowMessage(SaveMismatchMessage(*loadedEditorPath_, loadedEditorFile_->Path()), kError);
        return;
    }
    EditorEncoding encoding = encoding_;
    // Decoding may have yielded no encoding. The extension then decides, and a file whose group
    // has none for this case is not saved.
    if (encoding == EditorEncoding::None) {
        // Compared ignoring case, as opening does.
        const auto group = FindTextExtensionGroup(FileExtension(loadedEditorFile_->Name()), true);
        const auto fromTable = group ? EmptyFileSaveEncoding(*group) : std::nullopt;
        if (!fromTable) {
            ShowMessage(QStringLiteral("Unsupported file type!"), kError);
            return;
        }
        encoding = *fromTable;
    }

    fileActionRunning_ = true;
    // Local copies for the worker and its handlers. Selecting another file during the save resets
    // the members but not these.
    const auto file = loadedEditorFile_;
    const std::string path = *loadedEditorPath_;
    // Identifies the state of the text that is being saved. If it is 42 here and the user types
    // before the save ends, the completion handler finds a higher number and leaves the unsaved
    // mark alone.
    const int revision = document->revision();
    // The text is taken on the UI thread, because a QTextDocument must not be read by a worker
    // while the user may be editing it.
    QString text = DocumentTextWithBreaks(*document);
    fileTask_ = RunInBackground<std::int64_t>(
        this,
        [file, session, text = std::move(text), encoding](std::stop_token token, const auto&) {
            // The order matters: the text is written to the file first, then the session is told
            // to flush, and the size is read last so that the message gives the size after the
            // write.
            WriteEditorText(*file, text, encoding);
            session->FlushPendingWritesAsync(token);
            return file->Size();
        },
        TaskHandlers<std::int64_t>{
            .OnProgress = {},
            .OnCompleted =
                [this, path, revision](std::int64_t size) {
                    // Typing during the save keeps those edits marked unsaved.
                    if (TextEditor->document()->revision() == revision) {
                        // Undo cannot go back past a save. If it could, the document would differ
                        // from the archive again.
                        TextEditor->document()->clearUndoRedoStacks();
                        TextEditor->document()->setModified(false);
                    }
                    ShowMessage(QStringLiteral("Saved ") + Q(path) + QStringLiteral("! (") + QString::number(size) +
                                    QStringLiteral(" bytes)"),
                                kDone);
                    FinishFileAction();
                },
            .OnFailed =
                [this, path](const VuVereZaz::TwError& error) {
                    // The text and its unsaved mark stay, so the user can try again.
                    MainWindowLog::AppendTwCoreLog("Editor save of " + MainWindowLog::LogText(path) +
                                                   " failed: " + error.FullText());
                    ShowMessage(QStringLiteral("Could not save ") + Q(path) + QStringLiteral(":\n") + FailureText(error),
                                kError);
                    FinishFileAction();
                },
            .OnCancelled = [this] { FinishFileAction(); },
        });
}

// ---- replacing -----------------------------------------------------------

QFuture<ReplacementFileChoice> EditorWindow::SelectReplacementFileAsync() {
    QString startFolder;
    if (const auto& last = RememberedEditorPaths().LastReplacementPath) {
        // The remembered path is that of a file, so its folder is what the dialog needs:
        // /data/new/a.txt gives /data/new.
        const QString folder = QFileInfo(Q(*last)).path();
        std::error_code error;
        if (!folder.isEmpty() && std::filesystem::is_directory(folder.toStdString(), error)) startFolder = folder;
    }
    return Dialogs()
        .PickFile(this, QStringLiteral("Select replacement file"), startFolder)
        .then(this, [](std::optional<QString> chosen) {
            // A cancelled dialog returns a default choice, which Replace_Click tells apart by
            // Success. The remembered path is left alone.
            if (!chosen || chosen->isEmpty()) return ReplacementFileChoice{};
            RememberedEditorPaths().LastReplacementPath = chosen->toStdString();
            SaveLastReplacementPath(chosen->toStdString());
            // Path is what the worker reads. The bare file name is carried along for the success
            // message.
            return ReplacementFileChoice{true, *chosen, QFileInfo(*chosen).fileName()};
        });
}

// Puts the bytes of a file from disk in place of the selected archive file. Unlike Save_Click it
// works from the tree's selection, so the file need not be open in the editor or be a text file.
void EditorWindow::Replace_Click() {
    if (host_ == nullptr || fileActionRunning_) return;
    const auto session = host_->Session();
    if (!session) return;
    const TreeNodePtr selected = model_->SharedNodeAt(IndexTreeView->currentIndex());
    const auto file = AsFile(selected);
    if (!file) {
        ShowMessage(QStringLiteral("Please select a file to replace."), kError);
        return;
    }
    if (!IsTreeCurrent()) {
        ShowMessage(kReloaded, kError);
        return;
    }
    fileActionRunning_ = true;
    SelectReplacementFileAsync().then(this, [this, file, session](ReplacementFileChoice choice) {
        if (!choice.Success) {
            FinishFileAction();
            return;
        }
        // Checked again because the archive may have been reloaded while the dialog was open, and
        // the captured node would then belong to the old tree.
        if (!IsTreeCurrent()) {
            ShowMessage(kReloaded, kError);
            FinishFileAction();
            return;
        }
        fileTask_ = RunInBackground<bool>(
            this,
            [file, session, path = choice.Path.toStdString()](std::stop_token token, const auto&) {
                // A FIFO, a device or an oversized file is refused before it is read.
                const auto bytes = ReadReplacementFile(path);
                // The replacement has been read completely by now, so a failure to read it leaves
                // the archive file unchanged.
                ReplaceFileContent(*file, bytes);
                session->FlushPendingWritesAsync(token);
                return true;
            },
            TaskHandlers<bool>{
                .OnProgress = {},
                .OnCompleted =
                    [this, file, name = choice.FileName](bool) {
                        ShowMessage(QStringLiteral("Successfully replaced ") + Q(file->Name()) +
                                        QStringLiteral(" with ") + name + QStringLiteral("."),
                                    QStringLiteral("Success"));
                        // Done by hand instead of through FinishFileAction, so that the reload
                        // starts with the window no longer busy and the signal goes out after it
                        // has been requested.
                        fileActionRunning_ = false;
                        // The editor still holds the content from before the replacement if this
                        // file is the open one. Reloading gets rid of it, so it cannot be saved
                        // over the new bytes. For any other file the editor is left as it is.
                        if (lastSelected_ && lastSelected_.get() == file.get()) {
                            ReloadTreeAndSelectPathAsync(std::string(file->Path()));
                        }
                        emit FileActionFinished();
                    },
                .OnFailed =
                    [this, file](const VuVereZaz::TwError& error) {
                        MainWindowLog::AppendTwCoreLog("Editor replace of " + MainWindowLog::LogText(file->Path()) +
                                                       " failed: " + error.FullText());
                        // A refused file says why; anything else gets the general text.
                        const bool refused = error.Kind() == VuVereZaz::ErrorKind::InvalidData ||
                                             error.Kind() == VuVereZaz::ErrorKind::FileNotFound;
                        ShowMessage(refused ? FailureText(error) : Q(ReplaceFailedMessage()), kError);
                        FinishFileAction();
                    },
                .OnCancelled = [this] { FinishFileAction(); },
            });
    });
}

// ---- Open Game -----------------------------------------------------------

void EditorWindow::OpenGame_Click() {
    // Writes pending changes to the archive, tells the user that the game can be started, and
    // afterwards checks whether the archive changed in the meantime. The game itself is not
    // started here.
    if (host_ == nullptr || fileActionRunning_) return;
    const auto session = host_->Session();
    const auto archivePath = host_->ArchiveFilePath();
    if (!session || !archivePath || archivePath->empty()) return;
    fileActionRunning_ = true;
    using Time = std::optional<std::filesystem::file_time_type>;
    // Gives nullopt instead of throwing when the time cannot be read. Two failed reads compare
    // equal and cause no message, while a file that vanished in between counts as changed.
    const auto lastWrite = [path = *archivePath]() -> Time {
        std::error_code error;
        const auto time = std::filesystem::last_write_time(path, error);
        return error ? Time() : Time(time);
    };
    fileTask_ = RunInBackground<bool>(
        this,
        [session](std::stop_token token, const auto&) {
            // The changes must be on disk before the user is told to open the game, which would
            // otherwise read the old content.
            session->FlushPendingWritesAsync(token);
            return true;
        },
        TaskHandlers<bool>{
            .OnProgress = {},
            .OnCompleted =
                [this, lastWrite](bool) {
                    // Taken after the flush, so the editor's own write is not mistaken for a
                    // change by the game. If the flush ends at 10:00 and the game writes at 10:20,
                    // the times differ and the user is told.
                    const Time before = lastWrite();
                    Dialogs()
                        .ShowMessage(this,
                                     QStringLiteral("You can now open the game.\nClick OK after close the game to "
                                                    "continue editing."),
                                     kDone, false)
                        .then(this, [this, before, lastWrite](bool) {
                            // Tests for any difference and not for a later time, so a file put
                            // back with an older time is noticed too.
                            if (lastWrite() != before) {
                                ShowMessage(QStringLiteral("The file has been modified!\nPlease restart quorral to "
                                                           "read the changes."),
                                            kError);
                            }
                            // Reached once the message is closed. Until then the busy flag keeps
                            // Save, Replace and Extract from running while the game may be using
                            // the archive.
                            FinishFileAction();
                        });
                },
            .OnFailed =
                [this](const VuVereZaz::TwError& error) {
                    MainWindowLog::AppendTwCoreLog("Editor flush before Open Game failed: " + error.FullText());
                    // The message about opening the game is not shown in this case, as the archive
                    // may lack the latest changes.
                    ShowMessage(QStringLiteral("Could not write the pending changes:\n") + FailureText(error), kError);
                    FinishFileAction();
                },
            .OnCancelled = [this] { FinishFileAction(); },
        });
}

}  // namespace tw
