/*
 * Reads a saved file of option lines back into an OptionModel. ApplySavedOptions loads all the
 * bytes, drops a UTF-8 byte order mark, suspends the model's rules and passes the lines one by one
 * to ApplyLine. A line is tried as a check box, then as an integer, then as a skill key with a
 * suffix, and the first match wins. The lines are views into the loaded string, which must outlive
 * the loop.
 */
#include "mainwindow/SavedOptions.h"

#include "core/base/AsciiSpace.h"
#include "core/base/DataFolder.h"
#include "mainwindow/OptionModel.h"
#include "mainwindow/SkillTable.h"

#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace tw {
namespace {

using VuVereZaz::IsAsciiSpace;

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Lines end at LF, CR or CRLF; a last line without an end still counts.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // CRLF is one line end: the LF is skipped here, so "a\r\nb" gives "a" and "b" with no
        // empty line between them.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

void ApplyLine(OptionModel& model, std::string_view line) {
    if (const std::string_view box = OptionModel::CheckBoxNameOf(line); !box.empty()) {
        model.SetTicked(box, true);
        return;
    }
    if (const std::optional<int> zoom = ParseSavedInteger(line)) {
        model.SetZoom(*zoom);
        return;
    }
    if (line.size() < 2) return;
    // For "s33_D" the suffix is "_D" and the key "s33". A key that is not in the skill table
    // leaves the model untouched.
    const std::string_view suffix = line.substr(line.size() - 2);
    const std::string_view key = line.substr(0, line.size() - 2);
    if (suffix == "_D" && FindSkillByKey(key))
        model.SetSkillState(key, SkillState::Disable);
    else if (suffix == "_P" && FindSkillByKey(key))
        model.SetSkillState(key, SkillState::Protect);
}

}  // namespace

std::filesystem::path SavedOptionsPath() { return VuVereZaz::DataFolderPath() / "options"; }

std::optional<int> ParseSavedInteger(std::string_view line) {
    std::size_t begin = 0, end = line.size();
    while (begin < end && IsAsciiSpace(line[begin])) ++begin;
    while (end > begin && IsAsciiSpace(line[end - 1])) --end;
    std::string_view text = line.substr(begin, end - begin);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The range is lopsided by one, so "-2147483648" parses and "2147483648" does not.
    const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value below about 2.2e10, so the 64-bit sum cannot
        // overflow however long the line is.
        if (value > limit) return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

void ApplySavedOptions(OptionModel& model, const std::filesystem::path& path) {
    const std::optional<std::string> bytes = ReadRegularFile(path);
    if (!bytes) return;
    std::string_view text = *bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    // Declared outside the try, so the guard lives until the function returns, even when a line
    // throws.
    OptionModel::RulesSuspended suspended(model);
    try {
        for (std::string_view line : SplitLines(text)) ApplyLine(model, line);
    } catch (const std::exception&) {
        // What was set so far stays; the window is built all the same.
    }
}

}  // namespace tw
