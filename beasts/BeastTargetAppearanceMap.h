// Target script path to the appearance the generator writes into it. Keys
// compare ordinally without regard to case; entries come out in the order
// they were first added, and setting a present key replaces its value in
// place (a shared script keeps its first position, the later beast's look).
#pragma once

#include <QString>

#include <unordered_map>
#include <utility>
#include <vector>

#include "beasts/BeastSettings.h"
#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {

class BeastTargetAppearanceMap {
public:
    using Entry = std::pair<QString, BeastTargetAppearance>;

    void Set(const QString& path, BeastTargetAppearance appearance) {
        const auto [it, added] = index_.emplace(path, entries_.size());
        if (added) entries_.emplace_back(path, std::move(appearance));
        else entries_[it->second].second = std::move(appearance);
    }
    const BeastTargetAppearance* Find(QStringView path) const {
        const auto it = index_.find(path.toString());
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool Contains(QStringView path) const { return Find(path) != nullptr; }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    std::vector<Entry>::const_iterator begin() const noexcept { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const noexcept { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<QString, std::size_t, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> index_;
};

}  // namespace tw
