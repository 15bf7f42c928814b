// The editor_bench extraction case: the grouped-read set of the game-scale
// fixture (every file of every tenth bundle) extracted through the editor
// window into a temporary folder, as one folder of a filtered view. Prints
// the time, the overlay updates a second, the peak memory growth and the
// longest stall of the UI thread. Goals: under 5 s, at most 5 updates a
// second, under 300 MB growth.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/session/ArchiveSession.h"
#include "core/session/ArchiveTree.h"
#include "editor/EditorTree.h"
#include "editor/ui/EditorWindow.h"
#include "tests/support/GameArchiveFixture.h"
#include "tests/support/editor/FakeEditorDialogs.h"

namespace extraction_case {

// Finds the first status line that begins with field and lets stol skip the blanks and stop at the
// unit: with "VmRSS:", the line "VmRSS:   1234 kB" gives 1234. The colon belongs in field, so that
// a longer name with the same start can't match. Returns 0 when no line matches.
inline long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::size_t n = std::strlen(field);
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n));
    }
    return 0;
}

// A minimal host for the editor window: it hands out one opened session and one finished tree, the
// same objects on every call. The tree version is constant and invalidation does nothing, so the
// host gives no sign of a changed tree during the measurement.
class Host final : public tw::IEditorHost {
public:
    Host(std::shared_ptr<VuVereZaz::VuZuviRireZorariv> session, std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree)
        : session_(std::move(session)), tree_(std::move(tree)) {}
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session() const override { return session_; }
    std::optional<std::string> ArchiveFilePath() const override { return session_->Path(); }
    std::int32_t TwCoreTreeVersion() const override { return 1; }
    void InvalidateTwCoreTreeCache() override {}
    bool EnsureTwCoreSessionReadyForEditorAsync() override { return true; }
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildTwCoreTree() override { return tree_; }

private:
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> session_;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> tree_;
};

// The folder with only the files of every tenth bundle below it; nothing
// when none is left.
inline tw::TreeNodePtr EveryTenthBundle(const tw::TreeNodePtr& node, std::int64_t& files) {
    // A file passes when its bundle index is 0, 10, 20 and so on; any other returns null and so
    // drops out of its parent. The counter is shared by the whole recursion and is never reset
    // here, so the caller sets it to zero first.
    if (const auto* file = dynamic_cast<const VuVereZaz::TwCoreFileNode*>(node.get())) {
        if (file->File().Bundle->Index % 10 != 0) return nullptr;
        ++files;
        return node;
    }
    const auto* folder = tw::AsDirectory(*node);
    if (!folder) return nullptr;
    tw::TreeNodeList kept;
    for (const auto& child : folder->Children()) {
        if (auto narrowed = EveryTenthBundle(child, files)) kept.push_back(std::move(narrowed));
    }
    // Emptiness travels upward: a folder whose files all sit in other bundles vanishes, and so
    // does a parent that held nothing else.
    if (kept.empty()) return nullptr;
    // The folder is wrapped, not changed, so the tree given to the host keeps all its files.
    return std::make_shared<tw::FilteredDirectoryNode>(node, std::move(kept), false);
}

// Measures one archive form from opening to cleanup. The session, the full tree, the narrowed set
// and the settled window all come before clock.start(), so none of them counts towards the
// extraction time.
inline void RunForm(const std::filesystem::path& archivePath, const char* form) {
    auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archivePath.string(), "static://oo2core");
    const auto tree = VuVereZaz::TwCoreTreeBuilder::Build(session);
    auto set = std::make_shared<VuVereZaz::TwCoreDirectoryNode>("fixture", "fixture");
    std::int64_t files = 0;
    for (const auto& child : tree->Children()) {
        if (auto narrowed = EveryTenthBundle(child, files)) set->Add(std::move(narrowed));
    }
    std::int64_t bytes = 0;
    // Sums the sizes straight from the index with the same modulo test as the tree walk; the total
    // only feeds the printed line.
    for (const auto* bundleFile : session->Index().Files()) {
        if (bundleFile->Bundle->Index % 10 == 0) bytes += bundleFile->Size;
    }

    Host host(session, tree);
    auto dialogs = std::make_shared<twtest::FakeEditorDialogs>();
    tw::EditorWindow::Seams seams;
    seams.Dialogs = dialogs;
    tw::EditorWindow window(&host, seams);
    window.show();
    const auto settle = [&] {
        // Runs at least 50 rounds even when no load is reported yet, so that a load which starts a
        // little late is still noticed, then goes on until the tree has loaded.
        for (int i = 0; i < 50 || window.IsTreeLoading(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    settle();

    const auto dest = std::filesystem::temp_directory_path() / ("tw-extract-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dest);
    // Writing 5 here makes the kernel reset the peak resident size (VmHWM) to the current one, so
    // the peak read at the end leaves out the setup and the form run before. The temporary stream
    // closes at the end of the statement, so the reset is done before the starting size is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long startKiB = StatusKiB("VmRSS:");

    // The UI thread's longest gap between two ticks of a 1 ms timer.
    QElapsedTimer clock;
    qint64 lastTick = 0, longestStall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // The timer fires on the UI thread and so can't tick while that thread is busy; the gap shows
    // how long it was held. Ticks at 2 ms and 45 ms give a stall of 43 ms. The first gap counts
    // from clock.start(), as lastTick begins at 0.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    qint64 doneAt = 0;
    // The time is taken when the closing message appears, so the winding down after it isn't
    // counted. doneAt also serves as the flag of the wait loop, where 0 means not finished, so the
    // message must keep its "Extracted " start for the loop to end.
    dialogs->whileShown = [&](const twtest::ShownMessage& shown) {
        if (shown.text.startsWith("Extracted ")) doneAt = clock.nsecsElapsed();
    };
    clock.start();
    ticker.start();
    // The loop below waits for both the message and the end of the action, so the folder and the
    // window are not torn down while the action still runs.
    window.ExtractContentAsync(set, dest);
    while (doneAt == 0 || window.IsFileActionRunning()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    ticker.stop();
    const long peakKiB = StatusKiB("VmHWM:");
    const double seconds = double(doneAt) / 1e9;
    std::printf("extraction of %lld files (%.0f MB, every tenth bundle, %s form) into %s: %.2f s (goal < 5 s)\n",
                static_cast<long long>(files), double(bytes) / 1e6, form, dest.string().c_str(), seconds);
    std::printf("  %s\n", dialogs->LastText().toStdString().c_str());
    // The lower bound on the seconds keeps the division away from zero. Twelve updates in 3 s
    // print as 4.0 a second.
    std::printf("  overlay updates %d, %.1f a second (goal <= 5)\n", window.ExtractionOverlayUpdates(),
                double(window.ExtractionOverlayUpdates()) / std::max(seconds, 1e-9));
    std::printf("  peak memory growth %.0f MB (goal < 300 MB), longest UI-thread stall %.1f ms\n",
                double(peakKiB - startKiB) / 1024, double(longestStall) / 1e6);
    // The error_code overload keeps a failed cleanup from throwing after the figures are printed.
    std::error_code ignored;
    std::filesystem::remove_all(dest, ignored);
    session->Dispose();
}

inline void Run() {
    const char* cacheOverride = std::getenv("TW_BENCH_CACHE");
    // The environment variable wins over the folder fixed at build time.
    const std::filesystem::path cache = cacheOverride ? cacheOverride : TW_BENCH_CACHE_DIR;
    const auto codec = VuVereZaz::OodleCodec::CreateStatic();
    const auto archive = twtest::EnsureCachedGameArchive(cache, {}, *codec);
    // The window reads and writes its small files in the data folder: a throwaway one.
    const auto data = std::filesystem::temp_directory_path() / ("tw-extract-bench-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    // Must precede the first RunForm, which builds a window. The process id in the folder name
    // keeps parallel runs apart.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(data.string()));
    RunForm(archive.indexPath, "loose");
    RunForm(archive.packagePath, "package");
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
}

}  // namespace extraction_case
