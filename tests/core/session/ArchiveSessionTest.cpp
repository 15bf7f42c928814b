/*
 * Exercises an archive session from opening to disposal, on a package as well as on a standalone
 * index. Contents are queued per file record, served from the queue until a flush hands them to a
 * writer, and read from the archive afterwards. Most flush tests swap in a fake writer that
 * records its calls and can fail or run code in mid-write, which shows what is queued again and
 * what is not. Others write for real and open the archive anew, or replace the package behind the
 * session to show when a refresh takes effect.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/session/ArchiveSession.h"
#include "core/base/TimeSpanText.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"

using namespace VuVereZaz;
using namespace std::chrono_literals;
using twtest::Bytes;
using twtest::FailureOf;

namespace {

constexpr const char* kOodle = "static://oo2core";

// What the session's log sink received.
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The sink keeps a pointer to this object, so nothing may be logged through it once the object
    // is gone. The lock covers lines added from several threads; the tests read the list without
    // it after the logging calls have returned.
    SessionLogSink Sink() {
        return [this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        };
    }
};

// Records every flush the session asks for; fails while `fail` is set.
struct FakeWriter {
    struct Call {
        // True when the session handed over a package opened for writing, false for a standalone
        // index.
        bool package;
        // Records are kept by address, so two records with the same path stay distinguishable.
        // Contents are copied, because the span belongs to the caller.
        std::vector<std::pair<const BundleFile*, std::string>> writes;
    };
    std::vector<Call> calls;
    bool fail = false;
    std::function<void()> during;  // runs inside the write

    BundleWritesWriter Writer() {
        // The order matters: the call is recorded first, then the hook runs, then the failure is
        // thrown. A failing write therefore still counts in calls, and the hook can queue new
        // contents before the session learns of the failure.
        return [this](const BundleWriteTarget& target, std::span<const PendingBundleWrite> writes, std::stop_token) {
            Call call{target.WritableArchive != nullptr, {}};
            for (const auto& w : writes) call.writes.emplace_back(w.File, std::string(w.Content.begin(), w.Content.end()));
            calls.push_back(std::move(call));
            if (during) during();
            if (fail) Throw(ErrorKind::IO, "The disk is full.");
        };
    }
};

class ArchiveSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<OodleCodec> codec = OodleCodec::CreateStatic();
    twtest::TempDir dir;

    // Three files in two bundles, the numbers the statistics test expects. Data/Stats.txt is
    // stored in mixed case while the tests ask for data/stats.txt, so they also rely on lookups
    // that ignore case.
    static twtest::BundleIndexBuilder TwoBundles() {
        twtest::BundleIndexBuilder b;
        b.Add("Folders/data", "Data/Stats.txt", Bytes("stats")).Add("Folders/data", "data/b.dat", Bytes("bee"));
        b.Add("Folders/art", "art/c.dds", Bytes("sea"));
        return b;
    }
    // Writes into the fixture's own folder, so a second call in the same test writes the same
    // archive again and opens a separate session on it, with its own records.
    std::shared_ptr<VuZuviRireZorariv> OpenStandalone(const twtest::BundleIndexBuilder& b) {
        return VuZuviRireZorariv::OpenAsync(b.WriteLoose(dir.Path(), *codec).string(), kOodle);
    }
    std::shared_ptr<VuZuviRireZorariv> OpenPackage(const twtest::BundleIndexBuilder& b) {
        return VuZuviRireZorariv::OpenAsync(twtest::WritePackage(b, dir.Path(), *codec).string(), kOodle);
    }
    // Throws instead of returning null, so a wrong path ends the test with its name in the
    // message. The record belongs to this session's index and cannot be queued in another session.
    static BundleFile& File(VuZuviRireZorariv& session, std::string_view path) {
        BundleFile* file = session.Index().TryGetFile(path);
        if (file == nullptr) throw std::runtime_error("no file " + std::string(path));
        return *file;
    }
    static std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
};

TEST_F(ArchiveSessionTest, OpensPackageOrStandaloneIndexByTheNamesExtension) {
    const auto b = TwoBundles();
    struct Case {
        std::string fileName;
        bool standalone;
    };
    for (const Case& c : std::vector<Case>{{"Content.ggpk", false},
                                           {"CONTENT.GGPK", false},
                                           {"_.index.bin", true},
                                           {"_.INDEX.BIN", true}}) {
        SCOPED_TRACE(c.fileName);
        twtest::TempDir folder;
        std::filesystem::path path;
        if (c.standalone) {
            const auto loose = b.WriteLoose(folder.Path(), *codec);
            // The index is renamed within its folder, so the bundles it refers to keep their place
            // relative to it.
            path = loose.parent_path() / c.fileName;
            std::filesystem::rename(loose, path);
        } else {
            path = twtest::WritePackage(b, folder.Path(), *codec, c.fileName);
        }
        std::vector<std::string> stages;
        auto session = VuZuviRireZorariv::OpenAsync(
            path.string(), kOodle, {}, {}, [&](std::string_view stage, auto) { stages.emplace_back(stage); });

        EXPECT_EQ(session->Path(), path.string());
        EXPECT_EQ(session->IsStandaloneIndex(), c.standalone);
        // Comparing two conditions covers both directions: a standalone index must have no
        // package, and a package session must have one.
        EXPECT_EQ(session->Archive() == nullptr, c.standalone);
        EXPECT_EQ(stages.empty(), c.standalone);  // a standalone index ignores the pass-through callback
        const auto& stats = session->Stats();
        EXPECT_EQ(stats.GgpkFiles, c.standalone ? 0 : 3);  // two bundles and the index under Bundles2
        EXPECT_EQ(stats.BundleFilesByHash, 3);
        EXPECT_EQ(stats.BundleFilesByPath, 3);
        EXPECT_EQ(stats.Bundles, 2);
        EXPECT_EQ(stats.PathParseFailures, 0);
        // The total may exceed the sum, as opening does more than the three timed parts, but it
        // can never be less.
        EXPECT_GE(stats.TotalElapsed, stats.OodleLoadElapsed + stats.ArchiveOpenElapsed + stats.BundleIndexOpenElapsed);
        EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "data/stats.txt"))), "stats");
        EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "art/c.dds"))), "sea");
        // A standalone index has no package to open again, so its refresh reports exactly zero,
        // while one on a package reports the time it took.
        EXPECT_EQ(session->RefreshArchiveOnly() == 0ns, c.standalone);
        EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "data/b.dat"))), "bee");
    }
}

TEST_F(ArchiveSessionTest, OpenRefusesBlankArgumentsAndPassesOtherFailuresOn) {
    const auto package = twtest::WritePackage(TwoBundles(), dir.Path(), *codec).string();
    // A valid package with a Bundles2 folder but no index in it, so the failure comes from the
    // search for the index and not from opening the package.
    twtest::GgpkBuilder empty;
    empty.AddFile("Bundles2/other.txt", std::string("x"));
    empty.WriteTo(dir / "NoIndex.ggpk");
    struct Case {
        std::string path, oodle;
        ErrorKind kind;
        std::string param, message;
    };
    // The kind tells which part of the path is missing. For missing.ggpk the folder exists and
    // just the file is absent; for Bundles2/_.index.bin the folder itself is absent from the test
    // directory.
    for (const Case& c : std::vector<Case>{
             {"", kOodle, ErrorKind::Argument, "path", ""},
             {" \t", kOodle, ErrorKind::Argument, "path", ""},
             {package, "", ErrorKind::Argument, "oodleLibraryPath", ""},
             {package, "  ", ErrorKind::Argument, "oodleLibraryPath", ""},
             {(dir / "missing.ggpk").string(), kOodle, ErrorKind::FileNotFound, "", ""},
             {(dir / "Bundles2/_.index.bin").string(), kOodle, ErrorKind::DirectoryNotFound, "", ""},
             {(dir / "NoIndex.ggpk").string(), kOodle, ErrorKind::FileNotFound, "",
              "Could not find Bundles2/_.index.bin in GGPK."},
         }) {
        SCOPED_TRACE(c.path + " | " + c.oodle);
        const auto e = FailureOf([&] { VuZuviRireZorariv::OpenAsync(c.path, c.oodle); });
        EXPECT_EQ(e.Kind(), c.kind) << e.FullText();
        EXPECT_EQ(e.ParamName(), c.param);
        // An empty message in a case means the text is left unchecked.
        if (!c.message.empty()) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST_F(ArchiveSessionTest, StatisticsPrintAsARecordWithTimeSpans) {
    EXPECT_EQ(VuZuviRireZorarivStats{}.ToString(),
              "VuZuviRireZorarivStats { GgpkFiles = 0, BundleFilesByHash = 0, BundleFilesByPath = 0, Bundles = 0, "
              "PathParseFailures = 0, OodleLoadElapsed = 00:00:00, ArchiveOpenElapsed = 00:00:00, "
              "BundleIndexOpenElapsed = 00:00:00, TotalElapsed = 00:00:00 }");
    // 26h + 3min + 4s is one day and 02:03:04, printed as 1.02:03:04. 250us is 2500 units of
    // 100ns, which fills the seven decimals as .0002500.
    const VuZuviRireZorarivStats stats{5, 4, 3, 2, 1, 1500ms, 250us, 61s, 26h + 3min + 4s};
    EXPECT_EQ(stats.ToString(),
              "VuZuviRireZorarivStats { GgpkFiles = 5, BundleFilesByHash = 4, BundleFilesByPath = 3, Bundles = 2, "
              "PathParseFailures = 1, OodleLoadElapsed = 00:00:01.5000000, ArchiveOpenElapsed = 00:00:00.0002500, "
              "BundleIndexOpenElapsed = 00:01:01, TotalElapsed = 1.02:03:04 }");
    EXPECT_EQ(stats, (VuZuviRireZorarivStats{5, 4, 3, 2, 1, 1500ms, 250us, 61s, 26h + 3min + 4s}));
    EXPECT_NE(stats, VuZuviRireZorarivStats{});

    // The smallest printed unit is 100ns, so 99ns vanishes and 100ns shows as the last of seven
    // decimals. The fraction is printed only when it is not zero, the day part only from 24 hours
    // on, and a minus sign stands before the whole text.
    const std::vector<std::pair<std::chrono::nanoseconds, std::string>> spans = {
        {0ns, "00:00:00"},          {99ns, "00:00:00"},           {100ns, "00:00:00.0000001"},
        {-90s, "-00:01:30"},        {-1500ms, "-00:00:01.5000000"}, {24h, "1.00:00:00"},
        {23h + 59min + 59s, "23:59:59"}, {240h + 1ns * 100, "10.00:00:00.0000001"}};
    for (const auto& [span, text] : spans) EXPECT_EQ(FormatTimeSpan(span), text) << span.count();
}

TEST_F(ArchiveSessionTest, QueuedWritesAreReadBackAsCopiesOneContentPerRecord) {
    auto session = OpenStandalone(TwoBundles());
    BundleFile& stats = File(*session, "data/stats.txt");
    BundleFile& bee = File(*session, "data/b.dat");
    // A second record of the same path is a different file to the queue.
    BundleFile& twin = session->Index().CreateFile(stats.PathHash);
    twin.SetPath(stats.Path());

    // The second content for stats replaces the first but keeps its place in the queue, which is
    // why the writer later gets stats before bee. The twin shares path and hash with stats and
    // still gets an entry of its own.
    session->QueueBundleFileWrite(stats, Bytes("first"), false);
    session->QueueBundleFileWrite(bee, Bytes("new bee"), false);
    session->QueueBundleFileWrite(stats, Bytes("second"), false);
    session->QueueBundleFileWrite(twin, Bytes("twin"), false);

    auto read = session->ReadBundleFile(stats);
    EXPECT_EQ(Text(read), "second");
    // Changes the caller's vector; the next read must still give "second", so a read may not hand
    // out the queue's own storage.
    read[0] = 'X';
    EXPECT_EQ(Text(session->ReadBundleFile(stats)), "second");
    EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "art/c.dds"))), "sea");

    // The fake writer stores nothing. After the flush a read of stats gives the archive's old
    // "stats" again, which proves that the queue no longer answers.
    FakeWriter writer;
    session->SetBundleWritesWriterForTesting(writer.Writer());
    session->FlushPendingWritesAsync();
    ASSERT_EQ(writer.calls.size(), 1u);
    EXPECT_FALSE(writer.calls[0].package);
    using W = std::vector<std::pair<const BundleFile*, std::string>>;
    EXPECT_EQ(writer.calls[0].writes, (W{{&stats, "second"}, {&bee, "new bee"}, {&twin, "twin"}}));
    // Flushed contents are no longer served from the queue.
    EXPECT_EQ(Text(session->ReadBundleFile(stats)), "stats");

    // A record of another session's index is refused before anything is queued.
    auto other = OpenStandalone(TwoBundles());
    // The true would flush at once if the record were accepted. The flush after it finds nothing
    // to write, so the count of calls stays at one.
    const auto e = FailureOf([&] { session->QueueBundleFileWrite(File(*other, "art/c.dds"), Bytes("x"), true); });
    EXPECT_EQ(e.Kind(), ErrorKind::Argument);
    EXPECT_EQ(e.ParamName(), "file");
    session->FlushPendingWritesAsync();
    EXPECT_EQ(writer.calls.size(), 1u);
}

TEST_F(ArchiveSessionTest, FlushedContentsAreInTheArchiveWhenItIsOpenedAgain) {
    for (const auto form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        twtest::TempDir folder;
        const auto b = TwoBundles();
        const std::string path = twtest::WriteArchive(form, b, folder.Path()).string();
        {
            // The inner scope ends this session before the archive is opened again, so the next
            // one has to take everything from disk.
            auto session = VuZuviRireZorariv::OpenAsync(path, kOodle);
            session->QueueBundleFileWrite(File(*session, "data/stats.txt"), Bytes("coloured stats"), false);
            session->QueueBundleFileWrite(File(*session, "art/c.dds"), Bytes("new sea"), false);
            session->FlushPendingWritesAsync();
            // Read back through the index, not the queue.
            EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "data/stats.txt"))), "coloured stats");
            EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "data/b.dat"))), "bee");
        }
        {
            auto session = VuZuviRireZorariv::OpenAsync(path, kOodle);
            EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "data/stats.txt"))), "coloured stats");
            EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "art/c.dds"))), "new sea");
            EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "data/b.dat"))), "bee");
            EXPECT_EQ(session->Stats().Bundles, 3);  // the tool's own bundle beside the two
            // Three files as built plus the new bundle give 4; a standalone index has no package
            // files to count.
            EXPECT_EQ(session->Stats().GgpkFiles, form == twtest::ArchiveForm::Package ? 4 : 0);
            // A second flush keeps what the tool's bundle held.
            session->QueueBundleFileWrite(File(*session, "data/b.dat"), Bytes("new bee"), true);
        }
        // A third session checks both flushes together: the two contents of the first must survive
        // the second, which changed only data/b.dat.
        auto session = VuZuviRireZorariv::OpenAsync(path, kOodle);
        EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "data/stats.txt"))), "coloured stats");
        EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "art/c.dds"))), "new sea");
        EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "data/b.dat"))), "new bee");
    }
}

TEST_F(ArchiveSessionTest, FlushWithNothingQueuedTouchesNeitherArchiveNorCache) {
    auto session = OpenPackage(TwoBundles());
    FakeWriter writer;
    session->SetBundleWritesWriterForTesting(writer.Writer());
    // Holding the old package keeps its address in use, so the later comparison of pointers cannot
    // be fooled by a new package placed at the same address.
    const auto archive = session->Archive();
    // This read puts the art bundle into the cache; without it, the checks on the cache would have
    // nothing to find or lose.
    EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "art/c.dds"))), "sea");
    ASSERT_NE(session->Index().ContainerCache().Find("Folders/art.bundle.bin"), nullptr);

    session->FlushPendingWritesAsync();
    EXPECT_TRUE(writer.calls.empty());
    EXPECT_EQ(session->Archive(), archive);
    EXPECT_NE(session->Index().ContainerCache().Find("Folders/art.bundle.bin"), nullptr);

    // A flush that writes empties the cache and moves reads to the package as written.
    session->QueueBundleFileWrite(File(*session, "art/c.dds"), Bytes("new"), true);
    // No separate flush call is needed, since queueing with true has already flushed.
    ASSERT_EQ(writer.calls.size(), 1u);
    EXPECT_TRUE(writer.calls[0].package);
    EXPECT_EQ(session->Index().ContainerCache().Find("Folders/art.bundle.bin"), nullptr);
    EXPECT_NE(session->Archive(), archive);
}

TEST_F(ArchiveSessionTest, FailedWriteQueuesTheContentsAgainButNeverOverNewerOnes) {
    for (const auto form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        twtest::TempDir folder;
        const auto b = TwoBundles();
        auto session = VuZuviRireZorariv::OpenAsync(twtest::WriteArchive(form, b, folder.Path()).string(), kOodle);
        BundleFile& stats = File(*session, "data/stats.txt");
        BundleFile& bee = File(*session, "data/b.dat");
        FakeWriter writer;
        session->SetBundleWritesWriterForTesting(writer.Writer());
        session->QueueBundleFileWrite(stats, Bytes("old stats"), false);
        session->QueueBundleFileWrite(bee, Bytes("old bee"), false);

        // While the failing write runs, the editor saves stats.txt again.
        writer.fail = true;
        // The hook queues from inside the write, on the flushing thread itself, so a flush must
        // not hold a lock that queueing needs while the writer runs.
        writer.during = [&] { session->QueueBundleFileWrite(stats, Bytes("newer stats"), false); };
        const auto e = FailureOf([&] { session->FlushPendingWritesAsync(); });
        EXPECT_EQ(e.Message(), "The disk is full.");
        // The failed flush puts its contents back only where nothing newer waits: "old stats" is
        // dropped in favour of "newer stats", and "old bee" returns.
        EXPECT_EQ(Text(session->ReadBundleFile(stats)), "newer stats");
        EXPECT_EQ(Text(session->ReadBundleFile(bee)), "old bee");

        writer.fail = false;
        writer.during = nullptr;
        session->FlushPendingWritesAsync();
        ASSERT_EQ(writer.calls.size(), 2u);
        using W = std::vector<std::pair<const BundleFile*, std::string>>;
        // Contents put back go ahead of those queued during the write, so bee now comes before
        // stats, the reverse of the first call.
        EXPECT_EQ(writer.calls[1].writes, (W{{&bee, "old bee"}, {&stats, "newer stats"}}));
        // After a successful write the queue is empty, so another flush does not reach the writer.
        session->FlushPendingWritesAsync();
        EXPECT_EQ(writer.calls.size(), 2u);
    }
}

TEST_F(ArchiveSessionTest, FlushWhileAnotherFlushHoldsTheContentsWaitsForItsOutcome) {
    auto session = OpenStandalone(TwoBundles());
    BundleFile& stats = File(*session, "data/stats.txt");
    session->QueueBundleFileWrite(stats, Bytes("saved"), false);

    // The first flush takes the contents and fails; a second flush asked for
    // meanwhile finds nothing queued, yet must not report success for them.
    int calls = 0;
    std::vector<std::string> written;
    std::thread second;
    std::string secondFailure = "(none)";
    session->SetBundleWritesWriterForTesting(
        [&](const BundleWriteTarget&, std::span<const PendingBundleWrite> writes, std::stop_token) {
            if (++calls == 1) {
                // Started from inside the first write, when the contents have left the queue but
                // their fate is still open.
                second = std::thread([&] {
                    try {
                        session->FlushPendingWritesAsync();
                    } catch (const TwError& e) {
                        secondFailure = e.Message();
                    }
                });
                // Gives the second flush time to start and find the queue empty before the first
                // one fails.
                std::this_thread::sleep_for(50ms);
                Throw(ErrorKind::IO, "The disk is full.");
            }
            for (const auto& w : writes) written.emplace_back(w.Content.begin(), w.Content.end());
        });
    EXPECT_EQ(FailureOf([&] { session->FlushPendingWritesAsync(); }).Message(), "The disk is full.");
    // The second thread writes the variables checked below, so it must have ended before they are
    // read.
    second.join();
    // The second flush waited, found "saved" queued again after the failure and wrote it itself.
    // Hence it reports no error, and the writer ran twice but stored the contents once.
    EXPECT_EQ(secondFailure, "(none)");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(written, std::vector<std::string>{"saved"});
    EXPECT_EQ(Text(session->ReadBundleFile(stats)), "stats");  // no longer queued
}

TEST_F(ArchiveSessionTest, FailureToOpenThePackageForWritingKeepsTheContentsQueued) {
    const auto b = TwoBundles();
    auto session = OpenPackage(b);
    FakeWriter writer;
    session->SetBundleWritesWriterForTesting(writer.Writer());
    // Another writer holds the package.
    auto other = GgpkArchive::Open(session->Path(), true, false);
    session->QueueBundleFileWrite(File(*session, "art/c.dds"), Bytes("new"), false);
    const auto e = FailureOf([&] { session->FlushPendingWritesAsync(); });
    EXPECT_EQ(e.Kind(), ErrorKind::IO) << e.FullText();
    // The package is opened for writing before the writer is called, so this failure leaves no
    // trace in calls and the contents stay queued.
    EXPECT_TRUE(writer.calls.empty());
    // Lets go of the package, so the same flush can succeed without queueing anything again.
    other.reset();
    session->FlushPendingWritesAsync();
    ASSERT_EQ(writer.calls.size(), 1u);
    EXPECT_EQ(writer.calls[0].writes.at(0).second, "new");
}

TEST_F(ArchiveSessionTest, WrittenFlushWhoseRefreshFailsReportsItAndDoesNotWriteAgain) {
    auto session = OpenPackage(TwoBundles());
    LogLines log;
    session->SetLogSink(log.Sink());
    FakeWriter writer;
    session->SetBundleWritesWriterForTesting(writer.Writer());
    const std::filesystem::path path = session->Path();
    // The package vanishes once written, so it cannot be read again.
    writer.during = [&] { std::filesystem::rename(path, dir / "moved.ggpk"); };
    session->QueueBundleFileWrite(File(*session, "art/c.dds"), Bytes("new"), false);

    // The caller gets the refresh error although the contents are written. The log line tells the
    // two apart by naming the number of files written.
    const auto e = FailureOf([&] { session->FlushPendingWritesAsync(); });
    EXPECT_EQ(e.Kind(), ErrorKind::FileNotFound) << e.FullText();
    ASSERT_EQ(log.lines.size(), 1u);
    // Only the start of the line is compared, as the reason after it depends on the failure.
    EXPECT_EQ(log.lines[0].rfind("Archive session | flush wrote files=1, refresh failed: ", 0), 0u) << log.lines[0];

    std::filesystem::rename(dir / "moved.ggpk", path);
    writer.during = nullptr;
    session->FlushPendingWritesAsync();
    // Unlike after a failed write, nothing was queued again: a retry would write contents that are
    // already in the package.
    EXPECT_EQ(writer.calls.size(), 1u);
    // The old read view is still in place and works.
    EXPECT_EQ(Text(session->ReadBundleFile(File(*session, "data/b.dat"))), "bee");
}

TEST_F(ArchiveSessionTest, DisposeDropsQueuedWritesLogsTheirCountAndKeepsHeldPackagesOpen) {
    auto session = OpenPackage(TwoBundles());
    LogLines log;
    session->SetLogSink(log.Sink());
    BundleFile& stats = File(*session, "data/stats.txt");
    session->QueueBundleFileWrite(stats, Bytes("a"), false);
    session->QueueBundleFileWrite(File(*session, "data/b.dat"), Bytes("b"), false);
    session->QueueBundleFileWrite(stats, Bytes("c"), false);
    // Shares ownership of the package, so it stays open after the session has dropped its own
    // reference.
    const auto held = session->Archive();

    session->Dispose();
    // A second call must do nothing, or the log would hold a second line. The logged count is 2,
    // not 3, because "c" replaced "a" for the same record.
    session->Dispose();
    EXPECT_EQ(log.lines, std::vector<std::string>{"Archive session | dispose dropped pending writes=2"});
    EXPECT_EQ(session->Archive(), nullptr);
    EXPECT_EQ(FailureOf([&] { session->ReadBundleFile(stats); }).Kind(), ErrorKind::ObjectDisposed);
    EXPECT_EQ(FailureOf([&] { session->QueueBundleFileWrite(stats, Bytes("d"), false); }).Kind(),
              ErrorKind::ObjectDisposed);
    EXPECT_EQ(FailureOf([&] { session->RefreshArchiveOnly(); }).Kind(), ErrorKind::ObjectDisposed);
    EXPECT_EQ(FailureOf([&] { session->LockExclusive(); }).Kind(), ErrorKind::ObjectDisposed);
    // The one call here that does not throw on a disposed session, since the queue was emptied by
    // the disposal.
    session->FlushPendingWritesAsync();  // nothing left to write
    // Whoever still holds the package can still read it.
    const GgpkFile* index = held->TryGetFile("Bundles2/_.index.bin");
    ASSERT_NE(index, nullptr);
    EXPECT_FALSE(held->ReadFileBytesAsync(*index).empty());

    // With nothing queued there is nothing to report, so disposal logs no line.
    auto quiet = OpenStandalone(TwoBundles());
    LogLines none;
    quiet->SetLogSink(none.Sink());
    quiet->Dispose();
    EXPECT_TRUE(none.lines.empty());
}

TEST_F(ArchiveSessionTest, RefreshReadsBundlesFromThePackageAsItIsNow) {
    const auto b = TwoBundles();
    auto session = OpenPackage(b);
    BundleFile& c = File(*session, "art/c.dds");
    EXPECT_EQ(Text(session->ReadBundleFile(c)), "sea");

    // Someone rewrites the bundle in the package: longer, so it moves to a new record.
    twtest::BundleIndexBuilder changed;
    // Only the bundle is replaced, not the index, so the session goes on using the old offset and
    // size of art/c.dds. "SEA" therefore comes first and is three bytes long like "sea"; the tail
    // makes the bundle longer.
    changed.Add("Folders/art", "art/c.dds", Bytes("SEA")).Add("Folders/art", "art/tail.dds", Bytes("a longer tail"));
    {
        auto writable = GgpkArchive::Open(session->Path(), true, false);
        writable->ReplaceFileBytesAsync(writable->TryGetFile("Bundles2/Folders/art.bundle.bin"),
                                        changed.BundleBytes("Folders/art", *codec), false);
    }
    // Without this the next read could come from the cache and would say nothing about which
    // package is in use.
    session->ClearBundleCache();
    EXPECT_EQ(Text(session->ReadBundleFile(c)), "sea");  // the package as opened
    EXPECT_GE(session->RefreshArchiveOnly(), 0ns);
    // The read before the refresh may have cached the old bundle again, so the refresh must also
    // discard that for "SEA" to appear.
    EXPECT_EQ(Text(session->ReadBundleFile(c)), "SEA");

    // The apply run refreshes while it holds the session.
    auto access = session->LockExclusive();
    const auto before = access.Archive();
    access.RefreshArchiveOnly();
    EXPECT_NE(access.Archive(), before);
}

}  // namespace
