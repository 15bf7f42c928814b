// The tool's own bundles ("VuVereZaz_" + a number + ".bundle.bin" under
// Bundles2): which ones a write may fill, creating new ones, packing files
// into them next-fit up to 64 MiB, and saving a filled one into the package
// or beside a standalone index.
//
// A bundle that the index on disk still points into is never overwritten:
// its files are carried into bundles that nothing references yet, so that
// until the new index is in place the old one stays whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/bundles/BundleContainer.h"
#include "core/index/BundleIndex.h"
#include "core/writers/BundleIndexJournal.h"
#include "core/index/BundleWriteRecords.h"

namespace VuVereZaz {

class GgpkArchive;

inline constexpr std::string_view kCustomBundlePrefix = "VuVereZaz_";
inline constexpr std::size_t kCustomBundleCapacity = 0x4000000;  // 64 MiB

// Threads that compress one bundle or the index: a flush waits on them.
std::int32_t WriteCompressionParallelism();

// Times stages: each report covers the time since the previous one.
class WriteStageClock {
public:
    explicit WriteStageClock(const BundleWriteStageCallback& sink) : sink_(sink) { Restart(); }
    void Report(std::string_view stage);
    // Reports a step timed by its own stopwatch, then restarts the call's clock.
    void ReportTimed(std::string_view stage, std::chrono::steady_clock::time_point started);
    void Restart() { started_ = std::chrono::steady_clock::now(); }

private:
    const BundleWriteStageCallback& sink_;
    std::chrono::steady_clock::time_point started_;
};

// Working state and operations of one batch write.
class CustomBundleStore {
public:
    // Inside the package.
    CustomBundleStore(BundleIndex& index, BundleIndexJournal& journal, GgpkArchive& archive,
                      WriteStageClock& clock, std::stop_token token);
    // Beside a standalone index, in its folder.
    CustomBundleStore(BundleIndex& index, BundleIndexJournal& journal, std::filesystem::path folder,
                      WriteStageClock& clock, std::stop_token token);
    CustomBundleStore(CustomBundleStore&&) = default;  // only before anything is saved
    // Waits for a bundle write still running.
    ~CustomBundleStore();

    // Custom bundles this call may fill, in reuse order: those the index
    // lists, plus bundle files found in the package or folder that it does
    // not list (they become known to it). Inside the package a bundle must
    // have its file; beside a standalone index a listed one need not.
    std::vector<BundleRecord*> GetReusableCustomBundleRecords();
    // The next free "VuVereZaz_<n>", appended to the index's bundles.
    BundleRecord& CreateCustomBundleRecord();
    // The next reusable bundle that neither the index on disk nor the model
    // points into (as found by GetReusableCustomBundleRecords), else a new one.
    BundleRecord& TakeCustomBundleRecord();

    // Places one file at the end of the current bundle, saving it and taking
    // the next one when the file does not fit.
    void WriteCustomBundleItem(BundleFile& file, std::span<const std::uint8_t> content, bool count);
    // Saves the current bundle, if any; returns whether there was one. A
    // bundle is compressed here and written to disk while the next one (or
    // the index) is compressed.
    bool SaveCurrent(std::string_view stage);
    // Waits until every saved bundle is on disk (before the index that lists
    // them is written); rethrows a write's failure.
    void FinishWrites() { WaitForWrite(); }

    // The chunks of the bundle the files placed next are carried from, or
    // none. A bundle started by such a file copies the chunks of that one
    // that its content leaves unchanged instead of compressing them again
    // (bench/bundle_write_bench, one full tool bundle: its save 620-720 ms
    // before, 160-200 ms after, most of it the file write).
    void SetCarriedFrom(std::shared_ptr<const BundleContainer::PreviousChunks> chunks);

    void SetReusable(std::vector<BundleRecord*> reusable, std::size_t nextReusable);
    // Orders bundles by the size their file takes now, smallest first (then
    // as given): small additions then leave the large records free for the
    // next replace to fill in place.
    void OrderBySizeOnDisk(std::vector<BundleRecord*>& bundles) const;
    void SetProgress(const BundleBatchProgressSink* progress, std::int32_t totalFiles);
    std::int32_t CompletedFiles() const noexcept { return completedFiles_; }
    std::int32_t SavedBundles() const noexcept { return savedBundles_; }

    // True when a live record of the index (the one its hash map holds) lies in the bundle.
    static bool HasLiveRecords(const BundleIndex& index, const BundleRecord& bundle);

private:
    bool BundleFileExists(const BundleRecord& bundle) const;
    bool NameTaken(std::string_view name) const;
    void Save(BundleRecord& bundle);
    // Puts a compressed bundle on disk (on the writer thread).
    void WriteBundle(const std::string& path, const std::vector<std::uint8_t>& container);
    // Waits for the bundle write running, if any; rethrows its failure.
    void WaitForWrite();
    void AddWithRoom(const std::string& name, const std::vector<std::uint8_t>& container);

    BundleIndex& index_;
    BundleIndexJournal& journal_;
    GgpkArchive* archive_ = nullptr;
    std::filesystem::path folder_;
    WriteStageClock& clock_;
    std::stop_token token_;

    BundleRecord* current_ = nullptr;
    std::shared_ptr<const BundleContainer::PreviousChunks> carriedFrom_;
    // What the current bundle may copy chunks from.
    std::shared_ptr<const BundleContainer::PreviousChunks> currentPrevious_;
    std::vector<std::uint8_t> buffer_;
    std::vector<BundleRecord*> reusable_;
    // Reusable bundles that records of the index on disk or of the model point into.
    std::unordered_set<const BundleRecord*> pinned_;
    std::size_t nextReusable_ = 0;
    std::int32_t completedFiles_ = 0;
    std::int32_t totalFiles_ = 0;
    std::int32_t savedBundles_ = 0;
    const BundleBatchProgressSink* progress_ = nullptr;
    // The one bundle write that may run while the next bundle is compressed.
    std::future<void> pendingWrite_;
};

}  // namespace VuVereZaz
