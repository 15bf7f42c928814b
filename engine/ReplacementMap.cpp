/*
 * Keeps the entries in a vector in insertion order and finds them through a hash map from
 * case-folded path to vector position, so adding, removing and clearing must update both together.
 */
#include "engine/ReplacementMap.h"

#include <algorithm>

#include "core/base/InvariantText.h"

namespace tw {

std::string PathCaseKey(std::string_view path) { return VuVereZaz::FoldCase(path); }

bool ReplacementMap::Set(std::string_view path, SharedBytes bytes) {
    auto [it, added] = indexByKey_.try_emplace(PathCaseKey(path), entries_.size());
    if (!added) {
        entries_[it->second].bytes = std::move(bytes);
        return false;
    }
    entries_.push_back(Entry{std::string(path), std::move(bytes)});
    return true;
}

const ReplacementMap::Entry* ReplacementMap::Find(std::string_view path) const {
    auto it = indexByKey_.find(PathCaseKey(path));
    return it == indexByKey_.end() ? nullptr : &entries_[it->second];
}

bool ReplacementMap::Remove(std::string_view path) {
    auto it = indexByKey_.find(PathCaseKey(path));
    if (it == indexByKey_.end()) return false;
    const std::size_t removed = it->second;
    indexByKey_.erase(it);
    entries_.erase(entries_.begin() + std::ptrdiff_t(removed));
    // Erasing moves later entries down by one: after removing position 1 of 0 to 3, the stored
    // indexes 2 and 3 become 1 and 2.
    for (auto& [key, index] : indexByKey_)
        if (index > removed) --index;
    return true;
}

void ReplacementMap::Clear() {
    entries_.clear();
    indexByKey_.clear();
}

void ReplacementMap::Reserve(std::size_t count) {
    // At least count; doubling, so that a call per batch stays linear.
    if (count <= entries_.capacity()) return;
    // With 100 entries and no spare capacity, Reserve(101) asks for 200.
    count = std::max(count, 2 * entries_.size());
    entries_.reserve(count);
    indexByKey_.reserve(count);
}

}  // namespace tw
