// Path rules of the package tree and the offset text of its failure messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace VuVereZaz {

// '\' becomes '/', then leading and trailing '/' are removed; nothing else.
std::string NormalizeGgpkPath(std::string_view path);

// An empty parent gives the name alone, an empty name the parent alone.
std::string JoinGgpkPath(std::string_view parent, std::string_view name);

// Upper-case hexadecimal without padding ("1C"), as offsets appear in messages.
std::string GgpkOffsetHex(std::int64_t offset);

}  // namespace VuVereZaz
