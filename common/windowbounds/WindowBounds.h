// The one-line bounds file an editor window keeps beside its settings:
// left and top in device pixels, then width and height, separated by "|"
// ("120|80|1080|700"), UTF-8 without byte-order mark. Each part applies on
// its own; anything unusable leaves that part at the window's default.
// Reading and writing never throw: a bounds file is a convenience.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

namespace tw {

struct StoredWindowBounds {
    std::optional<QPoint> Position;
    std::optional<double> Width;
    std::optional<double> Height;

    bool operator==(const StoredWindowBounds&) const = default;
};

// Exactly four entries after trimming and dropping empty ones, else nothing.
// A size below its minimum, or one that is not a finite number, is dropped.
StoredWindowBounds ParseWindowBounds(const QString& text, double minWidth, double minHeight);
// Shortest round-trip form of the sizes, no line break.
QString FormatWindowBounds(QPoint position, double width, double height);

// The file read under the settings-file rule; any failure gives no parts.
StoredWindowBounds LoadWindowBounds(const std::filesystem::path& path, double minWidth, double minHeight);
// Creates the folder and replaces the file atomically; failures are ignored.
void SaveWindowBounds(const std::filesystem::path& path, QPoint position, double width, double height);

// A stored position is used only when the window's top strip (where its
// title bar is) overlaps one of the available screen rectangles; a window
// left on a monitor that is gone would otherwise open out of reach.
bool IsTopStripOnScreens(QPoint position, double width, const std::vector<QRect>& availableScreens);

}  // namespace tw
