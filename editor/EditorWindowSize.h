// The editor window's remembered size and position: "width;height;left;top"
// (or only "width;height") in "GGPKEditor/editorWindowSize.txt".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view GgpkEditorFolderName = "GGPKEditor";
inline constexpr std::string_view EditorWindowSizeFileName = "editorWindowSize.txt";

struct EditorWindowGeometry {
    std::optional<double> width, height;  // both or neither
    std::optional<int> left, top;         // both or neither
};

// What a file's text sets on a window of the given minimum size: the size
// when both numbers parse, are finite and reach the minimum; the position
// when both parse and IsUsableWindowPosition holds. Anything but 2 or 4
// fields sets nothing.
EditorWindowGeometry ParseEditorWindowSize(std::string_view text, double minWidth, double minHeight);

bool IsUsableWindowPosition(double x, double y);

// The line to write for a window in its normal state; width and height are
// raised to the minimum. Nothing for a size that is not positive.
std::optional<std::string> FormatEditorWindowSize(double width, double height, int left, int top, double minWidth,
                                                  double minHeight);

std::filesystem::path EditorWindowSizePath();
// The file's text, without a UTF-8 byte-order mark; nothing when it is
// missing or cannot be read under the settings-file rule.
std::optional<std::string> ReadEditorWindowSizeFile();
// Written atomically; a failure is ignored.
void WriteEditorWindowSizeFile(const std::string& text);

}  // namespace tw
