/*
 * Puts a built archive on disk in a temporary folder, runs index writes against it and reads the
 * outcome back. The constructor writes either loose files or a package, then opens the archive and
 * after it the index, since a package's index is loaded through archive_. Replace, Add and Remove
 * work on the open index_, while the read-back methods open the files anew and so see only what
 * reached the disk. FailDiskWriteAt makes one chosen write throw; after that a test can clear the
 * hook, reopen and compare.
 */
#include "tests/support/BundleWriteFixture.h"

#include <stdexcept>

#include "core/base/AtomicFile.h"
#include "core/bundles/BundleContainer.h"
#include "core/bundles/BundleSources.h"
#include "tests/support/GgpkBuilder.h"

namespace fs = std::filesystem;
using namespace VuVereZaz;

namespace twtest {

BundleWriteFixture::BundleWriteFixture(ArchiveForm form, const BundleIndexBuilder& builder,
                                       const std::map<std::string, std::vector<std::uint8_t>>& extraFiles)
    : form_(form), codec_(OodleCodec::CreateStatic()) {
    if (form == ArchiveForm::Loose) {
        // WriteLoose returns the index file's path, so its parent is the folder that holds the
        // bundles. In the package form bundleFolder_ stays empty.
        archivePath_ = builder.WriteLoose(dir_.Path(), *codec_);
        bundleFolder_ = archivePath_.parent_path();
        for (const auto& [name, bytes] : extraFiles) WriteFile(bundleFolder_ / name, bytes);
    } else {
        // Everything but one file goes under Bundles2; the file outside it lets tests see whether
        // a write leaves the rest of the package alone.
        GgpkBuilder package;
        package.AddFile("Bundles2/_.index.bin", builder.IndexFile(*codec_));
        for (const auto& name : builder.BundleNames())
            package.AddFile("Bundles2/" + name + ".bundle.bin", builder.BundleBytes(name, *codec_));
        for (const auto& [name, bytes] : extraFiles) package.AddFile("Bundles2/" + name, bytes);
        package.AddFile("Data/outside.txt", Bytes("not in the bundles"));
        archivePath_ = dir_ / "Content.ggpk";
        package.WriteTo(archivePath_);
    }
    // This order matters for a package: ReloadIndex dereferences archive_, which ReopenArchive
    // sets.
    ReopenArchive();
    ReloadIndex();
}

// Counts hook calls and throws when the count equals failAt. With failAt 2 the first two writes
// pass, the third throws and later ones pass again, because the counter has moved on.
void BundleWriteFixture::FailDiskWriteAt(int failAt) {
    *injected_ = false;
    // The counter is shared because the hook is stored as a copy of this lambda; all copies must
    // count together. The flag is shared so that Injected() sees what the hook did.
    auto maybeFail = [writes = std::make_shared<int>(0), failAt, injected = injected_] {
        if ((*writes)++ == failAt) {
            *injected = true;
            throw InjectedFailure();
        }
    };
    if (form_ == ArchiveForm::Loose)
        SetAtomicWriteHookForTesting([maybeFail](std::string_view, const fs::path&) { maybeFail(); });
    else
        archive_->SetWriteHookForTesting([maybeFail](std::size_t) { maybeFail(); });
}

// Clears both kinds of hook whatever the form; archive_ is null for loose files. Injected() keeps
// its answer until the next FailDiskWriteAt.
void BundleWriteFixture::ClearWriteFailure() {
    SetAtomicWriteHookForTesting({});
    if (archive_ != nullptr) archive_->SetWriteHookForTesting({});
}

void BundleWriteFixture::ReopenArchive() {
    if (form_ != ArchiveForm::Package) return;
    // Destroys the old archive before opening the file again; plain assignment would have both
    // open at once.
    archive_.reset();
    archive_ = GgpkArchive::Open(archivePath_.string(), true, false);
    // The index's old resolver was made from the archive just destroyed, so it must be replaced
    // before the next read. During construction there is no index yet.
    if (index_) index_->SetBundleResolver(GgpkBundleSource(*archive_));
}

void BundleWriteFixture::ReloadIndex() {
    index_.reset();
    index_ = LoadIndex(archive_.get());
}

// The archive must be non-null for a package and is ignored for loose files.
std::unique_ptr<BundleIndex> BundleWriteFixture::LoadIndex(const GgpkArchive* archive) const {
    if (form_ == ArchiveForm::Loose) return BundleIndex::Open(archivePath_.string(), codec_);
    return BundleIndex::OpenFromGgpkAsync(*archive, codec_);
}

BundleBatchReplaceResult BundleWriteFixture::Replace(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& contents, bool compareUnchanged,
    const BundleBatchProgressSink& progress, const BundleWriteStageCallback& stage, std::stop_token token) {
    std::vector<BundleFileReplacement> replacements;
    for (const auto& [path, bytes] : contents) {
        // All paths are looked up before the write starts, so an unknown path throws with the
        // archive untouched.
        BundleFile* file = index_->TryGetFile(path);
        if (file == nullptr) throw std::runtime_error("no file " + path + " in the index");
        replacements.push_back({file, bytes});
    }
    if (form_ == ArchiveForm::Loose)
        return index_->ReplaceFilesBytesInLooseCustomBundlesAsync(archivePath_.string(), replacements, progress,
                                                                  compareUnchanged, token, stage);
    return index_->ReplaceFilesBytesInGgpkCustomBundlesAsync(archive_.get(), replacements, progress,
                                                             compareUnchanged, token, stage);
}

BundleBatchReplaceResult BundleWriteFixture::Add(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& contents,
    const BundleBatchProgressSink& progress, const BundleWriteStageCallback& stage) {
    std::vector<BundlePathAddition> additions;
    for (const auto& [path, bytes] : contents) additions.push_back({path, bytes});
    if (form_ == ArchiveForm::Loose)
        return index_->AddFilesBytesInLooseCustomBundlesAsync(archivePath_.string(), additions, progress, {},
                                                              stage);
    return index_->AddFilesBytesInGgpkCustomBundlesAsync(archive_.get(), additions, progress, {}, stage);
}

std::int32_t BundleWriteFixture::Remove(const std::vector<std::string>& paths) {
    if (form_ == ArchiveForm::Loose) return index_->RemoveFilesFromLooseIndexAsync(archivePath_.string(), paths);
    return index_->RemoveFilesFromGgpkIndexAsync(archive_.get(), paths);
}

ArchiveContents BundleWriteFixture::ReadBackFromDisk() const {
    // Declared before the index so that it is destroyed after it; the index reads its bundles
    // through this archive.
    std::unique_ptr<GgpkArchive> archive;
    if (form_ == ArchiveForm::Package) archive = GgpkArchive::Open(archivePath_.string(), false, true);
    auto index = LoadIndex(archive.get());
    ArchiveContents contents;
    for (BundleFile* file : index->Files()) contents[std::string(file->Path())] = index->ReadFileBytesAsync(*file);
    return contents;
}

std::vector<std::uint8_t> BundleWriteFixture::IndexFileBytes() const {
    if (form_ == ArchiveForm::Loose) return ReadFile(archivePath_);
    auto archive = GgpkArchive::Open(archivePath_.string(), false, true);
    // Dereferenced without a test, so the package must hold an index, as the constructor ensures.
    return archive->ReadFileBytesAsync(*archive->TryGetFile("Bundles2/_.index.bin"));
}

// An empty result also stands for a bundle file of zero bytes; HasBundleFile tells the two apart.
std::vector<std::uint8_t> BundleWriteFixture::BundleFileBytes(const std::string& bundlePath) const {
    if (form_ == ArchiveForm::Loose) {
        std::error_code ec;
        return fs::exists(bundleFolder_ / bundlePath, ec) ? ReadFile(bundleFolder_ / bundlePath)
                                                          : std::vector<std::uint8_t>();
    }
    auto archive = GgpkArchive::Open(archivePath_.string(), false, true);
    const GgpkFile* file = archive->TryGetFile("Bundles2/" + bundlePath);
    return file != nullptr ? archive->ReadFileBytesAsync(*file) : std::vector<std::uint8_t>();
}

bool BundleWriteFixture::HasBundleFile(const std::string& bundlePath) const {
    if (form_ == ArchiveForm::Loose) {
        std::error_code ec;
        return fs::exists(bundleFolder_ / bundlePath, ec);
    }
    auto archive = GgpkArchive::Open(archivePath_.string(), false, true);
    return archive->TryGetFile("Bundles2/" + bundlePath) != nullptr;
}

// Lists what the index names, so a stray bundle file that lies beside it is not included.
std::vector<std::string> BundleWriteFixture::BundleNamesOnDisk() const {
    std::unique_ptr<GgpkArchive> archive;
    if (form_ == ArchiveForm::Package) archive = GgpkArchive::Open(archivePath_.string(), false, true);
    auto index = LoadIndex(archive.get());
    std::vector<std::string> names;
    for (const auto& bundle : index->Bundles()) names.push_back(bundle.Name);
    return names;
}

void AddExpected(BundleIndexBuilder& builder, ArchiveContents& expected, const std::string& bundle,
                 const std::string& path, std::vector<std::uint8_t> bytes) {
    // Copies before the move below. A path added twice keeps only its last content here, while the
    // builder keeps both files.
    expected[path] = bytes;
    builder.Add(bundle, path, std::move(bytes));
}

// The art bundle gets offsets 0 and 4 and a size of 10, the data bundle one file of 4 bytes.
// Entries already in expected stay.
BundleIndexBuilder SmallGameArchive(ArchiveContents& expected) {
    BundleIndexBuilder b;
    AddExpected(b, expected, "Folders/art", "art/a.dds", Bytes("aaaa"));
    AddExpected(b, expected, "Folders/art", "art/b.dds", Bytes("bbbbbb"));
    AddExpected(b, expected, "Folders/data", "data/mods.dat", Bytes("mods"));
    return b;
}

std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // The step of 13 repeats after 256 bytes, so i >> 9 shifts the pattern by one every 512 bytes
    // and equal blocks do not follow each other. With seed 1, bytes 0, 1 and 512 are 1, 14 and 2.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed + i * 13 + (i >> 9));
    return bytes;
}

// Hashes the path as given, so it must already be in normalised form.
std::string HashKey(const std::string& normalisedPath) {
    return VuVereZaz::BundleIndex::FormatHash(PathHash(normalisedPath));
}

}  // namespace twtest
