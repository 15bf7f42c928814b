// The archive editor on the paths of the game-scale fixture (1,000,000
// files): uncached searches of each mode and the extension filter, a cache
// hit, and showing a result in the tree (model reset, expansion of the
// wrapper folders, first paint; offscreen). Goals: each walk under 100 ms
// (median), a cache hit under 5 ms, showing up to 10,000 folders under 100 ms.
#include <QApplication>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

#include "bench/EditorExtractionCase.h"
#include "editor/ArchiveTreeNarrowing.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "tests/support/SyntheticGameFiles.h"

using namespace VuVereZaz;

namespace {

class BenchFile final : public ITwCoreFileNode {
public:
    BenchFile(std::string path, std::size_t nameAt) : path_(std::move(path)), nameAt_(nameAt) {}
    std::string_view Name() const override { return std::string_view(path_).substr(nameAt_); }
    std::string_view Path() const override { return path_; }
    std::int64_t Size() const override { return 0; }
    std::vector<std::uint8_t> Read() const override { return {}; }
    void Write(std::span<const std::uint8_t>, bool) override {}
    void Write(std::int32_t, const TwCoreFileFiller&, bool) override {}

private:
    std::string path_;
    std::size_t nameAt_;
};

std::shared_ptr<TwCoreDirectoryNode> BuildTree(const std::vector<twtest::SyntheticFile>& files) {
    auto root = std::make_shared<TwCoreDirectoryNode>("", "");
    std::unordered_map<std::string, TwCoreDirectoryNode*> folders{{"", root.get()}};
    for (const auto& file : files) {
        TwCoreDirectoryNode* parent = root.get();
        std::size_t at = 0;
        for (std::size_t slash; (slash = file.path.find('/', at)) != std::string::npos; at = slash + 1) {
            const std::string folderPath = file.path.substr(0, slash);
            auto& folder = folders[folderPath];
            if (!folder) {
                auto node = std::make_shared<TwCoreDirectoryNode>(file.path.substr(at, slash - at), folderPath);
                folder = node.get();
                parent->Add(node);
            }
            parent = folder;
        }
        parent->Add(std::make_shared<BenchFile>(file.path, at));
    }
    root->SortChildrenRecursive();
    return root;
}

double Ms(std::chrono::steady_clock::duration d) {
    return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000.0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::size_t Folders(const tw::TreeNodeList& nodes) {
    std::size_t count = 0;
    for (const auto& node : nodes) {
        if (const auto* folder = dynamic_cast<const tw::FilteredDirectoryNode*>(node.get())) {
            ++count;
            if (!folder->IsDirectMatch()) count += Folders(tw::TreeNodeList(folder->Children().begin(), folder->Children().end()));
        }
    }
    return count;
}

void Expand(QTreeView& view, tw::ArchiveTreeModel& model, const QModelIndex& index) {
    if (dynamic_cast<const tw::FilteredDirectoryNode*>(model.NodeAt(index)) == nullptr) return;
    view.expand(index);
    for (int row = 0; row < model.rowCount(index); ++row) Expand(view, model, model.index(row, 0, index));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // "--extraction" runs the extraction case alone.
    const bool extractionOnly = argc > 1 && std::string_view(argv[1]) == "--extraction";
    if (extractionOnly) {
        extraction_case::Run();
        return 0;
    }
    const auto files = twtest::GenerateGameFiles({});
    const auto buildStart = std::chrono::steady_clock::now();
    auto root = BuildTree(files);
    std::printf("tree of %zu files built in %.0f ms\n", files.size(), Ms(std::chrono::steady_clock::now() - buildStart));
    const tw::TreeNodeList roots(root->Children().begin(), root->Children().end());
    const std::string rare(files[files.size() / 3].path.substr(files[files.size() / 3].path.rfind('/') + 1));

    const struct {
        const char* label;
        std::string text;
        bool filter;
    } cases[] = {
        {"simple rare", rare, false},
        {"simple common", "a", false},
        {"wildcard", "*_1?.dds", false},
        {"regex", "//^[a-z]+_[0-9]{2}\\.ot$//", false},
        {"filter .ot", ".ot", true},
    };
    std::shared_ptr<const tw::TreeNodeList> largest;
    std::string largestLabel;
    for (const auto& c : cases) {
        std::vector<double> times;
        tw::ArchiveTreeNarrowing::Results results;
        for (int run = 0; run < 5; ++run) {
            tw::ArchiveTreeNarrowing narrowing;
            narrowing.SetRoots(roots);
            const auto start = std::chrono::steady_clock::now();
            results = c.filter ? narrowing.ApplyFilter(c.text) : narrowing.Search(c.text);
            times.push_back(Ms(std::chrono::steady_clock::now() - start));
            if (run == 4) {
                const auto hitStart = std::chrono::steady_clock::now();
                const auto hit = c.filter ? narrowing.ApplyFilter(c.text) : narrowing.Search(c.text);
                std::printf("  cache hit %.3f ms\n", Ms(std::chrono::steady_clock::now() - hitStart));
            }
        }
        const std::size_t folders = Folders(*results);
        std::printf("%-14s %-28s median %7.1f ms (goal < 100), %zu top nodes, %zu wrapper folders\n", c.label,
                    c.text.c_str(), Median(times), results->size(), folders);
        if (folders <= 10000 && (!largest || folders > Folders(*largest))) {
            largest = results;
            largestLabel = c.label;
        }
    }

    if (largest) {
        QTreeView view;
        view.setHeaderHidden(true);
        view.setUniformRowHeights(true);
        view.resize(400, 780);
        tw::ArchiveTreeModel model;
        view.setModel(&model);
        view.show();
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        model.SetRoots(largest);
        for (int row = 0; row < model.rowCount(); ++row) Expand(view, model, model.index(row, 0));
        const QImage painted = view.grab().toImage();
        std::printf("show %s (%zu wrapper folders): reset, expand and first paint %.1f ms (goal < 100)\n",
                    largestLabel.c_str(), Folders(*largest), Ms(std::chrono::steady_clock::now() - start));
    }
    extraction_case::Run();
    return 0;
}
