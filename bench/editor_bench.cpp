// The archive editor on the paths of the game-scale fixture (1,000,000
// files): uncached searches of each mode and the extension filter, a cache
// hit, and showing a result in the tree (model reset, expansion of the
// wrapper folders, first paint; offscreen). Goals: each walk under 100 ms
// (median), a cache hit under 5 ms, showing up to 10,000 folders under 100 ms.
// Then the text editor on synthetic UTF-16 text of 1, 10 and 50 MB and a 1 MB
// single line: decode, setPlainText, colouring and first paint timed apart,
// a key typed at the end, "//" toggled over 10,000 lines. Goals: 10 MB
// coloured and painted under 1 s, a key under 16 ms, the toggle under 250 ms.
// --tree_only and --text_only run one half (without the extraction case);
// --one_line the single line alone.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

#include "bench/EditorExtractionCase.h"
#include "editor/ArchiveTreeNarrowing.h"
#include "editor/TreeNameTable.h"
#include "common/gametext/GameTextEncoding.h"
#include "editor/EditorTextCommands.h"
#include "editor/SyntaxColorizer.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/TwCoreSyntaxColorizer.h"
#include "tests/support/SyntheticGameFiles.h"

using namespace VuVereZaz;

namespace {

// Odd, so that Median finds a true middle: index 9 / 2 = 4 of the sorted times, with four runs on
// either side.
constexpr int kRuns = 9;

// A file node without content, enough for walks over names and paths. Name() is a view into path_,
// so it is good only as long as the node lives.
class BenchFile final : public ITwCoreFileNode {
public:
    // nameAt is where the name starts and may be at most path.size(), as substr throws beyond
    // that: "art/a.dds" with 4 gives "a.dds".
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

// Makes a folder on first sight and finds it again through a map from its full path. The map holds
// raw pointers: the nodes are kept alive by the parents they are added to, up to the returned
// root.
std::shared_ptr<TwCoreDirectoryNode> BuildTree(const std::vector<twtest::SyntheticFile>& files) {
    auto root = std::make_shared<TwCoreDirectoryNode>("", "");
    std::unordered_map<std::string, TwCoreDirectoryNode*> folders{{"", root.get()}};
    for (const auto& file : files) {
        TwCoreDirectoryNode* parent = root.get();
        std::size_t at = 0;
        // For "a/b/c.ot" the slashes at 1 and 3 give the folders "a" and "a/b", and at ends as 4,
        // the start of the file name. A path without a slash goes straight under the root.
        for (std::size_t slash; (slash = file.path.find('/', at)) != std::string::npos; at = slash + 1) {
            const std::string folderPath = file.path.substr(0, slash);
            // A new path gets a null entry here, filled through the reference below. A leading
            // slash gives the empty folder path, which is the root's own entry, so no extra folder
            // is made.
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

// Sorts its own copy, so the caller's times keep their order. The list must not be empty; an even
// count gives the upper of the two middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A direct match counts as one folder and is not entered; a wrapper that holds two direct-match
// folders gives 3.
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

// Opens a wrapper before asking for its rows, then goes down into them. A node that is not a
// wrapper ends the recursion and stays closed.
void Expand(QTreeView& view, tw::ArchiveTreeModel& model, const QModelIndex& index) {
    if (dynamic_cast<const tw::FilteredDirectoryNode*>(model.NodeAt(index)) == nullptr) return;
    view.expand(index);
    for (int row = 0; row < model.rowCount(index); ++row) Expand(view, model, model.index(row, 0, index));
}

}  // namespace

void RunTreeCases() {
    auto files = twtest::GenerateGameFiles({});
    // --distinct_names: every file name made unique (the fixture repeats ~26,000 names),
    // the worst case for the name table, which tests each distinct name once.
    if (QCoreApplication::arguments().contains(QStringLiteral("--distinct_names"))) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto& path = files[i].path;
            // The number goes before the extension, so the extension filter still matches:
            // "a/b.dds" at 7 becomes "a/b_7.dds". A dot in a folder name is no extension: "a.b/c"
            // becomes "a.b/c_7".
            const auto dot = path.rfind('.');
            path.insert(dot == std::string::npos || dot < path.rfind('/') ? path.size() : dot, "_" + std::to_string(i));
        }
        std::printf("every file name made distinct\n");
    }
    const auto buildStart = std::chrono::steady_clock::now();
    auto root = BuildTree(files);
    std::printf("tree of %zu files built in %.0f ms\n", files.size(), Ms(std::chrono::steady_clock::now() - buildStart));
    const tw::TreeNodeList roots(root->Children().begin(), root->Children().end());
    // Built once per tree on the loading worker, so it is timed apart from the walks.
    std::vector<double> tableTimes;
    std::shared_ptr<const tw::TreeNameTable> table;
    for (int run = 0; run < 3; ++run) {
        const auto tableStart = std::chrono::steady_clock::now();
        table = tw::TreeNameTable::Build(roots);
        tableTimes.push_back(Ms(std::chrono::steady_clock::now() - tableStart));
    }
    std::printf("name table of %zu nodes, %zu names kept, built in %.0f ms (median of 3)\n", table->NodeCount(),
                table->DistinctNames(), Median(tableTimes));
    // Taken after the optional renaming, so the name is one the tree holds. Without a slash rfind
    // gives npos, and npos + 1 wraps to 0, the whole path.
    const std::string rare(files[files.size() / 3].path.substr(files[files.size() / 3].path.rfind('/') + 1));

    // Search gets no mode argument, so the text alone tells simple, wildcard and regex apart.
    // filter sends the text to ApplyFilter instead.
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
        for (int run = 0; run < kRuns; ++run) {
            // A new object for each run, so that no earlier run's cached result can answer.
            // SetRoots stays outside the timed part.
            tw::ArchiveTreeNarrowing narrowing;
            narrowing.SetRoots(roots, table);
            const auto start = std::chrono::steady_clock::now();
            results = c.filter ? narrowing.ApplyFilter(c.text) : narrowing.Search(c.text);
            times.push_back(Ms(std::chrono::steady_clock::now() - start));
            // The same text asked again of the object that has just walked for it. This has to
            // happen inside the loop, because the object ends with the run.
            if (run == kRuns - 1) {
                const auto hitStart = std::chrono::steady_clock::now();
                const auto hit = c.filter ? narrowing.ApplyFilter(c.text) : narrowing.Search(c.text);
                std::printf("  cache hit %.3f ms\n", Ms(std::chrono::steady_clock::now() - hitStart));
            }
        }
        const std::size_t folders = Folders(*results);
        std::printf("%-14s %-28s median %7.1f ms (goal < 100), %zu top nodes, %zu wrapper folders\n", c.label,
                    c.text.c_str(), Median(times), results->size(), folders);
        // With 12, 40,000 and 900 folders the case with 900 is kept, as 40,000 is beyond the
        // display goal. On a tie the earlier case stays; if none fits, nothing is shown or timed.
        if (folders <= 10000 && (!largest || folders > Folders(*largest))) {
            largest = results;
            largestLabel = c.label;
        }
    }

    if (largest) {
        QTreeView view;
        view.setHeaderHidden(true);
        // Lets the view take one row's height for all rows instead of measuring them one by one.
        view.setUniformRowHeights(true);
        view.resize(400, 780);
        tw::ArchiveTreeModel model;
        view.setModel(&model);
        view.show();
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        model.SetRoots(largest);
        for (int row = 0; row < model.rowCount(); ++row) Expand(view, model, model.index(row, 0));
        // grab() paints at once into a pixmap, so the paint falls inside the measured time without
        // waiting for a paint event.
        const QImage painted = view.grab().toImage();
        std::printf("show %s (%zu wrapper folders): reset, expand and first paint %.1f ms (goal < 100)\n",
                    largestLabel.c_str(), Folders(*largest), Ms(std::chrono::steady_clock::now() - start));
    }
}

namespace {

// Stat-description blocks and JSON lines, as the game's text files hold them.
QString SyntheticText(std::size_t bytes) {
    QString text;
    // bytes counts UTF-16 bytes, two for each QChar, hence the half here and the doubling in the
    // loop. The last record may run past the goal, which the 256 leaves room for.
    text.reserve(qsizetype(bytes / 2 + 256));
    for (int i = 0; std::size_t(text.size()) * 2 < bytes; ++i) {
        if (i % 3 != 2) {
            // arg() replaces a % only where a number follows it, so the bare % signs of the text
            // stay.
            text += QStringLiteral("description\n\t1 base_fire_damage_resistance_%1_%\n\t2\n"
                                   "\t\t1|# \"{0}% to Fire Resistance\" // rounded\n"
                                   "\t\t#|-1 \"{0}% reduced Fire Resistance\" negate 1\n"
                                   "\tlang \"Russian\"\n\t1\n\t\t# \"{0}% к сопротивлению огню\"\n\n")
                        .arg(i);
        } else {
            text += QStringLiteral("{\"Id\": \"Metadata/Items/Rings/Ring%1\", \"Name\": \"Ruby Ring\", \"Level\": %2, "
                                   "\"Tags\": [\"ring\", \"default\"], \"Implicit\": GetStat(\"fire_res\", 0x1F)},\n")
                        .arg(i)
                        .arg(i % 100);
        }
    }
    return text;
}

// One line of the given size: JSON records without line breaks.
QString SingleLine(std::size_t bytes) {
    QString text = SyntheticText(bytes);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// What the editor did before: every block coloured as the document changes.
class WholeDocumentColorizer final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Qt calls this for a block whose text has changed. setFormat takes a length, so a range with
    // Start 3 and End 10 colours 7 characters.
    void highlightBlock(const QString& text) override {
        QTextCharFormat format;
        format.setForeground(QColor(200, 120, 40));
        for (const auto& range : tw::ColorizeLine(text)) setFormat(range.Start, range.End - range.Start, format);
    }
};

template <typename F>
double Time(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return Ms(std::chrono::steady_clock::now() - start);
}

void RunTextCase(const char* label, const QString& source, bool wholeDocumentToo) {
    const auto bytes = tw::EncodeText(source, tw::GameTextEncoding::Utf16LeWithMark);
    QString decoded;
    const double decode = Time([&] { decoded = tw::DecodeText(bytes); });

    tw::EditorTextView view;
    view.resize(900, 700);
    auto* colorizer = new tw::TwCoreSyntaxColorizer(&view);
    view.show();
    QApplication::processEvents();
    // The three steps build on one another: the colouring needs the text, and the paint shows the
    // colours. No events are processed in between, so the colouring is called directly.
    const double set = Time([&] { view.setPlainText(decoded); });
    const double colour = Time([&] { colorizer->ColourVisibleBlocks(); });
    const double paint = Time([&] { (void)view.viewport()->grab(); });

    // A key at the very end, then the paint that shows it.
    view.moveCursor(QTextCursor::End);
    // Scrolling to the end and painting that page happen once untimed, or the first key would
    // carry their cost.
    view.ensureCursorVisible();
    (void)view.viewport()->grab();
    std::vector<double> keys;
    for (int i = 0; i < 9; ++i) {
        keys.push_back(Time([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            // sendEvent delivers before it returns, so the key is handled inside the measured time
            // and the event may live on the stack.
            QApplication::sendEvent(&view, &press);
            (void)view.viewport()->grab();
        }));
    }

    // "//" toggled over 10,000 lines from the top, then painted.
    double toggle = 0;
    // Shorter texts, the single line among them, skip the toggle and print 0.0 for it.
    if (view.document()->blockCount() >= 10000) {
        // The changed lines have to be on screen, or the paint after the toggle would show the
        // untouched end of the text.
        view.moveCursor(QTextCursor::Start);
        toggle = Time([&] {
            tw::ToggleLinesComment(*view.document(), {1, 10000}, true);
            (void)view.viewport()->grab();
        });
    }
    // Sizes are asked for in powers of two but printed in millions of bytes: 10 << 20 is
    // 10,485,760 bytes, shown as 10.5 MB.
    std::printf("%-14s %5.1f MB, %7d lines: decode %6.1f ms, setPlainText %7.1f ms, colouring %5.1f ms, first paint "
                "%5.1f ms (goal for 10 MB: all < 1000); key %5.1f ms (goal < 16); toggle 10,000 lines %6.1f ms "
                "(goal < 250)\n",
                label, double(bytes.size()) / 1e6, view.document()->blockCount(), decode, set, colour, paint,
                Median(keys), toggle);

    // Both editors get the same decoded text, so the difference of their times is the cost of
    // colouring all blocks at once.
    if (wholeDocumentToo) {
        QPlainTextEdit plain;
        plain.resize(900, 700);
        plain.show();
        QApplication::processEvents();
        const double plainSet = Time([&] { plain.setPlainText(decoded); });
        QPlainTextEdit coloured;
        coloured.resize(900, 700);
        // Attached before the text arrives, so that setPlainText itself sets off the colouring.
        // The document is its parent and deletes it.
        new WholeDocumentColorizer(coloured.document());
        coloured.show();
        QApplication::processEvents();
        const double colouredSet = Time([&] { coloured.setPlainText(decoded); });
        std::printf("%-14s   setPlainText without colouring %7.1f ms, with the whole document coloured %7.1f ms\n", "",
                    plainSet, colouredSet);
    }
}

void RunTextCases() {
    {
        // The same kind of text painted once first: the process's one-time
        // font loading and glyph rasterizing is not the first case's paint.
        tw::EditorTextView warm;
        warm.resize(900, 700);
        new tw::TwCoreSyntaxColorizer(&warm);
        warm.show();
        // 65,536 bytes are about 32,768 characters: quick to load, yet with both kinds of record
        // and the Cyrillic line in it.
        warm.setPlainText(SyntheticText(64u << 10));
        (void)warm.viewport()->grab();
    }
    // "--one_line" runs the single-line case alone.
    if (QCoreApplication::arguments().contains(QStringLiteral("--one_line"))) {
        RunTextCase("1 MB one line", SingleLine(1u << 20), false);
        return;
    }
    RunTextCase("1 MB", SyntheticText(1u << 20), true);
    RunTextCase("10 MB", SyntheticText(10u << 20), true);
    RunTextCase("50 MB", SyntheticText(50u << 20), false);
    RunTextCase("1 MB one line", SingleLine(1u << 20), false);
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is made, as its constructor picks the platform plugin. It
    // replaces a value from the user's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // "--extraction" runs the extraction case alone.
    if (arguments.contains(QStringLiteral("--extraction"))) {
        extraction_case::Run();
        return 0;
    }
    // Each half is held back by the other's flag, so both flags together run nothing. --one_line
    // is not tested here: it narrows the text half, and the tree half still runs unless
    // --text_only is given too.
    if (!arguments.contains(QStringLiteral("--text_only"))) RunTreeCases();
    if (!arguments.contains(QStringLiteral("--tree_only"))) RunTextCases();
    if (!arguments.contains(QStringLiteral("--text_only")) && !arguments.contains(QStringLiteral("--tree_only"))) {
        extraction_case::Run();
    }
    return 0;
}
