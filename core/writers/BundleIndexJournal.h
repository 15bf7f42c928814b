// An undo log over the bundle index model for one writer call. The writers
// change the model as they place files; until the new index is on disk those
// changes are provisional, and a call that fails rolls them back so that the
// model still describes the index file as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/index/BundleIndex.h"

namespace VuVereZaz {

class BundleIndexJournal {
public:
    explicit BundleIndexJournal(BundleIndex& index) : index_(index) {}
    ~BundleIndexJournal() {
        if (!committed_) Rollback();
    }
    BundleIndexJournal(const BundleIndexJournal&) = delete;
    BundleIndexJournal& operator=(const BundleIndexJournal&) = delete;

    // The new index is written: keep every change.
    void Commit() noexcept {
        committed_ = true;
        undo_.clear();
    }

    // Call before changing a record's Bundle, Offset or Size.
    void SaveRecord(BundleFile& file) {
        undo_.push_back([&file, bundle = file.Bundle, offset = file.Offset, size = file.Size] {
            file.Bundle = bundle;
            file.Offset = offset;
            file.Size = size;
        });
    }
    // Call before changing a bundle's Files list; the first call per bundle keeps the original.
    void SaveFiles(BundleRecord& bundle) {
        if (!filesSaved_.insert(&bundle).second) return;
        undo_.push_back([&bundle, files = bundle.Files] { bundle.Files = files; });
    }
    void SaveUncompressedSize(BundleRecord& bundle) {
        undo_.push_back([&bundle, size = bundle.UncompressedSize] { bundle.UncompressedSize = size; });
    }
    // Appends a bundle to the index; rolled back by dropping it again.
    BundleRecord& AddBundle(std::string name) {
        BundleRecord& added = index_.AddBundle(std::move(name), 0);
        undo_.push_back([this] { index_.Bundles().pop_back(); });
        return added;
    }
    // A new record entered into both maps.
    void Mapped(BundleFile& file) {
        undo_.push_back([this, &file] {
            index_.FilesByPath().Remove(file.Path());
            index_.FilesByHash().Remove(file.PathHash);
        });
    }
    // A record taken out of both maps; inPathMap tells whether the path map held it.
    void Unmapped(BundleFile& file, bool inPathMap) {
        undo_.push_back([this, &file, inPathMap] {
            index_.FilesByHash().Set(&file);
            if (inPathMap) index_.FilesByPath().Set(&file);
        });
    }

private:
    void Rollback() noexcept {
        try {
            for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
        } catch (...) {
            // Only an allocation inside a map can fail here; nothing better to do.
        }
        undo_.clear();
        filesSaved_.clear();
    }

    BundleIndex& index_;
    std::vector<std::function<void()>> undo_;
    std::unordered_set<const BundleRecord*> filesSaved_;
    bool committed_ = false;
};

// Takes the files of paths out of the index's maps and bundles in memory
// only; nothing is written. The returned journal puts them back when it is
// destroyed uncommitted: commit it once a later writer has written the index
// without them. removed, when given, receives how many the index held.
std::unique_ptr<BundleIndexJournal> RemoveFilesFromIndexInMemory(BundleIndex& index,
                                                                 std::span<const std::string> paths,
                                                                 std::int32_t* removed = nullptr);

}  // namespace VuVereZaz
