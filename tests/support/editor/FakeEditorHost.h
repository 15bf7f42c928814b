// A session provider for the editor's tests: a tree of fake nodes, a ready
// switch, the tree version, an injectable failure, a gate that holds the
// tree build until the test opens it, and counters.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/base/ThrowHelper.h"
#include "editor/IEditorHost.h"

namespace twtest {

// mutex_ guards the tree and the gate, while the switches and counters are atomic, so a test can
// steer and read them while a build waits on another thread.
class FakeEditorHost final : public tw::IEditorHost {
public:
    explicit FakeEditorHost(std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree = nullptr) : tree_(std::move(tree)) {}
    // Frees a message that no build has taken.
    ~FakeEditorHost() override { delete failure_.exchange(nullptr); }

    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session() const override { return nullptr; }
    std::optional<std::string> ArchiveFilePath() const override { return archivePath; }
    std::int32_t TwCoreTreeVersion() const override { return version_; }
    // Raises the version but keeps the tree, so the next build hands out the same nodes until
    // SetTree replaces them.
    void InvalidateTwCoreTreeCache() override {
        ++invalidations_;
        ++version_;
    }
    bool EnsureTwCoreSessionReadyForEditorAsync() override {
        ++ensureCalls_;
        return ready_;
    }
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildTwCoreTree() override {
        // Counted before the gate, so a test can see that a build has arrived while it is still
        // held.
        ++treeCalls_;
        {
            std::unique_lock lock(mutex_);
            opened_.wait(lock, [this] { return !held_; });
        }
        // The exchange hands the message to a single caller, so later builds succeed again. It
        // comes after the gate, so a failure set while a build is held still hits that build.
        if (std::string* failure = failure_.exchange(nullptr)) {
            // Copied so the heap string can be freed before the throw leaves the function.
            std::string message = *failure;
            delete failure;
            VuVereZaz::ThrowHelper::ThrowInvalidData(message);
        }
        std::lock_guard lock(mutex_);
        if (!tree_) VuVereZaz::ThrowHelper::ThrowInvalidOperation("TwCore session is not loaded.");
        return tree_;
    }

    // Test controls.
    void SetReady(bool ready) { ready_ = ready; }
    void SetTree(std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree) {
        std::lock_guard lock(mutex_);
        tree_ = std::move(tree);
    }
    // The next tree build fails with this message (InvalidData).
    void FailNextBuild(const std::string& message) { failure_ = new std::string(message); }
    // Opening lets every waiting build go on. Closing wakes them too, but they find held_ set and
    // wait again.
    void HoldBuilds(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        opened_.notify_all();
    }
    int EnsureCalls() const { return ensureCalls_; }
    int TreeCalls() const { return treeCalls_; }
    int Invalidations() const { return invalidations_; }
    std::optional<std::string> archivePath;

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = false;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree_;
    // Owned here: whoever exchanges the pointer out must delete it.
    std::atomic<std::string*> failure_{nullptr};
    std::atomic<std::int32_t> version_{1};
    std::atomic<bool> ready_{true};
    std::atomic<int> ensureCalls_{0};
    std::atomic<int> treeCalls_{0};
    std::atomic<int> invalidations_{0};
};

}  // namespace twtest
