#include "mainwindow/RestoreBeforeApplyPreference.h"

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <system_error>

#include "core/base/AtomicFile.h"

namespace tw {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool ParseRestoreBeforeApplyPreference(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    if (EqualsIgnoreCase(text, "true")) return true;
    if (EqualsIgnoreCase(text, "false")) return false;
    return text != "0";
}

std::optional<bool> LoadRestoreBeforeApplyPreference(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return ParseRestoreBeforeApplyPreference(text);
}

void SaveRestoreBeforeApplyPreference(const std::filesystem::path& path, bool ticked) {
    try {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        const std::string_view word = ticked ? "true" : "false";
        VuVereZaz::WriteFileAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(word.data()), word.size()));
    } catch (...) {
        // Ignored by design: the box keeps its state and nothing is reported.
    }
}

}  // namespace tw
