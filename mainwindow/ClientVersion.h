// The short version text of the running build ("v2.50"), shown in the main
// window's footer.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// From the product version ("2.50+<revision>"), else the numeric version
// ("2.50.0.0") as major.minor, else "v0.0"; cut at the first "+", trimmed,
// and given a leading "v" unless it has one in either case.
std::string ResolveClientVersion(std::string_view productVersion, std::string_view numericVersion);

// The same over the versions this build was made with.
std::string ResolveCurrentClientVersion();

}  // namespace tw
