/*
 * Opens an archive by loading the codec, then the package, then the index that reads through both,
 * and releases them again on failure or disposal. A read looks in the queue of pending writes
 * first and goes to the index only when nothing is queued for that record. Queued content stays in
 * memory until a flush takes it. Two locks order this: the session lock covers index and package,
 * the queue lock covers pending content, and code that needs both takes the session lock first. A
 * refresh swaps the package under the index without rebuilding the index.
 */
#include "core/session/ArchiveSession.h"

#include <utility>

#include "core/base/AsciiCase.h"
#include "core/base/CoreLog.h"
#include "core/base/RangeChecks.h"
#include "core/base/TimeSpanText.h"
#include "core/base/TwError.h"

namespace VuVereZaz {
namespace {

using Clock = std::chrono::steady_clock;

// The size test comes first because the subtraction would wrap around for a shorter path. "a.b"
// has 3 characters against 4 and gives false, while "_.index.BIN" gives true.
bool EndsWithBin(std::string_view path) {
    constexpr std::string_view kBin = ".bin";
    return path.size() >= kBin.size() && AsciiEqualsIgnoreCase(path.substr(path.size() - kBin.size()), kBin);
}

// The index's bundle source over a package it co-owns: a read that started
// before a refresh keeps the old package open until it ends.
BundleResolver PackageResolver(std::shared_ptr<const GgpkArchive> archive) {
    // The pointer is captured by value, so each copy of the resolver is one more owner of the
    // package. The package can close only after the last copy is gone.
    return [archive = std::move(archive)](const std::string& bundlePath, std::stop_token token) {
        return GgpkBundleSource(*archive)(bundlePath, std::move(token));
    };
}

// Takes the place of a resolver that owns a package, so that the index stops holding it open and a
// late bundle read gets an ObjectDisposed error.
BundleResolver DisposedResolver() {
    return [](const std::string&, std::stop_token) -> std::vector<std::uint8_t> {
        Throw(ErrorKind::ObjectDisposed, "Cannot access a disposed object.", "VuZuviRireZorariv");
    };
}

}  // namespace

std::string VuZuviRireZorarivStats::ToString() const {
    return "VuZuviRireZorarivStats { GgpkFiles = " + std::to_string(GgpkFiles) +
           ", BundleFilesByHash = " + std::to_string(BundleFilesByHash) +
           ", BundleFilesByPath = " + std::to_string(BundleFilesByPath) +
           ", Bundles = " + std::to_string(Bundles) +
           ", PathParseFailures = " + std::to_string(PathParseFailures) +
           ", OodleLoadElapsed = " + FormatTimeSpan(OodleLoadElapsed) +
           ", ArchiveOpenElapsed = " + FormatTimeSpan(ArchiveOpenElapsed) +
           ", BundleIndexOpenElapsed = " + FormatTimeSpan(BundleIndexOpenElapsed) +
           ", TotalElapsed = " + FormatTimeSpan(TotalElapsed) + " }";
}

// --- pending writes ------------------------------------------------------------

const std::vector<std::uint8_t>* VuZuviRireZorariv::PendingWrites::Find(const BundleFile* file) const {
    // The returned pointer leads into the entry vector and is valid only until the queue next
    // changes. Callers must copy the content while they still hold the queue's lock.
    const auto it = at_.find(file);
    return it == at_.end() ? nullptr : &entries_[it->second].Content;
}

void VuZuviRireZorariv::PendingWrites::Set(BundleFile* file, std::vector<std::uint8_t> content) {
    // The current size is the slot a new entry will get. For a known record the old slot is kept:
    // after A, B and A again, A is still at 0 with the newer content and B at 1.
    const auto [it, added] = at_.try_emplace(file, entries_.size());
    if (added)
        entries_.push_back(PendingBundleWrite{file, std::move(content)});
    else
        entries_[it->second].Content = std::move(content);
}

std::vector<PendingBundleWrite> VuZuviRireZorariv::PendingWrites::TakeAll() {
    // The map holds positions in the vector, so both must be emptied together.
    at_.clear();
    return std::exchange(entries_, {});
}

// Example: with A and B put back while B' and C are queued, old B is dropped and the result is A,
// B', C at positions 0, 1, 2.
void VuZuviRireZorariv::PendingWrites::PutBack(std::vector<PendingBundleWrite> writes) {
    std::vector<PendingBundleWrite> merged;
    merged.reserve(writes.size() + entries_.size());
    // The map still describes only the newer entries here, which makes it the test for whether a
    // write has been superseded. It must not be rebuilt before this loop ends.
    for (auto& write : writes)
        if (!at_.contains(write.File)) merged.push_back(std::move(write));
    for (auto& newer : entries_) merged.push_back(std::move(newer));
    entries_ = std::move(merged);
    at_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) at_.emplace(entries_[i].File, i);
}

// --- open and life -------------------------------------------------------------

VuZuviRireZorariv::VuZuviRireZorariv(std::string path, std::shared_ptr<OodleCodec> codec,
                                     std::shared_ptr<GgpkArchive> archive,
                                     std::unique_ptr<BundleIndex> index, VuZuviRireZorarivStats stats)
    : path_(std::move(path)),
      codec_(std::move(codec)),
      index_(std::move(index)),
      stats_(stats),
      standalone_(archive == nullptr),
      archive_(std::move(archive)),
      writer_(DefaultBundleWritesWriter()) {}

VuZuviRireZorariv::~VuZuviRireZorariv() { Dispose(); }

std::shared_ptr<VuZuviRireZorariv> VuZuviRireZorariv::OpenAsync(
    std::string_view path, std::string_view oodleLibraryPath, std::string_view bundlePathPrefix,
    std::stop_token token, const IndexDiagnostics& indexDiagnostics, const BundleIndex* pathSource,
    bool parseDirectoryPaths) {
    CheckNotBlank(path, "path");
    CheckNotBlank(oodleLibraryPath, "oodleLibraryPath");
    const auto totalStart = Clock::now();
    auto stageStart = totalStart;
    // Returns the time since the previous call and restarts the count. Calls at 200 ms and 500 ms
    // after the start yield 200 and 300.
    auto stage = [&stageStart] {
        const auto now = Clock::now();
        return std::chrono::duration_cast<std::chrono::nanoseconds>(now - std::exchange(stageStart, now));
    };

    VuZuviRireZorarivStats stats;
    // Declared outside the try block so that the handler can see how far opening got: a null
    // pointer means that stage was never completed.
    std::shared_ptr<OodleCodec> codec;
    std::shared_ptr<GgpkArchive> archive;
    std::unique_ptr<BundleIndex> index;
    try {
        codec = OodleCodec::Load(std::string(oodleLibraryPath));
        stats.OodleLoadElapsed = stage();

        // The name alone decides, not the file's content. For a standalone index the package stage
        // is still timed and comes out near zero.
        const bool standalone = EndsWithBin(path);
        if (!standalone) archive = GgpkArchive::Open(path, false, true);
        stats.ArchiveOpenElapsed = stage();

        if (standalone) {
            index = BundleIndex::Open(std::string(path), codec);
        } else {
            index = BundleIndex::OpenFromGgpkAsync(*archive, codec, bundlePathPrefix, token, indexDiagnostics,
                                                   pathSource, parseDirectoryPaths);
            index->SetBundleResolver(PackageResolver(archive));
        }
        stats.BundleIndexOpenElapsed = stage();
    } catch (...) {
        // The index goes first because it was built on the codec, which is disposed last.
        if (index) index->Dispose();
        archive.reset();
        if (codec) codec->Dispose();
        throw;
    }

    stats.GgpkFiles = archive ? std::int32_t(archive->FileCount()) : 0;
    stats.BundleFilesByHash = std::int32_t(index->FilesByHash().Size());
    stats.BundleFilesByPath = std::int32_t(index->FilesByPath().Size());
    stats.Bundles = std::int32_t(index->Bundles().size());
    stats.PathParseFailures = index->PathParseFailures();
    stats.TotalElapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - totalStart);
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<VuZuviRireZorariv>(new VuZuviRireZorariv(
        std::string(path), std::move(codec), std::move(archive), std::move(index), stats));
}

// Repeated calls do nothing, which lets the destructor run this after an explicit call. The
// exclusive lock makes it wait for reads in progress.
void VuZuviRireZorariv::Dispose() {
    std::size_t dropped = 0;
    {
        std::unique_lock lock(sessionMutex_);
        if (disposed_) return;
        {
            std::lock_guard pendingLock(pendingMutex_);
            disposed_ = true;
            dropped = pending_.Size();
            pending_.TakeAll();
        }
        index_->Dispose();
        if (archive_) {
            // The index's source co-owns the package: let go of it too.
            index_->SetBundleResolver(DisposedResolver());
            archive_.reset();
        }
        codec_->Dispose();
    }
    // Logged after both locks are released, since a sink that called back into the session would
    // otherwise deadlock.
    if (dropped != 0)
        Log("Archive session | dispose dropped pending writes=" + std::to_string(dropped));
}

// The caller must hold the session lock or the queue's lock, as the flag is a plain bool.
void VuZuviRireZorariv::ThrowIfDisposed() const {
    if (disposed_) Throw(ErrorKind::ObjectDisposed, "Cannot access a disposed object.", "VuZuviRireZorariv");
}

void VuZuviRireZorariv::CheckOwnFile(const BundleFile& file) const {
    // A record of another index would be written through this one's writer.
    if (file.Owner != index_.get())
        Throw(ErrorKind::Argument, "The file belongs to another archive session.", "file");
}

// Must not be called by a thread that already holds the session exclusively, because the mutex is
// not recursive. ExclusiveAccess has its own accessor for that.
std::shared_ptr<GgpkArchive> VuZuviRireZorariv::Archive() const {
    std::shared_lock lock(sessionMutex_);
    return archive_;
}

void VuZuviRireZorariv::ClearBundleCache() {
    std::shared_lock lock(sessionMutex_);
    index_->ClearBundleCache();
}

void VuZuviRireZorariv::SetLogSink(SessionLogSink sink) {
    std::lock_guard lock(logMutex_);
    logSink_ = std::move(sink);
}

void VuZuviRireZorariv::Log(std::string_view message) const {
    SessionLogSink sink;
    {
        std::lock_guard lock(logMutex_);
        // The sink is copied so that it runs without the lock and may itself log or replace the
        // sink. A line already under way can therefore still reach the old sink.
        sink = logSink_;
    }
    if (sink)
        sink(message);
    else
        LogCoreWarning(message);
}

// Does not check for disposal, unlike LockExclusive.
std::shared_lock<std::shared_mutex> VuZuviRireZorariv::LockShared() const {
    return std::shared_lock(sessionMutex_);
}

VuZuviRireZorariv::ExclusiveAccess VuZuviRireZorariv::LockExclusive() { return ExclusiveAccess(*this); }

VuZuviRireZorariv::ExclusiveAccess::ExclusiveAccess(VuZuviRireZorariv& session)
    : session_(&session), lock_(session.sessionMutex_) {
    // Checked once the lock is held, so the session cannot be disposed while this object lives. If
    // it throws, the lock member is destroyed and releases the session.
    session.ThrowIfDisposed();
}

std::chrono::nanoseconds VuZuviRireZorariv::ExclusiveAccess::RefreshArchiveOnly() {
    return session_->RefreshLocked();
}

std::shared_ptr<GgpkArchive> VuZuviRireZorariv::ExclusiveAccess::Archive() const { return session_->archive_; }

void VuZuviRireZorariv::SetBundleWritesWriterForTesting(BundleWritesWriter writer) {
    std::unique_lock lock(sessionMutex_);
    writer_ = std::move(writer);
}

// --- refresh -------------------------------------------------------------------

std::chrono::nanoseconds VuZuviRireZorariv::RefreshArchiveOnly() {
    std::unique_lock lock(sessionMutex_);
    ThrowIfDisposed();
    return RefreshLocked();
}

// The caller must hold the session exclusively. The new package is opened before the old one is
// let go, so both are open for a moment.
std::chrono::nanoseconds VuZuviRireZorariv::RefreshLocked() {
    if (!archive_) return std::chrono::nanoseconds::zero();
    const auto start = Clock::now();
    std::shared_ptr<GgpkArchive> fresh = GgpkArchive::Open(path_, false, true);
    // On failure the new package closes with `fresh`; the old one stays in use.
    index_->SetBundleResolver(PackageResolver(fresh));
    // The old package closes once no read through it is left.
    archive_ = std::move(fresh);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
}

// --- reads and queued writes ---------------------------------------------------

std::vector<std::uint8_t> VuZuviRireZorariv::ReadBundleFile(const BundleFile& file, std::stop_token token) {
    {
        // The scope ends before the session lock is taken. Dispose takes the locks in the opposite
        // order, so waiting for the session with this one held could deadlock.
        std::lock_guard lock(pendingMutex_);
        if (const auto* queued = pending_.Find(&file)) return *queued;
    }
    std::shared_lock lock(sessionMutex_);
    ThrowIfDisposed();
    if (file.Owner == nullptr) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "file.Owner");
    return file.Owner->ReadFileBytesAsync(file, std::move(token));
}

void VuZuviRireZorariv::QueueBundleFileWrite(BundleFile& file, std::vector<std::uint8_t> content,
                                             bool saveImmediately, std::stop_token token) {
    CheckOwnFile(file);
    {
        // Only the queue's lock: queuing never waits for a running flush.
        std::lock_guard lock(pendingMutex_);
        // Checked under the same lock as the insertion, so nothing can enter the queue after
        // Dispose has emptied it.
        ThrowIfDisposed();
        pending_.Set(&file, std::move(content));
    }
    // Runs after the queue's lock is released and writes everything queued, not just this file.
    if (saveImmediately) FlushPendingWritesAsync(std::move(token));
}

}  // namespace VuVereZaz
