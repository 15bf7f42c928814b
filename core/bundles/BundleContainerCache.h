// The index's cache of parsed bundle containers: one entry, first in first
// out, paths compared without regard to case. Loading happens outside the
// lock, so two readers that miss at once may both load; the first insert wins.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/bundles/BundleContainer.h"

namespace VuVereZaz {

class BundleContainerCache {
public:
    static constexpr std::size_t kCapacity = 1;

    std::shared_ptr<BundleContainer> Find(std::string_view bundlePath) const;
    // Caches container unless the path got one meanwhile; returns the cached one.
    std::shared_ptr<BundleContainer> Insert(const std::string& bundlePath,
                                            std::shared_ptr<BundleContainer> container);
    void Remove(std::string_view bundlePath);
    void Clear();

private:
    struct Entry {
        std::string path;
        std::shared_ptr<BundleContainer> container;
    };
    mutable std::mutex lock_;
    std::vector<Entry> entries_;  // oldest first
};

}  // namespace VuVereZaz
