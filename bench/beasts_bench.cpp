// The beasts generator's two entry points: the marker safety step over an
// index of a million files (it walks every path), and a beasts apply with
// all thirty catalogue beasts enabled and every one of their scripts present.
#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastsEditor.h"
#include "beasts/BeastsLocalGenerator.h"
#include "beasts/ui/BeastsConfigWindow.h"
#include "core/bundles/OodleCodec.h"
#include "core/index/BundleIndex.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/SyntheticGameFiles.h"
#include "tests/support/beasts/BeastsFixture.h"

namespace {

using VuVereZaz::BundleIndex;
using VuVereZaz::OodleCodec;

// One codec, created on first use and shared by both indexes below.
const std::shared_ptr<OodleCodec>& Codec() {
    static const auto codec = OodleCodec::CreateStatic();
    return codec;
}

// The synthetic game's million paths plus a few earlier marker objects; only
// the index is built, as the safety step reads no file.
BundleIndex& MillionFileIndex() {
    // Built on the first call and kept until the process ends. The benchmark calls this before its
    // loop, so the building is not part of the measured time.
    static const std::unique_ptr<BundleIndex> index = [] {
        twtest::BundleIndexBuilder builder;
        for (const twtest::SyntheticFile& file : twtest::GenerateGameFiles({}))
            builder.Add("Folders/game", file.path, {});
        for (const char* marker : {"metadata/miscellaneousobjects/tw_beast_marker_red.ot",
                                   "metadata/miscellaneousobjects/tw_beast_marker_war_hound.ot",
                                   "metadata/miscellaneousobjects/twbeastsoldminimapmarker.ot"})
            builder.Add("Folders/game", marker, {});
        auto loaded = BundleIndex::Load(builder.IndexFile(*Codec()), Codec(), builder.MemoryResolver(*Codec()));
        std::printf("index: %zu files\n", loaded->FilesByHash().Size());
        return loaded;
    }();
    return *index;
}

void BM_SafetyStepOverAMillionFiles(benchmark::State& state) {
    BundleIndex& index = MillionFileIndex();
    const tw::BeastSettings settings = tw::BeastSettingsStore::Default();
    for (auto _ : state) {
        // Each round starts with an empty map; a reused one would still hold the replacements of
        // the round before. Creating the map is part of the measured time.
        tw::ReplacementMap map;
        benchmark::DoNotOptimize(tw::BeastsLocalGenerator::AddSafetyMarkerReplacements(index, settings, map));
    }
}

// Every script of every catalogue beast, the flask sources, in one bundle.
BundleIndex& AllBeastsIndex() {
    static const std::unique_ptr<BundleIndex> index = [] {
        twtest::BundleIndexBuilder builder = twtest::beasts::Builder();
        for (const tw::BeastDefinition& d : tw::BeastsLocalGenerator::DefaultDefinitions())
            for (const QString& path : d.TargetPaths) {
                const std::string p = path.toStdString();
                // The fixture's two named scripts are skipped; the other paths all get the same
                // small body, with an empty Positioned block and a one-line Life block.
                if (p == twtest::beasts::kSerpentScript || p == twtest::beasts::kHoundScript) continue;
                builder.Add("Folders/all", p, twtest::Bytes("version 2\n\nPositioned\n{\n}\n\nLife\n{\n\tmax_life = 1\n}\n"));
            }
        return BundleIndex::Load(builder.IndexFile(*Codec()), Codec(), builder.MemoryResolver(*Codec()));
    }();
    return *index;
}

// Takes the default settings and replaces the enabled list with the ids of all default
// definitions. The index and the list are prepared before the loop, so only the generation and its
// map are timed.
void BM_GenerateAllThirtyBeasts(benchmark::State& state) {
    BundleIndex& index = AllBeastsIndex();
    tw::BeastSettings settings = tw::BeastSettingsStore::Default();
    std::vector<QString> all;
    for (const tw::BeastDefinition& d : tw::BeastsLocalGenerator::DefaultDefinitions()) all.push_back(d.Id);
    settings.EnabledBeasts = all;
    // Lives outside the loop because the "entries" counter reports the value of the last round.
    std::int32_t count = 0;
    for (auto _ : state) {
        tw::ReplacementMap map;
        count = tw::BeastsLocalGenerator::GenerateAsync(index, settings, map);
        benchmark::DoNotOptimize(count);
    }
    state.counters["entries"] = count;
}

// Registration only notes the function. The indexes are built inside it on first use, so a run
// filtered to one benchmark doesn't pay for the other's index.
BENCHMARK(BM_SafetyStepOverAMillionFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateAllThirtyBeasts)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The editor's path search: one keystroke over 200,000 ".ot" paths of 40 to 90 characters.
void BM_EditorPathSearch(benchmark::State& state) {
    std::vector<QString> paths;
    paths.reserve(200000);
    for (int i = 0; i < 200000; ++i) {
        // The minimum length cycles from 40 to 86 with i % 47, and "_part" is added until it is
        // reached. Path 0 starts with 32 characters, grows to 37 and then 42, and ends at 45 with
        // ".ot". The number after "object" keeps the paths distinct.
        QString path = QStringLiteral("metadata/monsters/group%1/object%2").arg(i % 911).arg(i);
        while (path.size() < 40 + (i % 47)) path += QStringLiteral("_part");
        paths.push_back(path + QStringLiteral(".ot"));
    }
    tw::BeastsEditor editor(tw::BeastSettingsStore::Default(), 0, std::move(paths));
    editor.SearchPaths(QStringLiteral("warm"));  // the one-off upper-casing
    // The query as a whole occurs in none of the generated paths: they contain "monsters/", but
    // neither "beasts" nor "rhex".
    for (auto _ : state) benchmark::DoNotOptimize(editor.SearchPaths(QStringLiteral("monsters/beasts rhex")).size());
}
BENCHMARK(BM_EditorPathSearch)->Unit(benchmark::kMillisecond);

// Rebuilding every row of the window: 30 built-in and 20 custom beasts.
void BM_RefreshRows(benchmark::State& state) {
    static const QString home = QDir::tempPath() + QStringLiteral("/tw-beasts-bench-home");
    // Set before the application and the window exist, so that both start with the temporary
    // config home.
    qputenv("XDG_CONFIG_HOME", home.toUtf8());
    // Qt chooses its platform plugin when the application is constructed, so this has to come
    // first. A value already set is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and needs argv for its whole life, so both are static
    // like the application itself. This also keeps it to one application when the benchmark
    // library enters the function more than once.
    static int argc = 1;
    static char name[] = "beasts_bench";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    tw::BeastSettings settings = tw::BeastSettingsStore::Default();
    std::vector<tw::CustomBeastDefinition> custom;
    for (int i = 0; i < 20; ++i) {
        custom.push_back({QStringLiteral("custom%1").arg(i), QStringLiteral("Custom %1").arg(i),
                          std::vector<QString>{QStringLiteral("metadata/monsters/custom/c%1.ot").arg(i)}, true});
    }
    settings.CustomBeasts = custom;
    tw::BeastsConfigWindow window(settings, 0, {}, {});
    window.show();
    for (auto _ : state) {
        window.RefreshRows();
        // No event loop runs here, so deletions requested with deleteLater would pile up from
        // round to round. Running them inside the loop also makes their cost part of the rebuild
        // time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_RefreshRows)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies the main function that runs the registered benchmarks. No QApplication exists until
// BM_RefreshRows creates one.
BENCHMARK_MAIN();
