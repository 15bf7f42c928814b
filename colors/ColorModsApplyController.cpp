/*
 * Recolours item-modifier lines in the archive's stat description files through the functions held
 * in parts_, and tells the user through a view or a log. Selected entries and a whole profile take
 * the same road: check the host session, get the tree, group the entries by file, rewrite each
 * file into one ColorModsWriteBatch, then flush once. They differ in when the saved list changes:
 * before the archive work for selected entries, after the flush for a profile. The single-entry
 * path rewrites one file and does not flush.
 */
#include "colors/ColorModsApplyController.h"

#include <condition_variable>
#include <mutex>

#include "colors/ColorModsFileWork.h"
#include "colors/ColorModsSearchHelpers.h"
#include "common/gametext/GameTextHelpers.h"
#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {
namespace {

using VuVereZaz::ITwCoreDirectoryNode;

// How long the final status stays readable before the overlay goes; a stop request cuts it short.
constexpr std::chrono::milliseconds kClosingPause{2200};

// An empty but non-null string, since ColorModEntry's comparison tells the two apart.
QString EmptyText() { return QString(QLatin1String("")); }

// The word "unknown" is ColorModEntry's default FileName, so it counts as no name, just as a blank
// does.
bool IsUnknownFileName(const QString& name) {
    return IsBlank(name) || EqualsOrdinalIgnoreCase(name, QStringLiteral("unknown"));
}

// Hides the overlay however the action ends.
class OverlayGuard {
public:
    explicit OverlayGuard(IColorModsApplyView& view) : view_(view) {}
    // An exception leaving a destructor while another one unwinds would end the program, so a
    // failing view is ignored here.
    ~OverlayGuard() {
        try {
            view_.SetOverlayVisible(false);
        } catch (...) {
        }
    }
    OverlayGuard(const OverlayGuard&) = delete;
    OverlayGuard& operator=(const OverlayGuard&) = delete;

private:
    IColorModsApplyView& view_;
};

// The returned edit holds parts and entries by reference, so it must be used while both are alive;
// the callers here hand it straight to RewriteColorModsFile.
ColorModsLinesEdit ColorEntries(const ColorModsControllerParts& parts, const std::vector<ColorModEntry>& entries) {
    return [&parts, &entries](QStringList& lines) {
        return ColorModsApplyService::TryApplyEntriesToDescriptionBlocks(lines, entries, parts.ExtractQuotedText,
                                                                        parts.ExtractCleanModText);
    };
}

// Falls back to the whole tree when the path is not found, so the file lookup still has somewhere
// to search.
std::shared_ptr<ITwCoreDirectoryNode> StatDescriptionsFolder(const ColorModsControllerParts& parts,
                                                             const std::shared_ptr<ITwCoreDirectoryNode>& tree,
                                                             const QString& path) {
    std::shared_ptr<ITwCoreDirectoryNode> folder = parts.FindDirectoryInTree(tree, path);
    return folder ? folder : tree;
}

}  // namespace

// The predicate is constantly false, so a spurious wake-up does not end the pause; only the
// timeout or a stop request does. The mutex protects no data and is there because the wait needs a
// lock.
void PauseUnlessStopped(std::chrono::milliseconds duration, std::stop_token token) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, token, duration, [] { return false; });
}

// The parts keep a pointer to store and a reference to ggpk, so both must outlive the result and
// its copies.
ColorModsControllerParts ColorModsControllerParts::Standard(ColorModsStore& store, ColorModsGgpkService& ggpk,
                                                            std::function<IColorModsHost*()> getMainWindow) {
    ColorModsControllerParts parts;
    parts.ColorModsStoreRef = &store;
    parts.GetMainWindow = getMainWindow;
    // The host is asked for anew at each call rather than captured, so the tree is built for the
    // window current at that time.
    parts.GetOrBuildGgpkTree = [&ggpk, getMainWindow] { return ggpk.GetOrBuildGgpkTree(getMainWindow()); };
    parts.FindDirectoryInTree = &ColorModsGgpkService::FindDirectoryInTree;
    parts.FindFileInTree = &ColorModsGgpkService::FindFileInTree;
    parts.DecodeFileContent = &ColorModsSearchHelpers::DecodeFileContent;
    parts.ExtractQuotedText = &ColorModsSearchHelpers::ExtractQuotedText;
    parts.ExtractCleanModText = &ColorModsSearchHelpers::ExtractCleanModText;
    parts.Pause = &PauseUnlessStopped;
    return parts;
}

// Colour and IsDisabled are left out, so an entry is still recognised after it was recoloured or
// switched off. Line and file ignore case, while stat id and variant key must match exactly.
bool ColorModsApplyController::HasSameEntryIdentity(const ColorModEntry& a, const ColorModEntry& b) {
    return EqualsOrdinalIgnoreCase(a.Line, b.Line) && EqualsOrdinalIgnoreCase(a.FileName, b.FileName) &&
           a.StatId == b.StatId && a.VariantKey == b.VariantKey;
}

// Gives profile entries without a file name the one from the current list. An entry "Adds Fire" in
// file "unknown" takes the file of the first current entry with that text, in any case, whose own
// file is known. Its stat id is borrowed from there only when blank, and colours stay the
// profile's.
std::vector<ColorModEntry> ColorModsApplyController::NormalizeProfileEntries(
    const std::vector<ColorModEntry>& profileMods, const std::vector<ColorModEntry>& currentMods) {
    std::vector<ColorModEntry> out;
    for (const ColorModEntry& entry : profileMods) {
        if (IsBlank(entry.Line)) continue;
        QString fileName = entry.FileName;
        QString statId = entry.StatId;
        if (IsUnknownFileName(fileName)) {
            for (const ColorModEntry& current : currentMods) {
                if (!EqualsOrdinalIgnoreCase(current.Line, entry.Line) || IsUnknownFileName(current.FileName)) continue;
                fileName = current.FileName;
                if (IsBlank(statId)) statId = current.StatId;
                break;
            }
        }
        // Without a file there is nothing to rewrite, so the entry is dropped.
        // ApplyFullProfileAsync saves this result, so it is then absent from the current list too.
        if (IsUnknownFileName(fileName)) continue;
        // A null stat id becomes empty, but VariantKey passes through unchanged because its null
        // is kept apart from empty.
        out.emplace_back(entry.Line, entry.Red, entry.Green, entry.Blue, fileName, entry.IsDisabled,
                         statId.isNull() ? EmptyText() : statId, entry.VariantKey);
    }
    return out;
}

bool ColorModsApplyController::ApplyColorToSelectedAsync(const std::vector<ColorModEntry>& selectedEntries,
                                                         std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                         const QString& statDescriptionsPath,
                                                         IColorModsApplyView& view,
                                                         const ColorModsSelectedTexts& texts, std::stop_token token) {
    if (selectedEntries.empty()) return false;
    // Created before the store is touched, so the overlay is also hidden when a later step throws
    // or returns early.
    OverlayGuard overlay(view);

    // The list takes the colour before the archive is touched.
    std::vector<ColorModEntry> saved = parts_.ColorModsStoreRef->Load();
    // The break leaves only the inner loop, so stored duplicates of a selected entry all take the
    // colour.
    for (ColorModEntry& stored : saved) {
        for (const ColorModEntry& selected : selectedEntries) {
            if (!HasSameEntryIdentity(stored, selected)) continue;
            stored.Red = red;
            stored.Green = green;
            stored.Blue = blue;
            break;
        }
    }
    parts_.ColorModsStoreRef->Save(saved);

    IColorModsHost* host = parts_.GetMainWindow();
    if (!host || !host->EnsureTwCoreSessionReadyForToolWritesAsync()) {
        // The saved list has already changed, so the rows are reloaded even though the archive was
        // not reached.
        view.ReloadModsRows();
        view.SetStatusText(texts.GgpkIndexNotLoaded(), 14);
        view.SetOverlayVisible(true);
        parts_.Pause(kClosingPause, token);
        return false;
    }
    const std::shared_ptr<ITwCoreDirectoryNode> tree = parts_.GetOrBuildGgpkTree();
    if (!tree) return false;
    const std::shared_ptr<ITwCoreDirectoryNode> folder = StatDescriptionsFolder(parts_, tree, statDescriptionsPath);

    // Copies the selection with the new colour, since the selected entries still carry their old
    // one.
    std::vector<ColorModEntry> work;
    work.reserve(selectedEntries.size());
    for (const ColorModEntry& entry : selectedEntries) {
        work.emplace_back(entry.Line, red, green, blue, entry.FileName, entry.IsDisabled, entry.StatId,
                          entry.VariantKey);
    }
    const auto groups = GroupColorModsByFile(work);
    ColorModsWriteBatch batch;
    int filesDone = 0;
    for (const auto& [fileName, entries] : groups) {
        // Progress is shown only for two or more entries. It counts finished files, not entries,
        // so three files start at 0/3.
        if (selectedEntries.size() >= 2) {
            view.SetStatusText(QStringLiteral("Applying... (%1/%2) %3").arg(filesDone).arg(groups.size()).arg(fileName),
                               0);
        }
        // A file missing from the tree is skipped but still counted as done.
        if (VuVereZaz::ITwCoreFileNode* file = parts_.FindFileInTree(folder, fileName)) {
            RewriteColorModsFile(parts_, *host, *file, ColorEntries(parts_, entries), batch);
        }
        ++filesDone;
    }
    FlushColorModsBatch(*host, batch, token);

    view.ReloadModsRows();
    view.SetStatusText(texts.ColorApplied(), 14);
    view.SetOverlayVisible(true);
    parts_.Pause(kClosingPause, token);
    return batch.QueuedFiles > 0;
}

bool ColorModsApplyController::ApplyFullProfileAsync(const QString& profileName, const ProfilesStore& profilesStore,
                                                     const QString& statDescriptionsPath, IColorModsApplyView& view,
                                                     const ColorModsProfileTexts& texts, std::stop_token token) {
    // Returns before the view is touched, so a blank name leaves the screen as it was.
    if (IsBlank(profileName)) return false;
    QString finalStatus;
    bool wrote = false;
    try {
        view.SetSearchViewVisible(false);
        view.SetOverlayVisible(true);
        view.SetStatusText(texts.ApplyingProfile(), 16);

        const std::optional<std::vector<ColorModEntry>> profile = profilesStore.LoadProfile(profileName);
        std::vector<ColorModEntry> normalized;
        std::vector<ColorModEntry> enabled;
        if (profile && !profile->empty()) {
            normalized = NormalizeProfileEntries(*profile, parts_.ColorModsStoreRef->Load());
            // Only enabled entries reach the archive, but normalized keeps the disabled ones, so
            // they survive in the saved list.
            for (const ColorModEntry& entry : normalized) {
                if (!entry.IsDisabled) enabled.push_back(entry);
            }
        }
        IColorModsHost* host = nullptr;
        std::shared_ptr<ITwCoreDirectoryNode> tree;
        // Each condition does the next step only if the earlier ones passed, so the host is not
        // asked for a session when the profile has nothing to apply.
        if (!profile || profile->empty()) {
            finalStatus = texts.ErrorPrefix() + QStringLiteral("Profile is empty: ") + profileName;
        } else if (enabled.empty()) {
            finalStatus = texts.ErrorPrefix() + QStringLiteral("Profile has no enabled mods: ") + profileName;
        } else if (host = parts_.GetMainWindow(); !host || !host->EnsureTwCoreSessionReadyForToolWritesAsync()) {
            finalStatus = texts.GgpkIndexNotLoaded();
        } else if (tree = parts_.GetOrBuildGgpkTree(); !tree) {
            finalStatus = texts.ErrorPrefix() + QStringLiteral("GGPK tree not available");
        } else {
            const std::shared_ptr<ITwCoreDirectoryNode> folder =
                StatDescriptionsFolder(parts_, tree, statDescriptionsPath);
            const auto groups = GroupColorModsByFile(enabled);
            ColorModsWriteBatch batch;
            int filesDone = 0;
            for (const auto& [fileName, entries] : groups) {
                view.SetStatusText(texts.ApplyingProfile() + QStringLiteral(" (%1/%2)").arg(filesDone).arg(groups.size()),
                                   0);
                if (VuVereZaz::ITwCoreFileNode* file = parts_.FindFileInTree(folder, fileName)) {
                    RewriteColorModsFile(parts_, *host, *file, ColorEntries(parts_, entries), batch);
                }
                ++filesDone;
            }
            FlushColorModsBatch(*host, batch, token);
            // Set before the store and view calls, so a failure in one of those still reports that
            // files were written.
            wrote = batch.QueuedFiles > 0;

            // Comes after the flush, so an exception during the archive work leaves the saved list
            // as it was.
            parts_.ColorModsStoreRef->Save(normalized);
            view.SwitchToListView();
            view.ReloadModsRows();
            finalStatus = texts.ProfileApplied();
        }
    } catch (const std::exception& e) {
        finalStatus = texts.ErrorPrefix() + QString::fromUtf8(e.what());
    }
    const bool show = !IsBlank(finalStatus);
    // A view that throws while showing the outcome must not hide the result, so wrote is still
    // returned.
    try {
        if (show) view.SetStatusText(finalStatus, 16);
        view.SetOverlayVisible(show);
        if (show) parts_.Pause(kClosingPause, token);
        view.SetOverlayVisible(false);
    } catch (...) {
    }
    return wrote;
}

void ColorModsApplyController::ApplyColorToSourceFileAsync(const ColorModEntry& entry,
                                                           const QString& statDescriptionsPath,
                                                           const ColorModsLog& log) {
    try {
        IColorModsHost* host = parts_.GetMainWindow();
        if (!host || !host->EnsureTwCoreSessionReadyForToolWritesAsync()) return;
        VuVereZaz::ITwCoreFileNode* file = FindColorModsFile(parts_, statDescriptionsPath, entry.FileName, log);
        if (!file) return;
        // Stays true when RewriteColorModsFile does not call the edit, which separates a file with
        // nothing to edit from one without a matching line.
        bool empty = true;
        // This batch is dropped without a flush, so what was queued waits in the host's session
        // for a later save.
        ColorModsWriteBatch batch;
        const bool changed = RewriteColorModsFile(
            parts_, *host, *file,
            [&](QStringList& lines) {
                empty = false;
                const bool applied = ColorModsApplyService::TryApplyRgbToDescriptionBlock(
                    lines, entry.Line, entry.StatId, entry.VariantKey, entry.Red, entry.Green, entry.Blue,
                    parts_.ExtractQuotedText, parts_.ExtractCleanModText);
                if (!applied) {
                    log(QStringLiteral("🎯 Applying StatId='") + entry.StatId + QStringLiteral("' in file '") +
                        entry.FileName + QStringLiteral("'"));
                }
                return applied;
            },
            batch);
        if (empty) return;
        if (!changed) {
            log(QStringLiteral("⚠️ Could not find matching line in ") + entry.FileName);
            return;
        }
        log(QStringLiteral("💾 Queued changes to ") + entry.FileName + QStringLiteral(" (not saved to disk yet)"));
    } catch (const std::exception& e) {
        log(QStringLiteral("❌ Error applying color to source file: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace tw
