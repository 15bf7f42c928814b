/*
 * Builds small bundle archives for tests from a list of files. Add and AddSized append to files_
 * and keep a running size per bundle, which gives each file its offset; IndexContent later writes
 * those numbers, and BundleBytes joins the contents in the same order, so index and bundles agree.
 * Path data is derived from the file paths unless the caller supplies directories or leaves it
 * out. The result goes to disk as loose files or is served from memory by a resolver.
 */
#include "tests/support/BundleIndexBuilder.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/bundles/BundleContainer.h"
#include "core/base/Hash.h"
#include "core/base/TwError.h"
#include "tests/support/Files.h"

namespace twtest {
namespace {

using VuVereZaz::BundleContainer;
using VuVereZaz::OodleCodec;

// Appends the value in the host's byte order, as PutU64 does.
void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    const auto at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    const auto at = out.size();
    out.resize(at + 8);
    std::memcpy(out.data() + at, &v, 8);
}

void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

BundleIndexBuilder::BundleIndexBuilder(PathHashAlgorithm algorithm) : algorithm_(algorithm) {}

// Files sit back to back in their bundle, so a new file's offset is the bundle's size so far: 4
// bytes and then 6 bytes get offsets 0 and 4, and the bundle grows to 10. The first file of a
// bundle also fixes that bundle's number in the index.
BundleIndexBuilder& BundleIndexBuilder::Add(const std::string& bundle, const std::string& path,
                                            std::vector<std::uint8_t> bytes) {
    // Taken before bytes is moved from on the next line.
    const auto size = std::int32_t(bytes.size());
    files_.push_back(File{bundle, path, std::move(bytes), size, false, 0});
    if (bundleSizes_.try_emplace(bundle, 0).second) {
        bundleIndexes_[bundle] = std::int32_t(bundleOrder_.size());
        bundleOrder_.push_back(bundle);
    }
    files_.back().offset = bundleSizes_[bundle];
    bundleSizes_[bundle] += size;
    return *this;
}

BundleIndexBuilder& BundleIndexBuilder::AddSized(const std::string& bundle,
                                                 const std::string& path, std::int32_t size) {
    // Adding empty content first sets the offset and registers the bundle; the real size is then
    // put on the file and on the bundle's total, so the next file starts after it.
    Add(bundle, path, {});
    File& file = files_.back();
    file.generated = true;
    file.size = size;
    bundleSizes_[bundle] += size;
    return *this;
}

BundleIndexBuilder& BundleIndexBuilder::WithDirectories(std::vector<RawDirectory> directories) {
    rawDirectories_ = true;
    noPathData_ = false;
    directories_ = std::move(directories);
    return *this;
}

// Differs from WithDirectories with an empty list: there a packed container of empty path data
// still follows the zero count, here nothing does. Whichever of the two is called last wins.
BundleIndexBuilder& BundleIndexBuilder::WithoutPathData() {
    rawDirectories_ = true;
    noPathData_ = true;
    directories_.clear();
    return *this;
}

BundleIndexBuilder& BundleIndexBuilder::WithChunkSize(std::int32_t chunkSize) {
    chunkSize_ = chunkSize;
    return *this;
}

std::uint64_t BundleIndexBuilder::HashOf(std::string_view path, PathHashAlgorithm algorithm) {
    return algorithm == PathHashAlgorithm::Fnv1a64
               ? VuVereZaz::Fnv1a64PathHash(AsBytes(path))
               : VuVereZaz::MurmurHash64A(AsBytes(path), 0x1337B33FULL);
}

// Generated content depends on the path's hash and the size alone, so a test can ask for the
// expected bytes again without storing them. An index out of range throws.
std::vector<std::uint8_t> BundleIndexBuilder::ContentOf(std::size_t index) const {
    const File& file = files_.at(index);
    if (!file.generated) return file.bytes;
    std::vector<std::uint8_t> bytes(std::size_t(file.size));
    // The low bit is set because a xorshift state of zero would stay zero and give only zero
    // bytes.
    std::uint64_t state = HashOf(file.path) | 1;
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        b = std::uint8_t(state >> 56);
    }
    return bytes;
}

std::vector<RawDirectory> BundleIndexBuilder::GeneratedDirectories() const {
    // The root record comes first: its hash, that of the empty path, tells
    // the hash algorithm. Each folder then gets one record with a base string.
    std::vector<RawDirectory> directories(1);
    directories[0].hash = HashOf("");
    std::map<std::string, std::size_t> folderRecord;
    for (const File& file : files_) {
        const auto slash = file.path.rfind('/');
        if (slash == std::string::npos) {
            directories[0].entries.push_back({1, file.path});
            continue;
        }
        const std::string folder = file.path.substr(0, slash);
        // directories.size() is the position the new record will take if the folder is new; for a
        // known folder the stored position is kept. Files of one folder may therefore come in any
        // order.
        auto [it, added] = folderRecord.try_emplace(folder, directories.size());
        if (added) {
            RawDirectory record;
            record.hash = HashOf(folder);
            // The two zero words enclose the base string. For "art/a.dds" the record becomes 0, 1
            // "art/", 0, 1 "a.dds".
            record.entries = {{0, {}}, {1, folder + "/"}, {0, {}}};
            directories.push_back(std::move(record));
        }
        directories[it->second].entries.push_back({1, file.path.substr(slash + 1)});
    }
    return directories;
}

std::vector<std::uint8_t> BundleIndexBuilder::IndexContent(const OodleCodec& codec) const {
    std::vector<std::uint8_t> out;
    PutI32(out, std::int32_t(bundleOrder_.size()));
    for (const auto& name : bundleOrder_) {
        PutI32(out, std::int32_t(name.size()));
        PutText(out, name);
        PutI32(out, bundleSizes_.at(name));
    }
    PutI32(out, std::int32_t(files_.size()));
    for (const File& file : files_) {
        PutU64(out, HashOf(file.path));
        PutI32(out, bundleIndexes_.at(file.bundle));
        PutI32(out, file.offset);
        PutI32(out, file.size);
    }
    if (noPathData_) {
        PutI32(out, 0);
        return out;
    }

    // Each record's offset and size refer to the path data before packing. The record for
    // "art/a.dds" takes 4 + 9 + 4 + 10 = 27 bytes, as each text is closed by a zero byte and a
    // zero word has no text.
    const auto directories = rawDirectories_ ? directories_ : GeneratedDirectories();
    std::vector<std::uint8_t> pathData;
    PutI32(out, std::int32_t(directories.size()));
    for (const auto& directory : directories) {
        const auto start = std::int32_t(pathData.size());
        for (const auto& entry : directory.entries) {
            PutI32(pathData, entry.word);
            if (entry.word == 0) continue;
            PutText(pathData, entry.text);
            pathData.push_back(0);
        }
        // Raw bytes after the last entry, with no terminator; they count towards the record's
        // size.
        PutText(pathData, directory.trailing);
        PutU64(out, directory.hash);
        PutI32(out, start);
        PutI32(out, std::int32_t(pathData.size()) - start);
        PutI32(out, directory.recursiveSize);
    }
    const auto packed = BundleContainer::Build(pathData, codec, chunkSize_);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::vector<std::uint8_t> BundleIndexBuilder::IndexFile(const OodleCodec& codec) const {
    return BundleContainer::Build(IndexContent(codec), codec, chunkSize_);
}

// Joins the files in the order they were added, which is what makes the offsets from Add right. A
// bundle that was never added throws.
std::vector<std::uint8_t> BundleIndexBuilder::BundleBytes(const std::string& bundle,
                                                          const OodleCodec& codec) const {
    std::vector<std::uint8_t> content;
    content.reserve(std::size_t(bundleSizes_.at(bundle)));
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].bundle != bundle) continue;
        const auto bytes = ContentOf(i);
        content.insert(content.end(), bytes.begin(), bytes.end());
    }
    return BundleContainer::Build(content, codec, chunkSize_);
}

std::filesystem::path BundleIndexBuilder::WriteLoose(const std::filesystem::path& folder,
                                                     const OodleCodec& codec) const {
    const auto bundles = folder / "Bundles2";
    std::filesystem::create_directories(bundles);
    for (const auto& name : bundleOrder_) WriteFile(bundles / (name + ".bundle.bin"), BundleBytes(name, codec));
    const auto indexPath = bundles / "_.index.bin";
    WriteFile(indexPath, IndexFile(codec));
    return indexPath;
}

VuVereZaz::BundleResolver BundleIndexBuilder::MemoryResolver(const OodleCodec& codec,
                                                             std::map<std::string, int>* calls) const {
    struct Shared {
        std::map<std::string, std::vector<std::uint8_t>> bundles;
        std::mutex lock;  // grouped reads call from several threads
    };
    // Copies of the returned function share this one object. The bundles are built up front, so
    // the resolver needs neither the builder nor the codec later, but calls must outlive it.
    auto built = std::make_shared<Shared>();
    for (const auto& name : bundleOrder_) built->bundles[name + ".bundle.bin"] = BundleBytes(name, codec);
    return [built, calls](const std::string& path, std::stop_token token) {
        VuVereZaz::ThrowIfCancelled(token);
        // Counted before the lookup, so requests for unknown bundles count too; cancelled ones do
        // not.
        if (calls != nullptr) {
            std::lock_guard guard(built->lock);
            ++(*calls)[path];
        }
        const auto it = built->bundles.find(path);
        if (it == built->bundles.end())
            VuVereZaz::Throw(VuVereZaz::ErrorKind::FileNotFound, "No bundle " + path + " in memory.");
        return it->second;
    };
}

}  // namespace twtest
