/*
 * Strips surrounding double quotes from a path, then expands its "%NAME%" references in one pass
 * from left to right.
 */
#include "core/base/Utils.h"

#include <cstdlib>

namespace VuVereZaz::Utils {
namespace {

// A quote at either end is enough to trim both ends, and runs of quotes go as a whole; text of
// nothing but quotes becomes empty.
std::string_view TrimQuotes(std::string_view path) {
    if (path.empty() || (path.front() != '"' && path.back() != '"')) return path;
    const auto first = path.find_first_not_of('"');
    if (first == std::string_view::npos) return {};
    const auto last = path.find_last_not_of('"');
    return path.substr(first, last - first + 1);
}

}  // namespace

std::string ExpandPath(std::string_view path) {
    const std::string_view text = TrimQuotes(path);
    std::string out;
    out.reserve(text.size());
    // The closing '%' of an unknown name may open the next reference.
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('%', at);
        if (open == std::string_view::npos) break;
        const auto close = text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text, at, open - at);
        const std::string name(text.substr(open + 1, close - open - 1));
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            out += value;
            at = close + 1;
        } else {
            // Leaves the closing '%' unconsumed. With A unset and B=x, "%A%B%" yields "%A", then
            // x, so "%Ax".
            out.append(text, open, close - open);
            at = close;
        }
    }
    out.append(text, at);
    return out;
}

}  // namespace VuVereZaz::Utils
