/*
 * Backs the host interface with a real session over a package in a temporary folder. Open installs
 * a session with a recording writer and drops the cached tree, which is built again from the
 * current session when next asked for. The mutex guards the session, the cached tree and the
 * recorded flushes, while the switches and counters are atomics.
 */
#include "tests/support/colors/FakeColorModsHost.h"

#include "core/base/TwError.h"
#include "core/session/ArchiveTree.h"
#include "tests/support/ArchiveFixtures.h"

namespace twtest {

using VuVereZaz::VuZuviRireZorariv;

FakeColorModsHost::FakeColorModsHost(const BundleIndexBuilder& builder)
    : codec_(VuVereZaz::OodleCodec::CreateStatic()) {
    // The path must be set before Open, which reads it, as do later swaps and ReadFromDisk.
    packagePath_ = WritePackage(builder, folder_.Path(), *codec_).string();
    Open();
}

// Runs before the members are destroyed, so the session is disposed while the package's folder
// still exists.
FakeColorModsHost::~FakeColorModsHost() {
    std::lock_guard lock(mutex_);
    if (session_) session_->Dispose();
}

void FakeColorModsHost::Open() {
    auto session = VuZuviRireZorariv::OpenAsync(packagePath_, "static://oo2core");
    // The writer captures this host, so the session must not flush after the host is gone.
    session->SetBundleWritesWriterForTesting([this](const VuVereZaz::BundleWriteTarget& target,
                                                    std::span<const VuVereZaz::PendingBundleWrite> writes,
                                                    std::stop_token token) {
        RecordedFlush flush;
        // Copies path and content, since the spans need not outlive the call.
        for (const auto& write : writes) flush.writes.emplace_back(std::string(write.File->Path()), write.Content);
        {
            // The lock covers just the append. The mutex is not recursive, and Session() would
            // block for as long as the real writer ran under it.
            std::lock_guard lock(mutex_);
            flushes_.push_back(std::move(flush));
        }
        // Comes after the recording, so a failed flush still shows up in Flushes(), though the
        // real writer never ran.
        if (failFlushes_) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "injected flush failure");
        VuVereZaz::DefaultBundleWritesWriter()(target, writes, token);
    });
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
    tree_.reset();
}

std::shared_ptr<VuZuviRireZorariv> FakeColorModsHost::Session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

bool FakeColorModsHost::EnsureTwCoreSessionReadyForToolWritesAsync() {
    ++ensureCalls_;
    // Session() takes the mutex itself, so it must not be held here.
    return ready_ && Session();
}

std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> FakeColorModsHost::GetOrBuildTwCoreTree() {
    std::lock_guard lock(mutex_);
    // Checked before the injected tree, so even fake nodes need a session. Serving an injected
    // tree does not count as a build.
    if (!session_) VuVereZaz::Throw(VuVereZaz::ErrorKind::InvalidOperation, "TwCore session is not loaded.");
    if (injectedTree_) return injectedTree_;
    if (!tree_) {
        tree_ = VuVereZaz::TwCoreTreeBuilder::Build(session_);
        ++treeBuilds_;
    }
    return tree_;
}

void FakeColorModsHost::InvalidateTwCoreTreeCache() {
    std::lock_guard lock(mutex_);
    // An injected tree is kept; only the one built from the session is dropped.
    tree_.reset();
    ++invalidations_;
    ++version_;
}

std::optional<std::vector<std::uint8_t>> FakeColorModsHost::DownloadStandardColorModsProfileAsync(std::stop_token) {
    return download ? download() : std::nullopt;
}

void FakeColorModsHost::SwapSession() {
    Open();
    // Raised after the new session is in place, so whoever sees the new version also gets the new
    // session. Invalidations() does not count a swap.
    ++version_;
}

std::vector<RecordedFlush> FakeColorModsHost::Flushes() const {
    std::lock_guard lock(mutex_);
    return flushes_;
}

std::vector<std::uint8_t> FakeColorModsHost::ReadFromDisk(const std::string& path) const {
    // Opens a session of its own, so the bytes come from the package and not from anything the
    // host's session holds in memory.
    auto session = VuZuviRireZorariv::OpenAsync(packagePath_, "static://oo2core");
    const VuVereZaz::BundleFile* file = session->Index().TryGetFile(path);
    if (!file) VuVereZaz::Throw(VuVereZaz::ErrorKind::FileNotFound, "no file " + path);
    std::vector<std::uint8_t> bytes = session->ReadBundleFile(*file);
    session->Dispose();
    return bytes;
}

}  // namespace twtest
