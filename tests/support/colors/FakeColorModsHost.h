// A main window for the colour-mod controller tests: a real session over a
// small package written from a BundleIndexBuilder, with a ready switch, the
// tree cache and its version, a session swap, and counters. Every flush goes
// through the session's writer seam, which records it (and can fail it)
// before the real writer runs, so reads after a flush see the new bytes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "colors/IColorModsHost.h"
#include "core/bundles/OodleCodec.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"

namespace twtest {

struct RecordedFlush {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> writes;  // path, content
};

class FakeColorModsHost : public tw::IColorModsHost {
public:
    explicit FakeColorModsHost(const BundleIndexBuilder& builder);
    ~FakeColorModsHost() override;

    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session() const override;
    bool EnsureTwCoreSessionReadyForToolWritesAsync() override;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildTwCoreTree() override;
    std::int32_t TwCoreTreeVersion() const override { return version_; }
    void InvalidateTwCoreTreeCache() override;
    std::optional<std::vector<std::uint8_t>> DownloadStandardColorModsProfileAsync(std::stop_token token) override;

    // Test controls.
    void SetReady(bool ready) { ready_ = ready; }
    // Opens the package again as a new session; the tree cache is dropped.
    void SwapSession();
    // Serves this tree instead of the session's (fake nodes).
    void UseTree(std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree) { injectedTree_ = std::move(tree); }
    void FailFlushes(bool fail) { failFlushes_ = fail; }
    std::function<std::optional<std::vector<std::uint8_t>>()> download;

    int EnsureCalls() const { return ensureCalls_; }
    int TreeBuilds() const { return treeBuilds_; }
    int Invalidations() const { return invalidations_; }
    std::vector<RecordedFlush> Flushes() const;
    // The file's bytes as the package on disk holds them now.
    std::vector<std::uint8_t> ReadFromDisk(const std::string& path) const;

private:
    void Open();

    TempDir folder_;
    std::shared_ptr<VuVereZaz::OodleCodec> codec_;
    std::string packagePath_;
    mutable std::mutex mutex_;
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> session_;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree_;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> injectedTree_;
    std::vector<RecordedFlush> flushes_;
    std::atomic<std::int32_t> version_{0};
    std::atomic<bool> ready_{true};
    std::atomic<bool> failFlushes_{false};
    std::atomic<int> ensureCalls_{0};
    std::atomic<int> treeBuilds_{0};
    std::atomic<int> invalidations_{0};
};

}  // namespace twtest
