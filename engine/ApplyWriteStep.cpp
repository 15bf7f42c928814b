// The last stage of an apply: the tool's own patches, the sorting of every
// planned file into replacements and additions, the writes into the tool's
// bundles with throttled progress, and the run's summary.
#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "common/log/TextFormat.h"
#include "core/base/AsciiCase.h"
#include "core/index/BundleIndex.h"
#include "core/index/BundleWriteRecords.h"
#include "core/package/GgpkArchive.h"
#include "core/writers/BundleIndexJournal.h"
#include "engine/MainWindowEngine.h"
#include "engine/SimulacrumSmallPanelLocalGenerator.h"
#include "engine/ScopeExit.h"

namespace tw {

using VuVereZaz::BundleFile;
using VuVereZaz::BundleFileReplacement;
using VuVereZaz::BundlePathAddition;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

constexpr std::string_view kCustomBundlePrefix = "VuVereZaz_";

std::string Elapsed(const Stopwatch& watch) { return FormatLogElapsed(watch.Elapsed()); }
std::string N0(std::size_t n) { return FormatN0(static_cast<std::int64_t>(n)); }

// The step's two lists, where a later entry for the same file or path takes
// the place of an earlier one. Removals leave holes, so each placement costs
// a lookup instead of a scan of the lists.
class PlannedWrites {
public:
    // Both counts are only starting sizes. The lists may grow past them, because files from the
    // additions map can end up as replacements; the lookups hold positions instead of pointers, so
    // a growing vector leaves them valid.
    PlannedWrites(std::size_t replacements, std::size_t additions) {
        replacements_.reserve(replacements);
        replacementAt_.reserve(replacements);
        additions_.reserve(additions);
        additionAt_.reserve(additions);
    }

    // A file planned before leaves its old slot as a hole and gets a new one at the end. With A at
    // 0 and B at 1, a second A empties slot 0, lands in slot 2 and the lookup says 2, so the final
    // order is B, A.
    void AddReplacement(BundleFile& file, std::span<const std::uint8_t> bytes) {
        const auto [it, added] = replacementAt_.try_emplace(&file, replacements_.size());
        if (!added) replacements_[it->second].File = nullptr;
        it->second = replacements_.size();
        replacements_.push_back({&file, bytes});
    }
    void DropReplacementOf(const BundleFile& file) {
        const auto it = replacementAt_.find(&file);
        if (it == replacementAt_.end()) return;
        replacements_[it->second].File = nullptr;
        replacementAt_.erase(it);
    }
    // Paths with the same PathCaseKey count as one, so the earlier entry has to go first;
    // otherwise emplace would keep the old position and both entries would stay live.
    void AddAddition(std::string_view path, std::span<const std::uint8_t> bytes) {
        DropAddition(path);
        additionAt_.emplace(PathCaseKey(path), additions_.size());
        additions_.push_back({std::string(path), bytes});
    }
    void DropAddition(std::string_view path) {
        const auto it = additionAt_.find(PathCaseKey(path));
        if (it == additionAt_.end()) return;
        additions_[it->second].Path.clear();
        additionAt_.erase(it);
    }

    // The live entries in the order they were planned.
    std::vector<BundleFileReplacement> TakeReplacements() {
        // Closing the holes shifts the entries, so the stored positions no longer fit and the
        // lookup is cleared. Call this once, after the last placement, as the list is moved out.
        std::erase_if(replacements_, [](const BundleFileReplacement& r) { return r.File == nullptr; });
        replacementAt_.clear();
        return std::move(replacements_);
    }
    std::vector<BundlePathAddition> TakeAdditions() {
        std::erase_if(additions_, [](const BundlePathAddition& a) { return a.Path.empty(); });
        additionAt_.clear();
        return std::move(additions_);
    }

private:
    std::vector<BundleFileReplacement> replacements_;
    std::unordered_map<const BundleFile*, std::size_t> replacementAt_;
    std::vector<BundlePathAddition> additions_;
    std::unordered_map<std::string, std::size_t> additionAt_;
};

// The record's game path when its index resolved one (an unresolved record
// shows its hash as text instead).
bool HasResolvedPath(const VuVereZaz::BundleIndex& index, const BundleFile& file) {
    // Looking up the shown path must lead back to this same record; comparing addresses also
    // rejects a text that happens to name another record.
    return index.FilesByPath().Find(file.Path()) == &file;
}

}  // namespace

// Tells whether a record already lives in one of the tool's own bundles. The first nine characters
// are compared without regard to ASCII case and the tenth must be '_': "vuverezaz_1" passes,
// "VuVereZaz" is one character too short, and a record without a bundle fails.
bool MainWindowEngine::IsTwcCustomBundleFile(const BundleFile& file) {
    if (file.Bundle == nullptr) return false;
    const std::string_view name = file.Bundle->Name;
    return name.size() >= kCustomBundlePrefix.size() &&
           VuVereZaz::AsciiEqualsIgnoreCase(name.substr(0, kCustomBundlePrefix.size() - 1),
                                            kCustomBundlePrefix.substr(0, kCustomBundlePrefix.size() - 1)) &&
           name[kCustomBundlePrefix.size() - 1] == '_';
}

// Moves the progress bar for the running write. A report is dropped only when its count is no
// multiple of kApplyReportEvery and the last one let through is more recent than
// kApplyReportInterval; final skips that test so that the end of a batch shows.
void MainWindowEngine::ReportTwCoreApplyProgress(std::int32_t completed, std::int32_t total, bool final) {
    const auto now = now_();
    if (!final) {
        const auto last = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastUiReport_.load()));
        if (completed % kApplyReportEvery != 0 && now - last < kApplyReportInterval) return;
    }
    lastUiReport_.store(now.time_since_epoch().count());
    // A total of zero counts as done, which also avoids dividing by zero.
    const double ratio = total <= 0 ? 1.0 : std::clamp(double(completed) / double(total), 0.0, 1.0);
    // The writes fill the bar up to 650, and the maximum keeps it from moving back when the
    // smoothing timer is ahead: 300 of 400 gives 487.5, yet a bar already at 600 stays there.
    dispatcher_.Invoke([this, ratio] { view_.SetProgressValue(std::max(view_.ProgressValue(), 650.0 * ratio)); });
}

// Runs the stages one after another and returns when they are done, despite its name. An exception
// from a stage leaves state.summary untouched and the planned maps uncleared, while the Finally
// objects set up so far still stop the timer and dispose the package.
void MainWindowEngine::WriteApplyReplacementsAsync(ApplyRunState& state, const ApplyRunInputs& inputs,
                                                   const ArchiveSession::ExclusiveAccess& hold) {
    (void)hold;  // the caller's exclusive hold on the session, kept through its refresh
    if (!state.activeSession) VuVereZaz::Throw(ErrorKind::InvalidOperation, "TwCore session is not loaded.");
    const auto& entries = inputs.ignoreMatcher;

    // 1. Open for writing.
    auto watch = Stopwatch::StartNew();
    const bool standalone = state.activeSession->IsStandaloneIndex();
    std::unique_ptr<VuVereZaz::GgpkArchive> writable;
    // Set up before the package is opened, so a throw from a later stage still disposes it. For a
    // standalone index writable stays null and there is nothing to dispose.
    Finally disposeWritable{[&] {
        if (writable) writable->Dispose();
    }};
    if (!standalone) writable = VuVereZaz::GgpkArchive::Open(state.pathToReopen, true, false);
    VuVereZaz::BundleIndex& index = state.activeSession->Index();
    AppendTwCoreLog("Apply phase | open writable archive=" + Elapsed(watch) +
                    ", standaloneIndex=" + (standalone ? "True" : "False") + ", bundles=" + N0(index.Bundles().size()) +
                    ", files=" + N0(index.FilesByHash().Size()));

    // 2. Marker-safety rewrites.
    watch.Restart();
    // Both calls are handed the run's replacement map, so what they put there meets the same
    // protection and ignore tests in stage 7 as the other entries.
    const std::int32_t safety = minimapIcons_->AddSafetyMarkerReplacements(index, state.customBundleAdditionsByPath) +
                                beasts_->AddSafetyMarkerReplacements(index, state.customBundleAdditionsByPath);
    state.decodedReplacementOperations += safety;
    AppendTwCoreLog("Apply phase | marker safety rewrites=" + FormatN0(safety) + ", elapsed=" + Elapsed(watch));

    // 3.-5. Local generators.
    if (state.localMinimapIconsSelected) {
        watch.Restart();
        // These files go into a map of their own, which stage 7 places last: at a shared path they
        // win over entries from the payloads and the other generators.
        const std::int32_t count =
            minimapIcons_->GenerateAsync(index, state.localMinimapEntriesByPath, state.selectedCameraZoomValue, {});
        state.decodedReplacementOperations += count;
        AppendTwCoreLog("Apply phase | local minimap icons generated=" + FormatN0(count) + ", elapsed=" + Elapsed(watch));
    }
    if (state.localBeastsSelected) {
        watch.Restart();
        const std::int32_t count = beasts_->GenerateAsync(index, state.customBundleAdditionsByPath, {});
        state.decodedReplacementOperations += count;
        AppendTwCoreLog("Apply phase | local beasts generated=" + FormatN0(count) + ", elapsed=" + Elapsed(watch));
    }
    const bool importantThings = std::any_of(state.selectedOptions.begin(), state.selectedOptions.end(),
                                             [](const std::string& id) {
                                                 return VuVereZaz::AsciiEqualsIgnoreCase(id, "ImportantThings");
                                             });
    if (importantThings) {
        watch.Restart();
        const std::int32_t count = SimulacrumSmallPanelLocalGenerator::GenerateAsync(index, state.customBundleAdditionsByPath);
        state.decodedReplacementOperations += count;
        AppendTwCoreLog("Apply phase | local simulacrum panel generated=" + FormatN0(count) +
                        ", elapsed=" + Elapsed(watch));
    }

    // 6. Path protection of hash entries.
    watch.Restart();
    const IndexPtr restoreSource = RestoreApplyPathSource();
    const VuVereZaz::BundleIndex* pathSource = nullptr;
    IndexPtr keepSource;
    // Ignore entries are matched by path while pending entries are known by hash, so an index with
    // paths is needed. The session's own comes first, then the restore source, then the last full
    // one; keepSource holds the borrowed index while pathSource points to it. pathSource may end
    // up null.
    if (!index.FilesByPath().Empty()) {
        pathSource = &index;
    } else {
        keepSource = restoreSource ? restoreSource : LastFullPathSource();
        pathSource = keepSource.get();
    }
    std::int32_t pathProtected = 0;
    if (!entries.Empty()) {
        for (const auto& [hash, bytes] : state.pendingBundleReplacementsByHash) {
            if (state.protectedBundleHashes.contains(hash)) continue;
            // The path source is asked first, since the session's record may show only its hash as
            // text. A hash found in neither index is passed over here and counted as missing in
            // stage 7.
            const BundleFile* known = pathSource ? pathSource->FilesByHash().Find(hash) : nullptr;
            if (known == nullptr) known = index.FilesByHash().Find(hash);
            if (known == nullptr) continue;
            if (IsIgnoredPath(known->Path(), entries)) {
                state.protectedBundleHashes.insert(hash);
                ++pathProtected;
            }
        }
    }
    AppendTwCoreLog("Apply phase | path protect=" + Elapsed(watch) +
                    ", candidates=" + N0(state.pendingBundleReplacementsByHash.size()) +
                    ", sourcePaths=" + N0(pathSource ? pathSource->FilesByPath().Size() : 0) +
                    ", protectedBundleHashes=" + N0(state.protectedBundleHashes.size()) +
                    ", pathProtected=" + FormatN0(pathProtected));

    // 7. Sorting.
    watch.Restart();
    std::int32_t missing = 0, ignored = 0;
    PlannedWrites planned(state.pendingBundleReplacementsByHash.size(), state.customBundleAdditionsByPath.Size());
    for (const auto& [hash, bytes] : state.pendingBundleReplacementsByHash) {
        BundleFile* file = index.FilesByHash().Find(hash);
        if (file == nullptr) {
            ++missing;
            continue;
        }
        std::string_view path = file->Path();
        bool fromRestoreSource = false;
        // A record without a resolved path would be tested by its hash text, which says nothing
        // about its folder or name; the restore source, if it has the hash, lends its path for the
        // test.
        if (restoreSource && !HasResolvedPath(index, *file)) {
            if (const BundleFile* known = restoreSource->FilesByHash().Find(hash)) {
                path = known->Path();
                fromRestoreSource = true;
            }
        }
        // With the session's own index as path source, stage 6 has already
        // tested this very path (80,000 entries: 40 ms of the sorting saved).
        const bool tested = pathSource == &index && !fromRestoreSource && !entries.Empty();
        if (state.protectedBundleHashes.contains(hash) || (!tested && IsIgnoredPath(path, entries))) {
            ++ignored;
            continue;
        }
        planned.AddReplacement(*file, bytes);
    }
    // Plans one write for a path in place of whatever was planned for it before. If a pending hash
    // entry already replaces file F and the additions map holds F's path, the hash entry is
    // dropped and the map's bytes are written. This depends on the order: hash entries first, then
    // the map, then the minimap files.
    auto place = [&](std::string_view path, std::span<const std::uint8_t> bytes) {
        planned.DropAddition(path);
        BundleFile* file = index.TryGetFile(path);
        if (file == nullptr) {
            planned.AddAddition(path, bytes);
            return;
        }
        planned.DropReplacementOf(*file);
        // A file that already sits in the tool's bundles is planned as an addition although its
        // path exists; such a collision is what the retry in stage 10 resolves.
        if (IsTwcCustomBundleFile(*file))
            planned.AddAddition(path, bytes);
        else
            planned.AddReplacement(*file, bytes);
    };
    for (const auto& entry : state.customBundleAdditionsByPath) {
        if (state.protectedGgpkPaths.Contains(entry.path) || IsIgnoredPath(entry.path, entries)) {
            ++ignored;
            continue;
        }
        place(entry.path, entry.bytes);
    }
    // The minimap-icons generator's files are written even when protected or ignored.
    for (const auto& entry : state.localMinimapEntriesByPath) place(entry.path, entry.bytes);
    std::vector<BundleFileReplacement> replacements = planned.TakeReplacements();
    std::vector<BundlePathAddition> additions = planned.TakeAdditions();
    const auto replacementCount = static_cast<std::int32_t>(replacements.size());
    const auto additionCount = static_cast<std::int32_t>(additions.size());
    const auto ggpkCount = static_cast<std::int32_t>(state.ggpkReplacementsByPath.Size());
    AppendTwCoreLog("Apply phase | map replacements=" + Elapsed(watch) + ", bundle=" + FormatN0(replacementCount) +
                    ", additions=" + FormatN0(additionCount) + ", ggpk=" + FormatN0(ggpkCount) +
                    ", missing=" + FormatN0(missing) + ", ignored=" + FormatN0(ignored));
    const std::int32_t totalOperations = replacementCount + additionCount + ggpkCount;

    // 8. Progress display.
    auto applying = std::make_shared<Stopwatch>(inputs.applyingStopwatch);
    applying->Start();
    std::unique_ptr<IFooterTimer> smoothing;
    dispatcher_.Invoke([&] { status_.StartOperationTimer(OperationStatusKind::Applying, applying, false, true); });
    dispatcher_.LetUiRender();
    dispatcher_.Invoke([&] {
        // Keeps the bar moving between reports: every 120 ms it gains 8, up to 925. From 650, the
        // most the write reports give, that takes 35 ticks, about 4.2 seconds. The callback refers
        // to the local smoothing, so the timer must be gone before this function returns.
        smoothing = view_.CreateTimer(std::chrono::milliseconds(120), [this, &smoothing] {
            if (status_.OperationKind() != OperationStatusKind::Applying) {
                if (smoothing) smoothing->Stop();
                return;
            }
            const double value = view_.ProgressValue();
            if (value < 925) view_.SetProgressValue(std::min(925.0, value + 8));
        });
        smoothing->Start();
    });
    // Declared after smoothing, so it runs before that variable is destroyed. The timer is stopped
    // and freed through the dispatcher, the same way it was created.
    Finally stopSmoothing{[&] {
        dispatcher_.Invoke([&] {
            if (smoothing) smoothing->Stop();
            smoothing.reset();
        });
        smoothing.reset();  // the dispatcher was closed
    }};

    // 9. Bundle replacements.
    reportedApplyFiles_.store(0);
    lastUiReport_.store(now_().time_since_epoch().count());
    auto total = Stopwatch::StartNew();
    watch.Restart();
    // Builds a progress receiver whose counts start after the work of the earlier stage. With 300
    // replacements and 100 additions, the 50th addition reports 350 of 400, which stands for
    // 568.75 on the bar.
    auto progressFrom = [&](std::int32_t before) {
        return InlineProgress<VuVereZaz::BundleBatchReplaceProgress>(
            [this, before, totalOperations](const VuVereZaz::BundleBatchReplaceProgress& progress) {
                // Stored before the throttled call, so a report that is not shown still counts for
                // the summary.
                reportedApplyFiles_.store(progress.CompletedFiles + before);
                ReportTwCoreApplyProgress(progress.CompletedFiles + before, totalOperations,
                                          progress.CompletedFiles == progress.TotalFiles);
            });
    };
    if (standalone) {
        index.ReplaceFilesBytesInLooseCustomBundlesAsync(
            state.pathToReopen, replacements, progressFrom(0).Sink(), true, {},
            [](std::string_view stage, std::chrono::nanoseconds elapsed) {
                AppendTwCoreLog("Apply phase | loose-bundle/" + std::string(stage) + "=" + FormatLogElapsed(elapsed));
            });
    } else {
        index.ReplaceFilesBytesInGgpkCustomBundlesAsync(
            writable.get(), replacements, progressFrom(0).Sink(), true, {},
            [](std::string_view stage, std::chrono::nanoseconds elapsed) {
                AppendTwCoreLog("Apply phase | bundle/" + std::string(stage) + "=" + FormatLogElapsed(elapsed));
            });
    }
    AppendTwCoreLog("Apply phase | bundle write total=" + Elapsed(watch));

    // 10. Additions, with one retry after a collision.
    watch.Restart();
    if (!additions.empty()) {
        const auto sink = progressFrom(replacementCount).Sink();
        auto add = [&] {
            if (standalone)
                index.AddFilesBytesInLooseCustomBundlesAsync(state.pathToReopen, additions, sink, {});
            else
                index.AddFilesBytesInGgpkCustomBundlesAsync(writable.get(), additions, sink, {});
        };
        try {
            add();
        } catch (const TwError& error) {
            // Only an IO error that says the path exists is retried; other errors go on to the
            // caller, as does a failure of the second add().
            if (error.Kind() != ErrorKind::IO || !IsExistingBundleAdditionException(error)) throw;
            // The colliding records leave the index in memory only; the retry
            // writes the index once. Should it fail, they are put back and the
            // index on disk is as it was.
            std::vector<std::string> paths;
            paths.reserve(additions.size());
            for (const auto& addition : additions) paths.push_back(addition.Path);
            std::int32_t removed = 0;
            auto undo = VuVereZaz::RemoveFilesFromIndexInMemory(index, paths, &removed);
            AppendTwCoreLog("Apply phase | bundle additions collided, retrying without " + FormatN0(removed) +
                            " existing records: " + LogText(error.Message()));
            // The retry counts from replacementCount again; the bar does not fall back, because
            // ReportTwCoreApplyProgress does not lower it.
            add();
            undo->Commit();
        }
    }
    AppendTwCoreLog("Apply phase | bundle additions total=" + Elapsed(watch) + ", files=" + FormatN0(additionCount));

    // 11. Direct package files: none.
    watch.Restart();
    AppendTwCoreLog("Apply phase | loose ggpk writes=" + Elapsed(watch) + ", files=0");

    // 12. Summary.
    total.Stop();
    std::error_code ec;
    // The error_code overload reports a failed read through ec, so the failure can be raised as a
    // TwError with the path in its message.
    const auto sizeAfter = std::filesystem::file_size(state.pathToReopen, ec);
    if (ec)
        VuVereZaz::Throw(ErrorKind::IO, "Could not read the size of '" + state.pathToReopen + "': " + ec.message());
    TwCoreApplySummary summary;
    // AppliedFiles is the count last reported by the writes, while BundleFiles is the number
    // planned.
    summary.AppliedFiles = reportedApplyFiles_.load();
    summary.BundleFiles = replacementCount + additionCount;
    summary.GgpkFiles = ggpkCount;
    summary.SkippedMissingBundleFiles = missing;
    summary.SkippedIgnoredBundleFiles = ignored;
    summary.SelectedOptions = static_cast<std::int32_t>(state.selectedOptions.size());
    summary.SizeBefore = state.sizeBefore;
    summary.SizeAfter = static_cast<std::int64_t>(sizeAfter);
    summary.ApplyElapsed = total.Elapsed();
    state.summary = summary;
    // The lists were built from views of the maps' bytes, so they are emptied before the maps.
    replacements.clear();
    additions.clear();
    state.pendingBundleReplacementsByHash.clear();
    state.ggpkReplacementsByPath.Clear();
    state.customBundleAdditionsByPath.Clear();
    state.localMinimapEntriesByPath.Clear();
}

}  // namespace tw
