/*
 * Keeps the bundle index's records and lookups consistent and turns them back into index bytes.
 * Records live in deques, so the raw pointers held by the maps and by other records survive
 * growth. Files name their bundle by its Index, which must therefore equal the bundle's position
 * in the list. After the bytes from SerializeIndex have been stored, NoteIndexWritten must record
 * which bundles they use, because IsBundleOnDisk answers from that snapshot and not from the
 * current model.
 */
#include "core/index/BundleIndex.h"

#include <algorithm>
#include <cctype>

#include "core/base/ByteWriter.h"
#include "core/base/Hash.h"
#include "core/base/RangeChecks.h"
#include "core/base/TwError.h"

namespace VuVereZaz {

void BundleFile::SetPath(std::string_view path) {
    if (Owner == nullptr)
        Throw(ErrorKind::InvalidOperation, "A bundle file record without an index cannot hold a path.");
    // Keep the path lookup consistent when a record it holds is renamed.
    const bool mapped = HasPath() && Owner->filesByPath_.Find(Path()) == this;
    // The map reads each key from the record itself, so the entry must go while the old path is
    // still in place. A record displaced by another with the same path is not mapped and leaves
    // that entry alone.
    if (mapped) Owner->filesByPath_.Remove(Path());
    AdoptPath(Owner->StorePath(path));
    // The renamed record moves to the end of the path order, unless the new path is already
    // present; then it takes over that entry's place.
    if (mapped) Owner->filesByPath_.Set(this);
}

BundleIndex::BundleIndex(std::shared_ptr<OodleCodec> codec, BundleResolver bundleResolver)
    : codec_(std::move(codec)), resolver_(std::move(bundleResolver)) {
    // The checks read the members because the parameters have already been moved from.
    if (!codec_) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "codec");
    if (!resolver_) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "bundleResolver");
}

BundleIndex::~BundleIndex() = default;

BundleRecord& BundleIndex::AddBundle(std::string name, std::int32_t uncompressedSize) {
    BundleRecord& record = bundles_.emplace_back();
    // Built before name is moved into the record on the next line.
    record.Path = name + ".bundle.bin";
    record.Name = std::move(name);
    record.UncompressedSize = uncompressedSize;
    record.Index = CheckedInt32(std::int64_t(bundles_.size()) - 1);
    return record;
}

// The caller must add the record to the maps; until then neither lookups nor SerializeIndex see
// it.
BundleFile& BundleIndex::CreateFile(std::uint64_t pathHash) {
    BundleFile& file = fileStore_.emplace_back();
    file.Owner = this;
    file.PathHash = pathHash;
    file.AdoptPath(StorePath(FormatHash(pathHash)));
    return file;
}

std::string BundleIndex::FormatHash(std::uint64_t hash) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(16, '0');
    // Fills from the right, lowest four bits first: 0x1F puts F at 15, 1 at 14, and zeros in the
    // rest.
    for (int i = 15; i >= 0; --i, hash >>= 4) text[std::size_t(i)] = kDigits[hash & 0xF];
    return text;
}

BundleFile* BundleIndex::TryGetFile(std::string_view path) const {
    // An empty path also throws here, which keeps front() and back() below valid.
    if (std::all_of(path.begin(), path.end(), [](unsigned char c) { return std::isspace(c); }))
        Throw(ErrorKind::Argument,
              "The value cannot be an empty string or composed entirely of whitespace.", "path");
    std::string key(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    if (key.front() == '/' || key.back() == '/') {
        const auto first = key.find_first_not_of('/');
        if (first == std::string::npos) return nullptr;
        // "/Art/a.dds/" has first 1 and last 9, giving the nine characters "Art/a.dds".
        key = key.substr(first, key.find_last_not_of('/') - first + 1);
    }
    return filesByPath_.Find(key);
}

// The first directory record's hash tells ComputePathHash which algorithm the index uses, so that
// record must stay first.
std::uint64_t BundleIndex::GetPathHashMarker() const {
    if (directoryRecords_.empty())
        Throw(ErrorKind::InvalidOperation,
              "Cannot add bundle-index files because this index has no directory path records.");
    return directoryRecords_.front().PathHash;
}

std::uint64_t BundleIndex::ComputePathHash(std::span<const std::uint8_t> pathBytes,
                                           std::uint64_t marker) {
    if (marker == kFnv1aMarker) return Fnv1a64PathHash(pathBytes);
    if (marker == kMurmurMarker) return MurmurHash64A(pathBytes, kMurmurSeed);
    Throw(ErrorKind::InvalidData, "Unable to detect bundle path hash algorithm.");
}

std::uint64_t BundleIndex::MurmurHash64A(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
    // The namespace qualifier is essential: unqualified, the name would find this member and
    // recurse without end.
    return VuVereZaz::MurmurHash64A(bytes, seed);
}

std::uint64_t BundleIndex::Fnv1a64PathHash(std::span<const std::uint8_t> bytes) {
    return VuVereZaz::Fnv1a64PathHash(bytes);
}

std::vector<std::uint8_t> BundleIndex::SerializeIndex() const {
    // 12 covers the three counts, and 20 is one file record: an 8-byte hash plus three 4-byte
    // numbers.
    std::size_t estimate = 12 + directoryPathData_.size() + 20 * filesByHash_.Size() +
                           BundleIndexReader::kDirectoryRecordSize * directoryRecords_.size();
    for (const auto& bundle : bundles_) estimate += 8 + bundle.Name.size();
    ByteWriter out(estimate);

    out.WriteI32(CheckedInt32(std::int64_t(bundles_.size())));
    for (const auto& bundle : bundles_) {
        out.WriteI32(CheckedInt32(std::int64_t(bundle.Name.size())));
        out.WriteBytes({reinterpret_cast<const std::uint8_t*>(bundle.Name.data()), bundle.Name.size()});
        out.WriteI32(bundle.UncompressedSize);
    }
    out.WriteI32(CheckedInt32(std::int64_t(filesByHash_.Size())));
    for (const BundleFile* entry : filesByHash_) {
        const BundleFile& file = *entry;
        // Throwing here discards the partial buffer, so no incomplete index is returned.
        if (file.Bundle == nullptr)
            Throw(ErrorKind::InvalidOperation,
                  "Bundle file " + FormatHash(file.PathHash) + " lies in no bundle.");
        out.WriteU64(file.PathHash);
        out.WriteI32(file.Bundle->Index);
        out.WriteI32(file.Offset);
        out.WriteI32(CheckedInt32(file.Size));
    }
    out.WriteI32(CheckedInt32(std::int64_t(directoryRecords_.size())));
    for (const auto& record : directoryRecords_) {
        out.WriteU64(record.PathHash);
        out.WriteI32(record.Offset);
        out.WriteI32(record.Size);
        out.WriteI32(record.RecursiveSize);
    }
    // Written last and without a length, so it runs to the end of the content.
    out.WriteBytes(directoryPathData_);
    return out.Take();
}

bool BundleIndex::IsBundleOnDisk(const BundleRecord& bundle) const {
    // A bundle added since the snapshot lies past its end: with five flags, Index 5 gives false.
    return bundle.Index >= 0 && std::size_t(bundle.Index) < bundlesOnDisk_.size() &&
           bundlesOnDisk_[std::size_t(bundle.Index)];
}

// Call only once the new index is in place; earlier, bundles the old one still needs could lose
// their mark. Bundles without files in the hash map are left unmarked.
void BundleIndex::NoteIndexWritten() {
    std::vector<bool> onDisk(bundles_.size(), false);
    for (const BundleFile* file : filesByHash_)
        if (file->Bundle != nullptr && file->Bundle->Index >= 0 && std::size_t(file->Bundle->Index) < onDisk.size())
            onDisk[std::size_t(file->Bundle->Index)] = true;
    bundlesOnDisk_ = std::move(onDisk);
}

}  // namespace VuVereZaz
