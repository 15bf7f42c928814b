// The index's two lookups of file records, by path hash and by path. Both keep
// insertion order (the index is written back in it), replace a value in place
// when a key repeats, and hash with a per-process seed so that crafted keys
// in a downloaded index cannot turn loading quadratic.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/base/AsciiCase.h"
#include "core/index/BundleRecords.h"

namespace VuVereZaz {

namespace detail {

std::uint64_t ProcessHashSeed();

inline std::uint64_t Mix64(std::uint64_t x) noexcept {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

struct HashKeyTraits {
    using Key = std::uint64_t;
    static Key KeyOf(const BundleFile* file) noexcept { return file->PathHash; }
    static std::uint64_t Hash(Key key) noexcept { return Mix64(key ^ ProcessHashSeed()); }
    static bool Equal(Key a, Key b) noexcept { return a == b; }
};

struct PathKeyTraits {
    using Key = std::string_view;
    static Key KeyOf(const BundleFile* file) noexcept { return file->Path(); }
    static std::uint64_t Hash(Key key) noexcept {
        std::uint64_t h = ProcessHashSeed() ^ (key.size() * 0x9E3779B97F4A7C15ULL);
        std::size_t i = 0;
        for (; i + 8 <= key.size(); i += 8) {
            std::uint64_t k;
            std::memcpy(&k, key.data() + i, 8);
            h = Mix64(h ^ AsciiLower8(k));
        }
        if (i < key.size()) {
            std::uint64_t k = 0;
            std::memcpy(&k, key.data() + i, key.size() - i);
            h = Mix64(h ^ AsciiLower8(k));
        }
        return Mix64(h);
    }
    static bool Equal(Key a, Key b) noexcept { return AsciiEqualsIgnoreCase(a, b); }
};

// Open addressing over entry numbers. Entries are the records in insertion
// order, each keyed by its own hash or path; a removed entry is a hole until
// the next rehash.
template <typename Traits>
class OrderedFileMap {
public:
    using Key = typename Traits::Key;
    using Entry = BundleFile*;  // null: removed

    class Iterator {
    public:
        Iterator(const Entry* at, const Entry* end) : at_(at), end_(end) { Settle(); }
        BundleFile* operator*() const { return *at_; }
        Iterator& operator++() {
            ++at_;
            Settle();
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        void Settle() {
            while (at_ != end_ && *at_ == nullptr) ++at_;
        }
        const Entry* at_;
        const Entry* end_;
    };

    std::size_t Size() const noexcept { return live_; }
    bool Empty() const noexcept { return live_ == 0; }
    Iterator begin() const { return {entries_.data(), entries_.data() + entries_.size()}; }
    Iterator end() const {
        const Entry* e = entries_.data() + entries_.size();
        return {e, e};
    }

    void Reserve(std::size_t count) {
        entries_.reserve(count);
        if (SlotsFor(count) > slots_.size()) Rehash(SlotsFor(count));
    }

    BundleFile* Find(Key key) const { return Find(key, Traits::Hash(key)); }

    // Lookups in steps, for loops that overlap the memory waits of many keys:
    // Hash, then PrefetchSlot, PrefetchEntry and PrefetchRecord, then Find or Set
    // with the hash.
    static std::uint64_t Hash(Key key) noexcept { return Traits::Hash(key); }
    void PrefetchSlot(std::uint64_t h) const noexcept {
        if (!slots_.empty()) __builtin_prefetch(&slots_[std::size_t(h) & mask_]);
    }
    // The entry that the key's first slot names, then the record it points at.
    void PrefetchEntry(std::uint64_t h) const noexcept {
        if (slots_.empty()) return;
        const Slot& s = slots_[std::size_t(h) & mask_];
        if (s.entry < kRemoved) __builtin_prefetch(&entries_[s.entry]);
    }
    void PrefetchRecord(std::uint64_t h) const noexcept {
        if (slots_.empty()) return;
        const Slot& s = slots_[std::size_t(h) & mask_];
        if (s.entry < kRemoved && entries_[s.entry] != nullptr) __builtin_prefetch(entries_[s.entry]);
    }

    BundleFile* Find(Key key, std::uint64_t h) const {
        if (slots_.empty()) return nullptr;
        const auto tag = std::uint32_t(h >> 32);
        for (std::size_t i = std::size_t(h) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.entry == kEmpty) return nullptr;
            if (s.entry != kRemoved && s.tag == tag && Traits::Equal(Traits::KeyOf(entries_[s.entry]), key))
                return entries_[s.entry];
        }
    }

    // Maps the file's own key to it; a key already present keeps its place
    // and now maps to this file. Returns true when the key is new.
    bool Set(BundleFile* file) { return Set(file, Traits::Hash(Traits::KeyOf(file))); }

    bool Set(BundleFile* file, std::uint64_t h) {
        const Key key = Traits::KeyOf(file);
        if (used_ + 1 > slots_.size() - slots_.size() / 4) Rehash(SlotsFor(2 * (live_ + 1)));
        const auto tag = std::uint32_t(h >> 32);
        std::size_t target = SIZE_MAX;
        for (std::size_t i = std::size_t(h) & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.entry == kEmpty) {
                if (target == SIZE_MAX) {
                    target = i;
                    ++used_;
                }
                break;
            }
            if (s.entry == kRemoved) {
                if (target == SIZE_MAX) target = i;
                continue;
            }
            if (s.tag == tag && Traits::Equal(Traits::KeyOf(entries_[s.entry]), key)) {
                entries_[s.entry] = file;
                return false;
            }
        }
        slots_[target] = Slot{tag, std::uint32_t(entries_.size())};
        entries_.push_back(file);
        ++live_;
        return true;
    }

    bool Remove(Key key) {
        if (slots_.empty()) return false;
        const std::uint64_t h = Traits::Hash(key);
        const auto tag = std::uint32_t(h >> 32);
        for (std::size_t i = std::size_t(h) & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.entry == kEmpty) return false;
            if (s.entry != kRemoved && s.tag == tag && Traits::Equal(Traits::KeyOf(entries_[s.entry]), key)) {
                entries_[s.entry] = nullptr;
                s.entry = kRemoved;
                --live_;
                return true;
            }
        }
    }

    void Clear() {
        entries_.clear();
        slots_.clear();
        mask_ = 0;
        live_ = used_ = 0;
    }

private:
    struct Slot {
        std::uint32_t tag;
        std::uint32_t entry;
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::uint32_t kRemoved = 0xFFFFFFFEu;

    // A power of two that keeps the table at most three quarters full.
    static std::size_t SlotsFor(std::size_t count) {
        std::size_t n = 16;
        while (n - n / 4 < count + 1) n *= 2;
        return n;
    }

    // Rebuilds the slots and drops removed entries, keeping the order.
    void Rehash(std::size_t slotCount) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i] != nullptr) entries_[kept++] = entries_[i];
        entries_.resize(kept);
        slots_.assign(slotCount, Slot{0, kEmpty});
        mask_ = slotCount - 1;
        used_ = kept;
        for (std::size_t e = 0; e < kept; ++e) {
            const std::uint64_t h = Traits::Hash(Traits::KeyOf(entries_[e]));
            std::size_t i = std::size_t(h) & mask_;
            while (slots_[i].entry != kEmpty) i = (i + 1) & mask_;
            slots_[i] = Slot{std::uint32_t(h >> 32), std::uint32_t(e)};
        }
    }

    std::vector<Entry> entries_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t live_ = 0;
    std::size_t used_ = 0;  // slots not empty: live entries and removal marks
};

// A forward range over a map's live entries in order, yielding Project(entry).
template <typename Map, typename Project>
class ProjectedView {
public:
    class Iterator {
    public:
        explicit Iterator(typename Map::Iterator it) : it_(it) {}
        auto operator*() const { return Project{}(*it_); }
        Iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return it_ == other.it_; }

    private:
        typename Map::Iterator it_;
    };
    explicit ProjectedView(const Map& map) : map_(&map) {}
    Iterator begin() const { return Iterator(map_->begin()); }
    Iterator end() const { return Iterator(map_->end()); }
    std::size_t size() const { return map_->Size(); }

private:
    const Map* map_;
};

struct EntryPath {
    std::string_view operator()(const BundleFile* file) const { return PathKeyTraits::KeyOf(file); }
};
struct EntryFile {
    BundleFile* operator()(BundleFile* file) const { return file; }
};

}  // namespace detail

// Every file record by its path hash, one entry per hash.
using BundleFilesByHash = detail::OrderedFileMap<detail::HashKeyTraits>;
// File records whose path is known; keys compared without regard to ASCII case.
using BundleFilesByPath = detail::OrderedFileMap<detail::PathKeyTraits>;

}  // namespace VuVereZaz

namespace VuVereZaz {
using BundleFilePathsView = detail::ProjectedView<BundleFilesByPath, detail::EntryPath>;
using BundleFilesView = detail::ProjectedView<BundleFilesByHash, detail::EntryFile>;
}  // namespace VuVereZaz
