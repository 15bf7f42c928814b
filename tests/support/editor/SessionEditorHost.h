// A session provider for the editor's file tests: a real archive session over
// a small package or standalone index written from a BundleIndexBuilder into
// a temporary folder, its tree, a version, a session swap, an injected tree of
// fake nodes, and flushes that can be made to fail. Header only.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/TwError.h"
#include "core/bundles/OodleCodec.h"
#include "core/session/ArchiveSession.h"
#include "core/session/ArchiveTree.h"
#include "editor/IEditorHost.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"

namespace twtest {

enum class EditorArchiveForm { Package, Bundles2 };

// Holds one current session, with a tree built on demand from it. mutex_ guards the session, both
// trees and the closed switch; the counters and the flush switch are atomic because the flush
// writer uses them without the lock.
class SessionEditorHost final : public tw::IEditorHost {
public:
    // The archive has to be on disk before Open, which reads it back by path. WritePackage and
    // WriteLoose both return the path to open.
    SessionEditorHost(const BundleIndexBuilder& builder, EditorArchiveForm form = EditorArchiveForm::Package)
        : codec_(VuVereZaz::OodleCodec::CreateStatic()) {
        archivePath_ = form == EditorArchiveForm::Package ? WritePackage(builder, folder_.Path(), *codec_)
                                                          : builder.WriteLoose(folder_.Path(), *codec_);
        Open();
    }
    ~SessionEditorHost() override {
        std::lock_guard lock(mutex_);
        // Disposed explicitly, since pointers handed out by Session() may outlive the host and
        // would keep the session open.
        if (session_) session_->Dispose();
    }

    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session() const override {
        std::lock_guard lock(mutex_);
        // Closing hides the session without dropping it, so SetClosed(false) brings back the same
        // one.
        return closed_ ? nullptr : session_;
    }
    std::optional<std::string> ArchiveFilePath() const override { return archivePath_.string(); }
    std::int32_t TwCoreTreeVersion() const override { return version_; }
    void InvalidateTwCoreTreeCache() override {
        std::lock_guard lock(mutex_);
        // An injected tree stays in place, so only a tree built from the session is rebuilt.
        tree_.reset();
        ++version_;
        ++invalidations_;
    }
    bool EnsureTwCoreSessionReadyForEditorAsync() override { return Session() != nullptr; }
    // The lock is held during the build, so simultaneous callers share one tree, and Session()
    // waits meanwhile.
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildTwCoreTree() override {
        std::lock_guard lock(mutex_);
        // Comes before the injected tree, so a closed host fails even when fake nodes are set.
        if (!session_ || closed_) VuVereZaz::Throw(VuVereZaz::ErrorKind::InvalidOperation, "TwCore session is not loaded.");
        if (injectedTree_) return injectedTree_;
        if (!tree_) tree_ = VuVereZaz::TwCoreTreeBuilder::Build(session_);
        return tree_;
    }

    // Test controls.
    // Opens the archive again as a new session; the tree cache is dropped.
    void SwapSession() {
        // The session is replaced before the version rises, so a reader that sees the new version
        // also finds the new session. Invalidations() does not count a swap.
        Open();
        ++version_;
    }
    // Session() gives nothing while closed.
    void SetClosed(bool closed) {
        std::lock_guard lock(mutex_);
        closed_ = closed;
    }
    // Takes precedence over the session's own tree; null goes back to that one. The version does
    // not change.
    void UseTree(std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree) {
        std::lock_guard lock(mutex_);
        injectedTree_ = std::move(tree);
    }
    void FailFlushes(bool fail) { failFlushes_ = fail; }
    int Flushes() const { return flushes_; }
    int Invalidations() const { return invalidations_; }
    const std::filesystem::path& ArchivePath() const { return archivePath_; }
    const std::filesystem::path& Folder() const { return folder_.Path(); }
    // The file's bytes as the archive on disk holds them now.
    std::vector<std::uint8_t> ReadFromDisk(const std::string& path) const {
        // A second session reads the archive afresh, so changes still pending in the host's own
        // session do not show up in the result.
        auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archivePath_.string(), "static://oo2core");
        const VuVereZaz::BundleFile* file = session->Index().TryGetFile(path);
        if (!file) VuVereZaz::Throw(VuVereZaz::ErrorKind::FileNotFound, "no file " + path);
        std::vector<std::uint8_t> bytes = session->ReadBundleFile(*file);
        session->Dispose();
        return bytes;
    }

private:
    void Open() {
        auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archivePath_.string(), "static://oo2core");
        // Set before the session is published, so no caller can flush past the counter. The writer
        // captures this, so sessions must not flush once the host is gone.
        session->SetBundleWritesWriterForTesting([this](const VuVereZaz::BundleWriteTarget& target,
                                                        std::span<const VuVereZaz::PendingBundleWrite> writes,
                                                        std::stop_token token) {
            // Counted before the failure check, so an injected failure counts as a flush too.
            ++flushes_;
            if (failFlushes_) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "injected flush failure");
            VuVereZaz::DefaultBundleWritesWriter()(target, writes, token);
        });
        // Session and tree change under one lock; otherwise a caller could get the old session's
        // tree together with the new session.
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
        tree_.reset();
    }

    // Declared first, so it is destroyed last, after the members that refer to the archive inside
    // it.
    TempDir folder_;
    std::shared_ptr<VuVereZaz::OodleCodec> codec_;
    std::filesystem::path archivePath_;
    // Mutable because the const Session() locks it as well.
    mutable std::mutex mutex_;
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> session_;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree_;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> injectedTree_;
    bool closed_ = false;
    std::atomic<std::int32_t> version_{1};
    std::atomic<bool> failFlushes_{false};
    std::atomic<int> flushes_{0};
    std::atomic<int> invalidations_{0};
};

}  // namespace twtest
