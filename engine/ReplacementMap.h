// The replacement map of an apply run: game path -> new file bytes. Paths are
// compared without regard to case; an entry keeps the spelling it was first
// added under, and entries are listed in the order they were first added.
// The decode step, the local generators and the write step share it; it is
// not locked (one run's background task owns it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/SharedBytes.h"

namespace tw {

// The key that two game paths share when they differ only in letter case.
std::string PathCaseKey(std::string_view path);

class ReplacementMap {
public:
    struct Entry {
        std::string path;  // as first added
        SharedBytes bytes;
    };

    // Sets the bytes for path, replacing an earlier value under any spelling
    // (the first spelling stays). Returns true when the path is new.
    bool Set(std::string_view path, SharedBytes bytes);
    // Nothing when the map has no entry for path.
    const Entry* Find(std::string_view path) const;
    bool Contains(std::string_view path) const { return Find(path) != nullptr; }
    // Removes the entry for path; later entries keep their order.
    bool Remove(std::string_view path);

    std::size_t Size() const noexcept { return entries_.size(); }
    bool Empty() const noexcept { return entries_.empty(); }
    void Clear();
    void Reserve(std::size_t count);

    // Insertion order.
    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> indexByKey_;
};

// A set of game paths compared without regard to case.
class PathSet {
public:
    // True when the path was not in the set yet.
    bool Insert(std::string_view path) { return keys_.insert(PathCaseKey(path)).second; }
    bool Contains(std::string_view path) const { return keys_.count(PathCaseKey(path)) != 0; }
    std::size_t Size() const noexcept { return keys_.size(); }
    bool Empty() const noexcept { return keys_.empty(); }
    void Clear() { keys_.clear(); }

private:
    std::unordered_set<std::string> keys_;
};

}  // namespace tw
