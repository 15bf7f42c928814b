// Platform names of the user interface, their service keys and indexes.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// "Official" -> "TOfficial", "Hotcool" -> "THotcool", "Tencent" -> "TTencent",
// "Test" -> "Test"; any other name (exact, case-sensitive) is an
// ArgumentOutOfRange failure for parameter "value".
std::string ToOptionsPlatform(std::string_view platformName);

// "Official" and "Test" -> 0, "Hotcool" -> 1, "Tencent" -> 2; others fail as above.
int GetPlatformIndex(std::string_view platformName);

}  // namespace tw
