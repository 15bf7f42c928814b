// Small text helpers of the tool's start-up.
#pragma once

#include <string>
#include <string_view>

namespace VuVereZaz::Utils {

// An archive path as a user or a shortcut passes it: surrounding double
// quotes are removed, then "%NAME%" references to environment variables are
// replaced by their values. A reference to an unknown variable stays as written.
std::string ExpandPath(std::string_view path);

}  // namespace VuVereZaz::Utils
