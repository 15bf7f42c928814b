// The session's flush: queued contents go into the tool's custom bundles in
// one batch, then the read view moves to the package as written.
#include <exception>

#include "core/session/ArchiveSession.h"
#include "core/index/BundleWriteRecords.h"
#include "core/base/TwError.h"

namespace VuVereZaz {

BundleWritesWriter DefaultBundleWritesWriter() {
    return [](const BundleWriteTarget& target, std::span<const PendingBundleWrite> writes, std::stop_token token) {
        // The replacements borrow the snapshot's contents, which outlive the call.
        std::vector<BundleFileReplacement> replacements;
        replacements.reserve(writes.size());
        for (const PendingBundleWrite& write : writes) replacements.push_back({write.File, write.Content});
        if (target.WritableArchive != nullptr)
            target.Index.ReplaceFilesBytesInGgpkCustomBundlesAsync(target.WritableArchive, replacements, {}, false,
                                                                   std::move(token));
        else
            target.Index.ReplaceFilesBytesInLooseCustomBundlesAsync(target.IndexPath, replacements, {}, false,
                                                                    std::move(token));
    };
}

void VuZuviRireZorariv::FlushPendingWritesAsync(std::stop_token token) {
    {
        std::lock_guard lock(pendingMutex_);
        if (pending_.Empty() && !flushing_) return;
    }
    std::unique_lock lock(sessionMutex_);
    ThrowIfDisposed();
    std::vector<PendingBundleWrite> snapshot;
    {
        std::lock_guard pendingLock(pendingMutex_);
        snapshot = pending_.TakeAll();
        flushing_ = !snapshot.empty();
    }
    if (snapshot.empty()) return;

    std::unique_ptr<GgpkArchive> writable;
    try {
        if (!standalone_) writable = GgpkArchive::Open(path_, true, false);
        writer_(BundleWriteTarget{*index_, writable.get(), path_}, snapshot, token);
    } catch (...) {
        writable.reset();
        index_->Dispose();
        // Nothing reached the archive for sure: queue the contents again, but
        // never over a newer content queued while this flush ran.
        std::lock_guard pendingLock(pendingMutex_);
        pending_.PutBack(std::move(snapshot));
        flushing_ = false;
        throw;
    }
    {
        std::lock_guard pendingLock(pendingMutex_);
        flushing_ = false;
    }

    // The contents are written: from here on a failure must not queue them again.
    try {
        if (!standalone_) RefreshLocked();  // while the writable package is still open
    } catch (...) {
        writable.reset();
        index_->Dispose();
        lock.unlock();
        Log("Archive session | flush wrote files=" + std::to_string(snapshot.size()) +
            ", refresh failed: " + CurrentError()->Message());
        throw;
    }
    writable.reset();
    index_->Dispose();
}

}  // namespace VuVereZaz
