// An archive on disk for the batch-writer tests, in either form: a standalone
// index with loose bundles, or a package holding Bundles2. Writes go through
// the open index; every check reopens the archive from disk.
//
//   twtest::BundleWriteFixture f(twtest::ArchiveForm::Package, builder);
//   f.Replace({{"art/a.dds", Bytes("new")}});
//   EXPECT_EQ(f.ReadBackFromDisk(), expected);
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/index/BundleIndex.h"
#include "core/package/GgpkArchive.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"

namespace twtest {

// Path (or, for a record the index knows by hash only, its 16-digit hex hash) to content.
using ArchiveContents = std::map<std::string, std::vector<std::uint8_t>>;

// Thrown from a writer's seam to fail a run at a chosen step.
struct InjectedFailure : std::runtime_error {
    InjectedFailure() : std::runtime_error("injected failure") {}
};

class BundleWriteFixture {
public:
    // Extra package files (path to content) go beside the index, e.g. stray bundles.
    BundleWriteFixture(ArchiveForm form, const BundleIndexBuilder& builder,
                       const std::map<std::string, std::vector<std::uint8_t>>& extraFiles = {});

    ArchiveForm Form() const { return form_; }
    VuVereZaz::BundleIndex& Index() { return *index_; }
    VuVereZaz::GgpkArchive* Archive() { return archive_.get(); }
    // The standalone index file, or the package file.
    const std::filesystem::path& ArchivePath() const { return archivePath_; }
    const std::filesystem::path& BundleFolder() const { return bundleFolder_; }
    std::shared_ptr<VuVereZaz::OodleCodec> Codec() const { return codec_; }

    // Opens the archive for writing again (after a failed package write) and
    // points the index's reads at it; the index model is kept.
    void ReopenArchive();
    // Drops the index and loads it again from disk.
    void ReloadIndex();

    // From now on the failAt-th disk write (counting from 0) throws
    // InjectedFailure: a file write of the loose form, a package write of the
    // other. Injected() tells whether it has; ClearWriteFailure() ends it.
    void FailDiskWriteAt(int failAt);
    bool Injected() const { return *injected_; }
    void ClearWriteFailure();

    VuVereZaz::BundleBatchReplaceResult Replace(
        const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& contents,
        bool compareUnchanged = false, const VuVereZaz::BundleBatchProgressSink& progress = {},
        const VuVereZaz::BundleWriteStageCallback& stage = {}, std::stop_token token = {});
    VuVereZaz::BundleBatchReplaceResult Add(
        const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& contents,
        const VuVereZaz::BundleBatchProgressSink& progress = {},
        const VuVereZaz::BundleWriteStageCallback& stage = {});
    std::int32_t Remove(const std::vector<std::string>& paths);

    // Every file of a fresh open of the archive from disk, read through its bundles.
    ArchiveContents ReadBackFromDisk() const;
    // The index file's bytes as stored.
    std::vector<std::uint8_t> IndexFileBytes() const;
    // A bundle file's bytes as stored (name with ".bundle.bin"); empty when absent.
    std::vector<std::uint8_t> BundleFileBytes(const std::string& bundlePath) const;
    bool HasBundleFile(const std::string& bundlePath) const;
    // Names of the index's bundles as the file on disk lists them.
    std::vector<std::string> BundleNamesOnDisk() const;

private:
    std::unique_ptr<VuVereZaz::BundleIndex> LoadIndex(const VuVereZaz::GgpkArchive* archive) const;

    ArchiveForm form_;
    TempDir dir_;
    std::shared_ptr<VuVereZaz::OodleCodec> codec_;
    std::filesystem::path archivePath_;
    std::filesystem::path bundleFolder_;
    std::unique_ptr<VuVereZaz::GgpkArchive> archive_;
    std::unique_ptr<VuVereZaz::BundleIndex> index_;
    std::shared_ptr<bool> injected_ = std::make_shared<bool>(false);
};

// Adds a file to the builder and to what a reader should find.
void AddExpected(BundleIndexBuilder& builder, ArchiveContents& expected, const std::string& bundle,
                 const std::string& path, std::vector<std::uint8_t> bytes);

// Three small game files in two bundles: art/a.dds and art/b.dds in
// "Folders/art", data/mods.dat in "Folders/data"; each also goes to expected.
BundleIndexBuilder SmallGameArchive(ArchiveContents& expected);

// Deterministic bytes that differ along the file and by seed.
std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t seed);

// The key a record known only by its hash is read back under.
std::string HashKey(const std::string& normalisedPath);

}  // namespace twtest
