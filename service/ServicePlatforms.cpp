/*
 * Looks up the service key or index of a platform by name in one fixed table, so a new platform
 * needs just one new row.
 */
#include "service/ServicePlatforms.h"

#include "core/base/TwError.h"

namespace tw {
namespace {

struct Platform {
    std::string_view name;
    std::string_view key;
    int index;
};

// Indexes may repeat, so an index does not lead back to a single name.
constexpr Platform Platforms[] = {
    {"Official", "TOfficial", 0},
    {"Hotcool", "THotcool", 1},
    {"Tencent", "TTencent", 2},
    {"Test", "Test", 0},
};

// The reference points into the static table and stays valid. Throw does not return, so an unknown
// name yields no row.
const Platform& Find(std::string_view name) {
    for (const auto& platform : Platforms)
        if (platform.name == name) return platform;
    VuVereZaz::Throw(VuVereZaz::ErrorKind::ArgumentOutOfRange,
                     "Specified argument was out of the range of valid values. Actual value was '" +
                         std::string(name) + "'.",
                     "value");
}

}  // namespace

std::string ToOptionsPlatform(std::string_view platformName) { return std::string(Find(platformName).key); }

int GetPlatformIndex(std::string_view platformName) { return Find(platformName).index; }

}  // namespace tw
