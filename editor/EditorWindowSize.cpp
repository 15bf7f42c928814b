/*
 * Turns the window's size and position into one line of text and back, and keeps that line in a
 * file under the data folder. Parsing leaves unset what it cannot use, and the file functions
 * swallow exceptions, so a damaged or unreachable file does not stop the caller. Numbers go
 * through charconv, which ignores the locale, so the decimal point stays a point.
 */
#include "editor/EditorWindowSize.h"

#include <charconv>
#include <cmath>
#include <span>
#include <vector>

#include "common/files/SettingsFile.h"
#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"

namespace tw {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Invariant number text: optional sign, digits, a point, an exponent.
std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text);
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    // This also accepts "inf" and "nan", so callers must check that the value is finite.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to fill the whole text: "800px" gives nothing, and neither does a value out
    // of range.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string ShortestText(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // which fits well within the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

bool IsUsableWindowPosition(double x, double y) {
    // Both bounds are exclusive, and they keep the later conversion to int in range.
    return std::isfinite(x) && std::isfinite(y) && x > -32000 && x < 32000 && y > -32000 && y < 32000;
}

EditorWindowGeometry ParseEditorWindowSize(std::string_view text, double minWidth, double minHeight) {
    std::vector<std::string_view> fields;
    while (true) {
        const auto cut = text.find(';');
        const auto field = Trim(text.substr(0, cut));
        // Blank fields are dropped before counting, so "800;600;" still sets a size, while
        // "800;;600;5" has three fields and sets nothing.
        if (!field.empty()) fields.push_back(field);
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    EditorWindowGeometry geometry;
    if (fields.size() != 2 && fields.size() != 4) return geometry;
    const auto width = ParseNumber(fields[0]);
    const auto height = ParseNumber(fields[1]);
    // An infinite size would pass the minimum check but no window can take it.
    if (width && height && std::isfinite(*width) && std::isfinite(*height) && *width >= minWidth &&
        *height >= minHeight) {
        geometry.width = width;
        geometry.height = height;
    }
    // The position is judged apart from the size: with a minimum of 400 by 300, "10;10;50;60" sets
    // no size but still sets left 50 and top 60.
    if (fields.size() == 4) {
        const auto left = ParseNumber(fields[2]);
        const auto top = ParseNumber(fields[3]);
        if (left && top && IsUsableWindowPosition(*left, *top)) {
            geometry.left = int(std::nearbyint(*left));  // ties to even
            geometry.top = int(std::nearbyint(*top));
        }
    }
    return geometry;
}

std::optional<std::string> FormatEditorWindowSize(double width, double height, int left, int top, double minWidth,
                                                  double minHeight) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(width > 0) || !(height > 0)) return std::nullopt;
    width = std::max(width, minWidth);
    height = std::max(height, minHeight);
    return ShortestText(width) + ";" + ShortestText(height) + ";" + std::to_string(left) + ";" + std::to_string(top);
}

std::filesystem::path EditorWindowSizePath() {
    return VuVereZaz::DataFolderPath() / GgpkEditorFolderName / EditorWindowSizeFileName;
}

std::optional<std::string> ReadEditorWindowSizeFile() {
    try {
        auto text = ReadSettingsFile(EditorWindowSizePath());
        // Left in place, the mark would keep the first number from parsing.
        if (text && text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

void WriteEditorWindowSizeFile(const std::string& text) {
    try {
        const auto path = EditorWindowSizePath();
        // The folder may not exist before the first write; one that is already there is no error.
        std::filesystem::create_directories(path.parent_path());
        VuVereZaz::WriteFileAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (...) {
    }
}

}  // namespace tw
