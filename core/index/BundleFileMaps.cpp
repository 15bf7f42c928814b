/*
 * Draws the random seed that both file maps mix into their key hashes.
 */
#include "core/index/BundleFileMaps.h"

#include <chrono>
#include <random>

namespace VuVereZaz::detail {

std::uint64_t ProcessHashSeed() {
    // Initialized once per process: slots already filled depend on it, so it must never change.
    static const std::uint64_t seed = [] {
        std::random_device device;
        const std::uint64_t high = device();
        const std::uint64_t low = device();
        const auto clock = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        return Mix64((high << 32 | low) ^ clock);
    }();
    return seed;
}

}  // namespace VuVereZaz::detail
