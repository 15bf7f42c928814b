// Reads that run while flushes and refreshes change the index and the package.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/session/ArchiveSession.h"
#include "core/session/ArchiveTree.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"

using namespace VuVereZaz;
using twtest::Bytes;

namespace {

// A writer that moves a record in steps, as the custom-bundle writers do:
// first into a bundle where its old offset means nothing, then onto the
// bytes of its new content. A read between the steps would fail or return
// other bytes.
BundleWritesWriter MovingWriter(BundleFile& moved, const BundleFile& oldPlace, const BundleFile& newPlace,
                                std::atomic<int>& flushes) {
    // The records and the counter are captured by reference, so they must outlive the session's
    // use of this writer. The queued contents passed in are ignored, so "queued" can be read only
    // while it waits in the session and never from the archive.
    return [&moved, &oldPlace, &newPlace, &flushes](const BundleWriteTarget&, std::span<const PendingBundleWrite>,
                                                    std::stop_token) {
        // fetch_add returns the count before the increment: flush 0 moves the record to the new
        // place, flush 1 back to the old one, and so on in turn.
        const BundleFile& to = flushes.fetch_add(1) % 2 == 0 ? newPlace : oldPlace;
        moved.Bundle = to.Bundle;
        // 1 << 20 is 1048576, far beyond the roughly 5000 bytes of content in the test, so a read
        // that uses this offset cannot return a valid text by chance.
        moved.Offset = 1 << 20;
        // The pause keeps the record in its broken state long enough for a concurrent read to hit
        // it if the session let one through.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        moved.Offset = to.Offset;
        moved.Size = to.Size;
    };
}

TEST(ArchiveSessionConcurrencyTest, ReadsDuringFlushesAndRefreshesSeeWholeStatesOnly) {
    twtest::TempDir dir;
    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", "data/moved.txt", Bytes("the old content"));
    // Same text as moved.txt, so the record can be pointed here on every second flush and still
    // give a content the readers accept.
    b.Add("Folders/a", "data/old-place.txt", Bytes("the old content"));
    b.Add("Folders/b", "data/pad.txt", Bytes(std::string(5000, 'p')));
    b.Add("Folders/b", "data/new-place.txt", Bytes("the new content, longer"));
    for (const auto form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        twtest::TempDir folder;
        auto session =
            VuZuviRireZorariv::OpenAsync(twtest::WriteArchive(form, b, folder.Path()).string(), "static://oo2core");
        BundleIndex& index = session->Index();
        BundleFile& moved = *index.TryGetFile("data/moved.txt");
        std::atomic<int> flushes{0};
        session->SetBundleWritesWriterForTesting(
            MovingWriter(moved, *index.TryGetFile("data/old-place.txt"), *index.TryGetFile("data/new-place.txt"), flushes));
        const auto tree = TwCoreTreeBuilder::Build(session);
        // All paths of the index start with data/, so the root's first child is that directory.
        const auto* data = dynamic_cast<const ITwCoreDirectoryNode*>(tree->Children()[0].get());
        ASSERT_NE(data, nullptr);
        const ITwCoreFileNode* node = nullptr;
        for (const auto& child : data->Children())
            if (child->Name() == "moved.txt") node = dynamic_cast<const ITwCoreFileNode*>(child.get());
        ASSERT_NE(node, nullptr);

        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::atomic<int> bad{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&, t] {
                while (!stop) {
                    try {
                        // Even threads read through the session and odd ones through the tree
                        // node, so both ways must be kept apart from the writer. The thread number
                        // is captured by value because the loop changes it while the threads run.
                        const auto bytes = t % 2 == 0 ? session->ReadBundleFile(moved) : node->Read();
                        const std::string text(bytes.begin(), bytes.end());
                        if (text != "the old content" && text != "the new content, longer" && text != "queued")
                            ++bad;
                    } catch (const std::exception&) {
                        // An exception that left the thread function would end the whole process,
                        // so it is counted as a bad read instead.
                        ++bad;
                    }
                    ++reads;
                }
            });
        std::thread refresher([&] {
            while (!stop) session->RefreshArchiveOnly();
        });
        for (int i = 0; i < 60; ++i) {
            session->QueueBundleFileWrite(moved, Bytes("queued"), false);
            session->FlushPendingWritesAsync();
        }
        stop = true;
        // The threads use the session, the tree and the counters, so they must end before these go
        // out of scope and before the counts are judged.
        refresher.join();
        for (auto& reader : readers) reader.join();
        EXPECT_EQ(bad.load(), 0);
        // Shows that the readers really ran beside the flushes; without reads, zero bad ones would
        // prove nothing.
        EXPECT_GT(reads.load(), 60);
        EXPECT_EQ(flushes.load(), 60);
    }
}

// No test writer is set here, so each flush goes through the session's own writer and changes the
// files on disk.
TEST(ArchiveSessionConcurrencyTest, ReadsDuringRealFlushesSeeOneOfTheWrittenContents) {
    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", "data/edited.txt", Bytes("version original"));
    b.Add("Folders/a", "data/other.txt", Bytes(std::string(70000, 'o')));
    b.Add("Folders/b", "data/third.txt", Bytes("third"));
    for (const auto form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        twtest::TempDir folder;
        auto session =
            VuZuviRireZorariv::OpenAsync(twtest::WriteArchive(form, b, folder.Path()).string(), "static://oo2core");
        BundleFile& edited = *session->Index().TryGetFile("data/edited.txt");
        BundleFile& third = *session->Index().TryGetFile("data/third.txt");

        constexpr int kFlushes = 12;
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 3; ++t)
            readers.emplace_back([&] {
                while (!stop) {
                    try {
                        const auto bytes = session->ReadBundleFile(edited);
                        const std::string text(bytes.begin(), bytes.end());
                        // rfind with position 0 is a prefix test. It accepts "version original"
                        // and each "version 0" to "version 11", since a read may fall before or
                        // after any flush.
                        if (text.rfind("version ", 0) != 0) ++bad;
                        if (session->ReadBundleFile(third).size() != 5) ++bad;
                    } catch (const std::exception&) {
                        ++bad;
                    }
                }
            });
        for (int i = 0; i < kFlushes; ++i) {
            session->QueueBundleFileWrite(edited, Bytes("version " + std::to_string(i)), false);
            // The true flushes at once and takes the edit queued on the line above along. The
            // remainder keeps the text at five bytes, like "third": round 11 writes "3rd-1", so
            // the readers can check the size alone.
            session->QueueBundleFileWrite(third, Bytes("3rd-" + std::to_string(i % 10)), true);
        }
        stop = true;
        for (auto& reader : readers) reader.join();
        EXPECT_EQ(bad.load(), 0);
        const auto last = session->ReadBundleFile(edited);
        EXPECT_EQ(std::string(last.begin(), last.end()), "version " + std::to_string(kFlushes - 1));
    }
}

}  // namespace
