/*
 * Keeps the window's size and maximized state between runs as one short line,
 * "width;height;state", in a file of the ColorMods folder. Save formats the line and replaces the
 * file atomically; Load reads it back and hands it to Parse, which splits it, checks the numbers
 * against the caller's minimum and reads the state. Neither lets an exception out: a failed Load
 * gives a default RestoredWindowSize and a failed Save gives false.
 */
#include "colors/ColorModsWindowSize.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "common/files/SettingsFile.h"
#include "core/base/AtomicFile.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Empty fields are dropped and later ones move up: "800; ;600" gives 800 and 600. The views point
// into the caller's text, which must outlive them.
std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    while (true) {
        const auto cut = text.find(';');
        const auto field = Trim(text.substr(0, cut));
        if (!field.empty()) fields.push_back(field);
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return fields;
}

// A decimal number with an optional sign, decimal point and exponent; a size
// that is not finite is no size.
std::optional<double> ParseNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so the decimal sign is a point on every system. It stops at
    // the first foreign character, hence the test of end: "800px" is refused. It also accepts
    // "inf" and "nan", which isfinite turns away.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The window states by number or name: Normal 0, Minimized 1, Maximized 2, FullScreen 3.
bool IsMaximizedState(std::string_view text) {
    if (EqualsIgnoringCase(text, "Maximized")) return true;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return false;
    // The sign was cut off before parsing, so it is looked up in the text again: "2", "+2" and
    // "02" mean maximized, "-2" and "3" do not.
    return text.front() != '-' && value == 2;
}

std::string Shortest(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

fs::path ColorModsWindowSize::WindowSizeFilePath() const {
    return dataFolder_() / ColorModsFolderName / WindowSizeFileName;
}

RestoredWindowSize ColorModsWindowSize::Parse(std::string_view text, double minWidth, double minHeight) {
    RestoredWindowSize restored;
    const auto fields = Fields(text);
    if (fields.size() < 2) return restored;
    const auto width = ParseNumber(fields[0]);
    const auto height = ParseNumber(fields[1]);
    // Width and height are taken together or not at all, so one side below its minimum drops both.
    if (width && height && *width >= minWidth && *height >= minHeight) {
        restored.Width = width;
        restored.Height = height;
    }
    // Read even when the size was refused: "300;200;2" with a minimum of 800 by 600 gives no size
    // but still maximized.
    if (fields.size() >= 3) restored.Maximized = IsMaximizedState(fields[2]);
    return restored;
}

std::string ColorModsWindowSize::Format(double width, double height, bool maximized) {
    return Shortest(width) + ";" + Shortest(height) + ";" + (maximized ? "2" : "0");
}

RestoredWindowSize ColorModsWindowSize::Load(double minWidth, double minHeight) const noexcept {
    try {
        const auto text = ReadSettingsFile(WindowSizeFilePath());
        if (!text) return {};
        return Parse(*text, minWidth, minHeight);
    } catch (...) {
        return {};
    }
}

bool ColorModsWindowSize::Save(double width, double height, bool maximized) const noexcept {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) return false;
    try {
        const fs::path path = WindowSizeFilePath();
        // The folder may not exist before the first save; an existing one is no error.
        fs::create_directories(path.parent_path());
        const std::string line = Format(width, height, maximized);
        VuVereZaz::WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tw
