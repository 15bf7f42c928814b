// File reads through the bundles: the container cache, single reads and the
// grouped read that decodes each bundle once for all its files.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/index/BundleIndex.h"
#include "core/base/RangeChecks.h"
#include "core/base/TwError.h"

namespace VuVereZaz {
namespace {

// The new error is InvalidData whatever kind the cause had; the cause stays attached through
// Share(), so its own message is not lost. readOffset counts from the start of the file, while
// bundleOffset in the text counts from the start of the bundle's content.
[[noreturn]] void ThrowRangeReadFailure(std::string_view stage, const BundleFile& file,
                                        std::int64_t readOffset, std::int64_t readLength,
                                        const TwError& cause) {
    std::string message = "Bundle range read failed during ";
    message += stage;
    message += ". file=";
    message += file.Path();
    message += ", hash=" + BundleIndex::FormatHash(file.PathHash);
    message += ", bundle=" + (file.Bundle != nullptr ? file.Bundle->Path : std::string());
    message += ", bundleOffset=" + std::to_string(file.Offset);
    message += ", fileSize=" + std::to_string(file.Size);
    message += ", readOffset=" + std::to_string(readOffset);
    message += ", readLength=" + std::to_string(readLength) + ".";
    throw TwError(ErrorKind::InvalidData, std::move(message), {}, cause.Share());
}

// param is the name of the caller's own argument, so the error points at what that caller was
// given.
const BundleRecord& BundleOf(const BundleFile& file, const char* param) {
    if (file.Bundle == nullptr)
        Throw(ErrorKind::Argument,
              "Bundle file " + BundleIndex::FormatHash(file.PathHash) + " lies in no bundle.", param);
    return *file.Bundle;
}

// Drops a container's decompressed buffer when its group ends, however it ends.
class ReleaseOnExit {
public:
    // The container is borrowed and has to outlive this guard.
    explicit ReleaseOnExit(BundleContainer& container) : container_(container) {}
    ~ReleaseOnExit() { container_.ReleaseBuffers(); }
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

private:
    BundleContainer& container_;
};

}  // namespace

void BundleIndex::SetBundleResolver(BundleResolver bundleResolver) {
    if (!bundleResolver) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "bundleResolver");
    resolver_ = std::move(bundleResolver);
    // Cached containers came from the previous resolver; without this, later reads would go on
    // using them.
    cache_.Clear();
}

// A miss runs the resolver and the parser on the calling thread. The caller gets what Insert
// returns, since the local pointer has been moved from by then.
std::shared_ptr<BundleContainer> BundleIndex::GetBundleContainerAsync(const std::string& bundlePath,
                                                                      std::stop_token token) {
    if (auto cached = cache_.Find(bundlePath)) return cached;
    auto bytes = resolver_(bundlePath, token);
    std::shared_ptr<BundleContainer> parsed;
    // Only the parse is wrapped, so an error from the resolver reaches the caller unchanged.
    try {
        parsed = BundleContainer::Parse(std::move(bytes));
    } catch (const TwError& e) {
        throw TwError(ErrorKind::InvalidData,
                      "Bundle '" + bundlePath + "' is not a valid bundle container.", {}, e.Share());
    }
    return cache_.Insert(bundlePath, std::move(parsed));
}

std::vector<std::uint8_t> BundleIndex::ReadFileBytesAsync(const BundleFile& file,
                                                          std::stop_token token) {
    return ReadFileBytesAsync(file, 0, file.Size, std::move(token));
}

std::vector<std::uint8_t> BundleIndex::ReadFileBytesAsync(const BundleFile& file, std::int64_t offset,
                                                          std::int64_t length,
                                                          std::stop_token token) {
    // The range is checked against the file's size before the bundle is fetched, so a bad request
    // never costs a resolver call.
    CheckReadRange(offset, length, file.Size);
    CheckedInt32(file.Size);
    const BundleRecord& bundle = BundleOf(file, "file");
    auto container = GetBundleContainerAsync(bundle.Path, token);
    try {
        // The offset within the file becomes one within the bundle: a file at 4096 read from 100
        // starts at 4196.
        return container->ReadBytes(*codec_, std::int64_t(file.Offset) + offset, length);
    } catch (const TwError& e) {
        ThrowRangeReadFailure("read file bytes", file, offset, length, e);
    }
}

std::int32_t BundleIndex::ReadFilesGroupedByBundleAsync(std::span<const BundleFile* const> files,
                                                        const BundleFileHandler& fileHandler,
                                                        const FileProgress& progress,
                                                        std::int32_t parallelism,
                                                        std::stop_token token) {
    if (!fileHandler) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "fileHandler");

    struct Group {
        const std::string* bundlePath;
        std::vector<const BundleFile*> files;
    };
    std::vector<Group> groups;
    // Keys are views of the records' Path strings and groups point at the same strings, so the
    // records must stay in place during the call.
    std::unordered_map<std::string_view, std::size_t> groupOf;
    for (const BundleFile* file : files) {
        if (file == nullptr) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "files");
        const BundleRecord& bundle = BundleOf(*file, "files");
        // groups.size() is the index the next group will get. Files in bundles A, B, A give A
        // index 0 and B index 1, and the third file finds 0 again. A null file, or one without a
        // bundle, throws here, before the handler has seen a file.
        auto [it, added] = groupOf.try_emplace(bundle.Path, groups.size());
        if (added) groups.push_back(Group{&bundle.Path, {}});
        groups[it->second].files.push_back(file);
    }

    std::atomic<std::int32_t> handled{0};
    auto processGroup = [&](const Group& group, const std::stop_token& groupToken) {
        auto container = GetBundleContainerAsync(*group.bundlePath, groupToken);
        // Declared after container, so it is destroyed first, while the shared pointer still keeps
        // the container alive.
        ReleaseOnExit release(*container);
        for (const BundleFile* file : group.files) {
            ThrowIfCancelled(groupToken);
            const std::int32_t size = CheckedInt32(file->Size);
            BundleContainer::RangeView view;
            // The handler is called outside this try, so its exceptions are not reported as read
            // failures.
            try {
                view = container->GetRange(*codec_, file->Offset, size);
            } catch (const TwError& e) {
                ThrowRangeReadFailure("read grouped file bytes", *file, 0, file->Size, e);
            }
            // The bytes are lent for the call: the group's end releases the container's buffers,
            // so a handler copies what it wants to keep.
            fileHandler(*file, view.Bytes, groupToken);
            // fetch_add returns the count before this file, hence the + 1. With several workers
            // the sink is called from their threads, possibly at once, and 5 may arrive before 4.
            if (progress) progress(handled.fetch_add(1) + 1);
        }
    };

    // Zero and negative parallelism also end up here, as does an empty file list, which returns 0.
    if (parallelism <= 1 || groups.size() <= 1) {
        for (const Group& group : groups) {
            ThrowIfCancelled(token);
            processGroup(group, token);
        }
        return progress ? handled.load() : 0;
    }

    // The first failure cancels the groups still running and is what the caller sees.
    std::stop_source stopAll;
    // If the token is already stopped, the callback runs right here and the workers take no group.
    std::stop_callback forwardCancel(token, [&] { stopAll.request_stop(); });
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto worker = [&] {
        const std::stop_token workerToken = stopAll.get_token();
        while (!workerToken.stop_requested()) {
            const std::size_t g = next.fetch_add(1);
            if (g >= groups.size()) return;
            try {
                processGroup(groups[g], workerToken);
            } catch (...) {
                {
                    std::lock_guard guard(failureLock);
                    if (!failure) failure = std::current_exception();
                }
                // Requested only after the failure is stored: otherwise another worker's
                // cancellation error could be recorded first and hide the real cause.
                stopAll.request_stop();
                return;
            }
        }
    };

    // With parallelism 8 and 3 groups at most 3 workers run: two threads and the caller, which is
    // why the loop below starts at 1.
    const auto workers = std::min<std::size_t>(
        {std::size_t(parallelism), std::size_t(kMaxParallelism), groups.size()});
    {
        std::vector<std::jthread> threads;
        try {
            for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(worker);
        } catch (...) {
            // Unwinding joins the threads already started; without the stop they would first work
            // through the remaining groups.
            stopAll.request_stop();
            throw;
        }
        // The end of this block joins the threads, so failure can be read below without its lock.
        worker();
    }
    if (failure) std::rethrow_exception(failure);
    // A worker that sees the stop between groups leaves without an exception. If 3 of 5 groups
    // were taken, next is 3 and the cancellation is raised here; once all are taken and none
    // failed, the work is complete and a late stop is ignored.
    if (next.load() < groups.size()) ThrowIfCancelled(token);
    return progress ? handled.load() : 0;
}

// The resolver stays set, so a later read fetches its bundle again.
void BundleIndex::Dispose() { cache_.Clear(); }

void BundleIndex::ClearBundleCache() { Dispose(); }

}  // namespace VuVereZaz
