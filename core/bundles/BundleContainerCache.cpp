/*
 * Looks up, adds and drops parsed containers by path, with a linear search under one lock per
 * call. Containers are handed out as shared pointers, so one that is evicted or removed lives on
 * for readers still holding it.
 */
#include "core/bundles/BundleContainerCache.h"

#include <algorithm>

#include "core/base/AsciiCase.h"

namespace VuVereZaz {

std::shared_ptr<BundleContainer> BundleContainerCache::Find(std::string_view bundlePath) const {
    std::lock_guard guard(lock_);
    for (const auto& e : entries_)
        if (AsciiEqualsIgnoreCase(e.path, bundlePath)) return e.container;
    return nullptr;
}

std::shared_ptr<BundleContainer> BundleContainerCache::Insert(
    const std::string& bundlePath, std::shared_ptr<BundleContainer> container) {
    std::lock_guard guard(lock_);
    for (const auto& e : entries_)
        if (AsciiEqualsIgnoreCase(e.path, bundlePath)) return e.container;
    // The new entry goes to the back and trimming starts at the front, so it survives its own
    // insertion.
    entries_.push_back(Entry{bundlePath, container});
    while (entries_.size() > kCapacity) entries_.erase(entries_.begin());
    return container;
}

void BundleContainerCache::Remove(std::string_view bundlePath) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const Entry& e) { return AsciiEqualsIgnoreCase(e.path, bundlePath); });
}

void BundleContainerCache::Clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
}

}  // namespace VuVereZaz
