/*
 * Turns the build's version strings into the short text for display. The product version is
 * preferred, the numeric one stands in when it is blank, and a fixed text covers the case of
 * neither.
 */
#include "mainwindow/ClientVersion.h"

#include "core/base/AsciiSpace.h"
#include "mainwindow/BuildVersion.h"

namespace tw {
namespace {

using VuVereZaz::TrimAscii;

// "2.50.0.0" as "2.50"; a version of one part stays as it is.
std::string_view MajorMinor(std::string_view numeric) {
    const auto first = numeric.find('.');
    if (first == std::string_view::npos) return numeric;
    const auto second = numeric.find('.', first + 1);
    return second == std::string_view::npos ? numeric : numeric.substr(0, second);
}

}  // namespace

std::string ResolveClientVersion(std::string_view productVersion, std::string_view numericVersion) {
    std::string_view text = productVersion;
    if (TrimAscii(text).empty()) text = MajorMinor(TrimAscii(numericVersion));
    if (TrimAscii(text).empty()) return "v0.0";
    if (const auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
    // Trimmed after the cut, since "2.50 +x" leaves a space behind; the result is "v2.50".
    text = TrimAscii(text);
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) return std::string(text);
    return "v" + std::string(text);
}

std::string ResolveCurrentClientVersion() {
    return ResolveClientVersion(kBuildProductVersion, kBuildNumericVersion);
}

}  // namespace tw
