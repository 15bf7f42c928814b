/*
 * Stateless text helpers: caller paths are normalized before lookup, tree paths grow by joining
 * parent and name, and offsets become hex for error messages.
 */
#include "core/package/GgpkPaths.h"

#include <algorithm>

namespace VuVereZaz {

std::string NormalizeGgpkPath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    const auto first = out.find_first_not_of('/');
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of('/');
    return out.substr(first, last - first + 1);
}

std::string JoinGgpkPath(std::string_view parent, std::string_view name) {
    // The root's path is empty, so its children get no leading slash.
    if (parent.empty()) return std::string(name);
    if (name.empty()) return std::string(parent);
    std::string out;
    out.reserve(parent.size() + 1 + name.size());
    out.append(parent).append(1, '/').append(name);
    return out;
}

std::string GgpkOffsetHex(std::int64_t offset) {
    static const char digits[] = "0123456789ABCDEF";
    // Unsigned, so a negative offset shifts down to zero and the loop ends.
    auto v = std::uint64_t(offset);
    std::string out;
    do {
        out.push_back(digits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    // Digits came lowest first: 28 gave "C1", reversed to "1C".
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace VuVereZaz
