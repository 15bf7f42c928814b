/*
 * Packs file contents into the tool's own bundles, either inside the package or in a folder beside
 * a standalone index, and points the index model at them. A caller first asks for the reusable
 * bundles, hands them back through SetReusable, then stages files one by one into a shared buffer.
 * When the next file would overflow the buffer, and once more when the caller ends the run, the
 * buffer is compressed and written on a background thread, one write at a time. Each change to the
 * model goes through the journal first, so a failed call can be undone. The caller must wait for
 * the last write before it writes the index.
 */
#include "core/writers/CustomBundleStore.h"

#include <algorithm>
#include <unordered_map>
#include <thread>
#include <unordered_set>

#include "core/base/AsciiCase.h"
#include "core/base/AtomicFile.h"
#include "core/bundles/BundleContainer.h"
#include "core/base/CoreLog.h"
#include "core/package/GgpkArchive.h"
#include "core/base/RangeChecks.h"
#include "core/base/TwError.h"

namespace fs = std::filesystem;

namespace VuVereZaz {
namespace {

constexpr std::string_view kBundleFolderPrefix = "Bundles2/";
constexpr std::string_view kBundleSuffix = ".bundle.bin";

// Makes the keys for the sets of bundle names, so that names differing only in ASCII case count as
// one bundle.
std::string AsciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// The part after the prefix must name one file in the bundle folder and
// nothing else: an index record can never steer a write elsewhere. Printable
// ASCII only, as the index stores names as ASCII, and none of the characters
// that some file systems refuse.
bool IsPlainNameComponent(std::string_view rest) {
    constexpr std::string_view kRefused = "/\\:*?\"<>|";
    for (const unsigned char c : rest)
        if (c < 0x20 || c > 0x7E || kRefused.find(char(c)) != std::string_view::npos) return false;
    return true;
}

// The prefix may come in either case, but its last character must be exactly an underscore. A bare
// prefix with nothing after it passes too, since an empty rest holds no refused character;
// GetCustomBundleNumber then sorts it last.
bool HasCustomPrefix(std::string_view name) {
    return name.size() >= kCustomBundlePrefix.size() &&
           AsciiEqualsIgnoreCase(name.substr(0, kCustomBundlePrefix.size() - 1),
                                 kCustomBundlePrefix.substr(0, kCustomBundlePrefix.size() - 1)) &&
           name[kCustomBundlePrefix.size() - 1] == '_' &&
           IsPlainNameComponent(name.substr(kCustomBundlePrefix.size()));
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           AsciiEqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

unsigned char AsciiUpperByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

// Reuse order: by number, then by name without regard to case.
void SortForReuse(std::vector<BundleRecord*>& bundles) {
    // Names without a plain number all share INT32_MAX, so suffixes 10, x and 2 come out as 2, 10,
    // x, and the unnumbered ones are ordered among themselves by name.
    std::stable_sort(bundles.begin(), bundles.end(), [](const BundleRecord* a, const BundleRecord* b) {
        const auto na = BundleIndex::GetCustomBundleNumber(*a);
        const auto nb = BundleIndex::GetCustomBundleNumber(*b);
        if (na != nb) return na < nb;
        // Without regard to case means upper-cased, so "_" comes after the letters.
        return std::lexicographical_compare(a->Name.begin(), a->Name.end(), b->Name.begin(), b->Name.end(),
                                            [](char x, char y) { return AsciiUpperByte(x) < AsciiUpperByte(y); });
    });
}

}  // namespace

// Judged by the name alone: neither the file's presence nor the record's contents matter here.
bool BundleIndex::IsCustomBundleRecord(const BundleRecord& bundle) { return HasCustomPrefix(bundle.Name); }

// On false, name is left as it was.
bool BundleIndex::TryGetCustomBundleName(std::string_view packagePath, std::string& name) {
    const std::size_t prefix = kBundleFolderPrefix.size() + kCustomBundlePrefix.size();
    // The minimum length keeps prefix and suffix from overlapping in a short path and keeps the
    // subtraction below from wrapping around.
    if (packagePath.size() < prefix + kBundleSuffix.size() ||
        !AsciiEqualsIgnoreCase(packagePath.substr(0, kBundleFolderPrefix.size()), kBundleFolderPrefix) ||
        !EndsWithIgnoringCase(packagePath, kBundleSuffix))
        return false;
    const std::string_view candidate = packagePath.substr(
        kBundleFolderPrefix.size(), packagePath.size() - kBundleFolderPrefix.size() - kBundleSuffix.size());
    if (!HasCustomPrefix(candidate)) return false;
    name = std::string(candidate);
    return true;
}

// Reads the digits after the prefix without checking the prefix itself, so callers pass names
// already known to be custom. A suffix of 007 gives 7; 12a, an empty suffix or a number beyond 32
// bits gives INT32_MAX, which sorts last.
std::int32_t BundleIndex::GetCustomBundleNumber(const BundleRecord& bundle) {
    constexpr std::int32_t kLast = INT32_MAX;
    if (bundle.Name.size() <= kCustomBundlePrefix.size()) return kLast;
    std::int64_t value = 0;
    for (const char c : std::string_view(bundle.Name).substr(kCustomBundlePrefix.size())) {
        if (c < '0' || c > '9') return kLast;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the name is.
        if (value > INT32_MAX) return kLast;
    }
    return std::int32_t(value);
}

// hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; 16 cores give
// 8.
std::int32_t WriteCompressionParallelism() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::int32_t(std::clamp(cores, 1u, 8u));
}

// Reports the time since the clock was last restarted, so consecutive calls split a run into
// adjoining stages.
void WriteStageClock::Report(std::string_view stage) {
    if (!sink_) return;
    const auto now = std::chrono::steady_clock::now();
    sink_(stage, std::chrono::duration_cast<std::chrono::nanoseconds>(now - started_));
    Restart();
}

// For a step that began at a moment the caller noted. The restart keeps this step's time out of
// the next Report: a bundle saved in the middle of staging is not counted again as staging.
void WriteStageClock::ReportTimed(std::string_view stage, std::chrono::steady_clock::time_point started) {
    if (sink_)
        sink_(stage, std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - started));
    Restart();
}

// The store keeps references to index, journal and clock, so they must outlive it. The callers
// declare the journal before the store; the store is then destroyed first and waits for its write
// before the journal rolls back.
CustomBundleStore::CustomBundleStore(BundleIndex& index, BundleIndexJournal& journal,
                                     GgpkArchive& archive, WriteStageClock& clock, std::stop_token token)
    : index_(index), journal_(journal), archive_(&archive), clock_(clock), token_(std::move(token)) {}

CustomBundleStore::CustomBundleStore(BundleIndex& index, BundleIndexJournal& journal, fs::path folder,
                                     WriteStageClock& clock, std::stop_token token)
    : index_(index), journal_(journal), folder_(std::move(folder)), clock_(clock), token_(std::move(token)) {}

// A bundle's Files list can hold stale entries, because WriteCustomBundleItem moves a record to a
// new bundle without erasing it from the old list. An entry counts only if the record still points
// back here and the hash map holds that very record.
bool CustomBundleStore::HasLiveRecords(const BundleIndex& index, const BundleRecord& bundle) {
    for (const BundleFile* file : bundle.Files)
        if (file->Bundle == &bundle && index.FilesByHash().Find(file->PathHash) == file) return true;
    return false;
}

bool CustomBundleStore::BundleFileExists(const BundleRecord& bundle) const {
    if (archive_ != nullptr) return archive_->TryGetFile(std::string(kBundleFolderPrefix) + bundle.Path) != nullptr;
    std::error_code ec;
    return fs::exists(folder_ / bundle.Path, ec);
}

bool CustomBundleStore::NameTaken(std::string_view name) const {
    for (const BundleRecord& bundle : index_.Bundles())
        if (AsciiEqualsIgnoreCase(bundle.Name, name)) return true;
    return false;
}

// Returns our bundles in reuse order, adding index records for files found without one. Call it
// before clearing any Files list: the pinning below looks at live records, and a cleared list
// would make a bundle in use look free. The returned pointers are kept while more bundles are
// added, so this relies on Bundles() not moving its elements.
std::vector<BundleRecord*> CustomBundleStore::GetReusableCustomBundleRecords() {
    // Bundle files of ours that are present, by lower-cased name.
    std::vector<std::string> found;
    if (archive_ != nullptr) {
        for (const GgpkFile* file : archive_->FilesByPath()) {
            std::string name;
            if (BundleIndex::TryGetCustomBundleName(file->Path(), name)) found.push_back(std::move(name));
        }
    } else {
        std::error_code ec;
        // A folder that cannot be opened yields no entries, and an error while advancing ends the
        // scan; neither throws.
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string fileName = it->path().filename().string();
            if (!EndsWithIgnoringCase(fileName, kBundleSuffix)) continue;
            std::string name = fileName.substr(0, fileName.size() - kBundleSuffix.size());
            if (HasCustomPrefix(name) && it->is_regular_file(ec)) found.push_back(std::move(name));
        }
    }
    // A stable order for the records that become known.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        // Throwaway records, because the number is read from a BundleRecord.
        BundleRecord ra{a, {}, 0, 0, {}}, rb{b, {}, 0, 0, {}};
        const auto na = BundleIndex::GetCustomBundleNumber(ra), nb = BundleIndex::GetCustomBundleNumber(rb);
        return na != nb ? na < nb : a < b;
    });

    std::unordered_set<std::string> listed, present;
    for (const BundleRecord& bundle : index_.Bundles())
        if (BundleIndex::IsCustomBundleRecord(bundle)) listed.insert(AsciiLowered(bundle.Name));
    for (std::string& name : found) {
        std::string key = AsciiLowered(name);
        // Of two files whose names differ only in case, the first in sorted order is taken and the
        // other ignored.
        if (!present.insert(key).second) continue;
        if (listed.insert(key).second) journal_.AddBundle(std::move(name));
    }

    std::vector<BundleRecord*> reusable;
    for (BundleRecord& bundle : index_.Bundles()) {
        if (!BundleIndex::IsCustomBundleRecord(bundle)) continue;
        const bool hasFile = present.count(AsciiLowered(bundle.Name)) != 0;
        if (!hasFile && HasLiveRecords(index_, bundle)) {
            // Its files cannot be carried over; leave them where the index says
            // they are instead of failing this and every later write.
            LogCoreWarning("Custom bundle " + bundle.Path +
                           " is listed in the bundle index but its file is missing; skipping it.");
            continue;
        }
        // Beside a standalone index a record with neither file nor live records stays reusable,
        // since saving creates the file under its name.
        if (!hasFile && archive_ != nullptr) continue;
        // Pinned bundles are still returned, so that the caller can carry their files over, but
        // TakeCustomBundleRecord passes over them. Carried files therefore land in other bundles
        // and the old bytes stay readable if the call fails.
        if (HasLiveRecords(index_, bundle) || index_.IsBundleOnDisk(bundle)) pinned_.insert(&bundle);
        reusable.push_back(&bundle);
    }
    SortForReuse(reusable);
    return reusable;
}

// Takes the lowest number that neither a record nor a file uses. Both checks are needed: a bundle
// whose write is still running has a record but perhaps no file yet, and a file may exist without
// a record. With 0 and 1 listed and a file for 2 present, the result is number 3.
BundleRecord& CustomBundleStore::CreateCustomBundleRecord() {
    for (std::int64_t n = 0;; ++n) {
        std::string name = std::string(kCustomBundlePrefix) + std::to_string(n);
        if (NameTaken(name)) continue;
        const BundleRecord probe{name, name + std::string(kBundleSuffix), 0, 0, {}};
        if (BundleFileExists(probe)) continue;
        return journal_.AddBundle(std::move(name));
    }
}

// The cursor only moves forward, so a bundle is handed out at most once per SetReusable and a
// pinned one is not looked at again.
BundleRecord& CustomBundleStore::TakeCustomBundleRecord() {
    while (nextReusable_ < reusable_.size()) {
        BundleRecord* bundle = reusable_[nextReusable_++];
        // The index on disk reads from it until the new one is written.
        if (pinned_.count(bundle) != 0) continue;
        // Filled again from the start: what it listed is dead.
        journal_.SaveFiles(*bundle);
        bundle->Files.clear();
        return *bundle;
    }
    return CreateCustomBundleRecord();
}

void CustomBundleStore::SetReusable(std::vector<BundleRecord*> reusable, std::size_t nextReusable) {
    reusable_ = std::move(reusable);
    nextReusable_ = nextReusable;
}

// Smallest first; bundles of equal size keep the order they came in. Sizes are gathered before
// sorting so that comparisons do not go back to the disk. Sizes of 40, missing and 10 are ordered
// missing, 10, 40.
void CustomBundleStore::OrderBySizeOnDisk(std::vector<BundleRecord*>& bundles) const {
    std::unordered_map<const BundleRecord*, std::uint64_t> sizes;
    for (const BundleRecord* bundle : bundles) {
        std::uint64_t size = 0;
        if (archive_ != nullptr) {
            if (const GgpkFile* file = archive_->TryGetFile(std::string(kBundleFolderPrefix) + bundle->Path))
                size = std::uint64_t(file->DataLength());
        } else {
            std::error_code ec;
            size = fs::file_size(folder_ / bundle->Path, ec);
            // file_size returns the largest possible value on error, which would put a missing
            // file last instead of first.
            if (ec) size = 0;
        }
        sizes[bundle] = size;
    }
    std::stable_sort(bundles.begin(), bundles.end(),
                     [&](const BundleRecord* a, const BundleRecord* b) { return sizes[a] < sizes[b]; });
}

// Only the pointer is kept, so the sink must live as long as files are being staged.
void CustomBundleStore::SetProgress(const BundleBatchProgressSink* progress, std::int32_t totalFiles) {
    progress_ = progress;
    totalFiles_ = totalFiles;
}

// Appends content to the open bundle and moves the record there. The bytes are copied into the
// buffer, so content need not outlive the call. Count is set for files that should show up in the
// progress and the completed total, not for carried or added ones.
void CustomBundleStore::WriteCustomBundleItem(BundleFile& file, std::span<const std::uint8_t> content,
                                              bool count) {
    // A file that fits exactly stays in the open bundle. One larger than the whole capacity still
    // gets a bundle: the buffer grows past the limit, and the next file with any content opens
    // another.
    if (current_ == nullptr || buffer_.size() + content.size() > kCustomBundleCapacity) {
        if (current_ != nullptr) {
            SaveCurrent("save custom bundle");
        }
        current_ = &TakeCustomBundleRecord();
        // Fixed when the bundle is opened: a later SetCarriedFrom affects the next bundle, while
        // this one keeps its own chunks alive until it is saved.
        currentPrevious_ = carriedFrom_;
        // Clearing the buffer keeps its capacity, so this allocation normally happens once for all
        // bundles.
        if (buffer_.capacity() < kCustomBundleCapacity) buffer_.reserve(kCustomBundleCapacity);
    }
    // Taken before the append, as the file starts where the buffer now ends.
    const std::int32_t offset = CheckedInt32(std::int64_t(buffer_.size()));
    journal_.SaveFiles(*current_);
    current_->Files.push_back(&file);
    // Must come before the three assignments below, since the journal copies the values the record
    // holds now.
    journal_.SaveRecord(file);
    file.Bundle = current_;
    file.Offset = offset;
    file.Size = std::int64_t(content.size());
    buffer_.insert(buffer_.end(), content.begin(), content.end());

    if (count) {
        ++completedFiles_;
        // Reports a file as staged: its bytes are still in the buffer and not yet written.
        if (progress_ != nullptr && *progress_)
            (*progress_)(BundleBatchReplaceProgress{completedFiles_, totalFiles_, current_->Path,
                                                    std::string(file.Path())});
    }
}

// Closes the open bundle; returns false when there is none. On return the write has been started
// but may not have finished, so the saved count includes a bundle still on its way to disk. If
// Save throws, the bundle stays open.
bool CustomBundleStore::SaveCurrent(std::string_view stage) {
    if (current_ == nullptr) return false;
    const auto started = std::chrono::steady_clock::now();
    Save(*current_);
    clock_.ReportTimed(stage, started);
    ++savedBundles_;
    buffer_.clear();
    current_ = nullptr;
    currentPrevious_.reset();
    return true;
}

// The background write uses this object's archive, folder and token, so it must end before they
// are destroyed. wait is used rather than get, which would rethrow the write's exception out of a
// destructor.
CustomBundleStore::~CustomBundleStore() {
    // A failed call: what the write did is the caller's failure or moot.
    if (pendingWrite_.valid()) pendingWrite_.wait();
}

// get rethrows here whatever the background write threw and leaves the future invalid, so a second
// call does nothing.
void CustomBundleStore::WaitForWrite() {
    if (pendingWrite_.valid()) pendingWrite_.get();
}

void CustomBundleStore::SetCarriedFrom(std::shared_ptr<const BundleContainer::PreviousChunks> chunks) {
    carriedFrom_ = std::move(chunks);
}

// A new bundle's record gets a quarter more room, zero-filled (readers stop
// at a container's last chunk), so that later saves of a somewhat larger
// bundle still fit in place.
void CustomBundleStore::AddWithRoom(const std::string& name, const std::vector<std::uint8_t>& container) {
    std::vector<std::uint8_t> padded;
    padded.reserve(container.size() + container.size() / 4);
    padded.assign(container.begin(), container.end());
    // A container of 1,000 bytes gets a record of 1,250, so a later one of up to 1,250 bytes can
    // be written over it in WriteBundle.
    padded.resize(container.size() + container.size() / 4, 0);
    archive_->AddFileToDirectoryAsync("Bundles2", name, padded, token_);
}

void CustomBundleStore::Save(BundleRecord& bundle) {
    ThrowIfCancelled(token_);
    const std::int32_t size = CheckedInt32(std::int64_t(buffer_.size()));
    // Compressing before the wait is what lets this overlap with the previous bundle's write;
    // waiting first would run the two one after the other.
    auto container = BundleContainer::Build(buffer_, *index_.Codec(), BundleContainer::kDefaultChunkSize,
                                            WriteCompressionParallelism(), currentPrevious_.get());
    // Disk writes stay one at a time and in order; the one before this ran
    // while this bundle was compressed (BM_ApplyRun: 0.1-0.2 s a bundle).
    WaitForWrite();
    // A failure of the previous write has surfaced by now, before this bundle's size is changed.
    journal_.SaveUncompressedSize(bundle);
    bundle.UncompressedSize = size;
    // Drops the container cached under this path, which a later read would otherwise take for the
    // new content.
    index_.ContainerCache().Remove(bundle.Path);
    // The task owns its path and bytes and touches neither the record nor the buffer, so the
    // caller can go on staging the next bundle meanwhile.
    pendingWrite_ = std::async(std::launch::async, [this, path = bundle.Path, bytes = std::move(container)] {
        WriteBundle(path, bytes);
    });
}

// Runs on the background thread; what it throws reaches the caller through WaitForWrite.
void CustomBundleStore::WriteBundle(const std::string& path, const std::vector<std::uint8_t>& container) {
    if (archive_ != nullptr) {
        // With an existing record of 1,250 bytes, a container of 1,200 is written in place and one
        // of 1,300 goes to a spare record.
        GgpkFile* existing = archive_->TryGetFile(std::string(kBundleFolderPrefix) + path);
        // Nothing the index on disk lists lies in this bundle, so its record
        // may be rewritten in place; one too small gives way to a spare one.
        if (existing != nullptr && std::int64_t(container.size()) <= std::int64_t(existing->DataLength()))
            archive_->ReplaceFileBytesAsync(existing, container, true, token_);
        else if (existing != nullptr)
            archive_->ReplaceFileBytesInSpareRecordAsync(existing, container, token_);
        else
            AddWithRoom(path, container);
    } else {
        WriteFileAtomically(folder_ / path, container);
    }
}

}  // namespace VuVereZaz
