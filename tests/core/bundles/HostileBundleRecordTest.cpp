// A package whose bundle record claims far more than the package holds: the
// index opens, and a grouped read fails with the end-of-stream text before
// anything of the claimed size is allocated.
#include <gtest/gtest.h>

#include "core/index/BundleIndex.h"
#include "core/package/GgpkArchive.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessMemory.h"

using namespace VuVereZaz;

// Two bundles are built, but just the record of Folders/a is damaged; the index and Folders/b stay
// as written, so both lookups must still succeed.
TEST(HostileBundleRecord, AGroupedReadFailsBeforeAllocatingTheClaim) {
    const std::shared_ptr<OodleCodec> codec = OodleCodec::CreateStatic();
    twtest::BundleIndexBuilder builder;
    builder.Add("Folders/a", "art/a.txt", twtest::Bytes("first"));
    builder.Add("Folders/b", "art/b.txt", twtest::Bytes("second"));
    twtest::TempDir dir;
    const auto path = twtest::WritePackage(builder, dir.Path(), *codec);

    // The record length of the first bundle, enlarged past the file's end.
    std::int64_t record = 0;
    {
        // This archive lives inside the braces, so it is closed before the patched bytes are
        // written over the same file.
        const auto archive = GgpkArchive::Open(path.string(), false, false);
        const GgpkFile* bundle = archive->TryGetFile("Bundles2/Folders/a.bundle.bin");
        ASSERT_NE(bundle, nullptr);
        record = bundle->Offset();
    }
    auto bytes = twtest::ReadFile(path);
    const std::uint32_t claimed = 0x7FFFFF00u;
    // The length is the record's first four bytes, low byte first, so 0x7FFFFF00, just under 2
    // GiB, is stored as 00 FF FF 7F.
    for (int k = 0; k < 4; ++k) bytes[std::size_t(record) + k] = std::uint8_t(claimed >> (8 * k));
    twtest::WriteFile(path, bytes);

    const auto archive = GgpkArchive::Open(path.string(), false, true);
    auto index = BundleIndex::OpenFromGgpkAsync(*archive, codec);
    std::vector<const BundleFile*> files{index->TryGetFile("art/a.txt"), index->TryGetFile("art/b.txt")};
    ASSERT_NE(files[0], nullptr);
    ASSERT_NE(files[1], nullptr);

    // The peak is a high-water mark. Without a reset here, a higher peak from the setup could hide
    // what the read allocates.
    if (!twtest::ResetPeakRss()) GTEST_SKIP() << "the peak resident size cannot be reset here";
    const long before = twtest::PeakRssKiB();
    const auto e = twtest::FailureOf([&] {
        index->ReadFilesGroupedByBundleAsync(
            files, [](const BundleFile&, std::span<const std::uint8_t>, std::stop_token) {}, nullptr, 2);
    });
    // 64 * 1024 KiB is 64 MiB, which leaves room for ordinary buffers yet lies far below the
    // claim.
    EXPECT_LT(twtest::PeakRssKiB() - before, 64 * 1024) << "KiB";
    bool endOfStream = false;
    // The grouped read may wrap the cause in other failures, so a match at any depth of the Inner
    // chain counts.
    for (const TwError* link = &e; link != nullptr; link = link->Inner())
        endOfStream |= link->Kind() == ErrorKind::EndOfStream &&
                       link->Message().starts_with("Unexpected end of GGPK file while reading ");
    EXPECT_TRUE(endOfStream) << e.FullText();
}
