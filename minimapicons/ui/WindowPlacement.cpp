/*
 * Restores and saves a window's size and position, judging the two apart: the size is applied even
 * when the position is refused, so false means just that the window was not moved.
 */
#include "minimapicons/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace tw {

bool ApplyStoredBounds(QWidget* window, const std::filesystem::path& boundsFile, double minWidth, double minHeight) {
    const StoredWindowBounds bounds = LoadWindowBounds(boundsFile, minWidth, minHeight);
    const int width = bounds.Width ? static_cast<int>(*bounds.Width) : window->width();
    const int height = bounds.Height ? static_cast<int>(*bounds.Height) : window->height();
    window->resize(width, height);
    if (!bounds.Position) return false;
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->availableGeometry());
    if (!IsTopStripOnScreens(*bounds.Position, width, screens)) return false;
    window->move(*bounds.Position);
    return true;
}

void SaveCurrentBounds(const QWidget* window, const std::filesystem::path& boundsFile) {
    // pos() and move() both count the window frame, so saving and restoring does not shift the
    // window.
    SaveWindowBounds(boundsFile, window->pos(), window->width(), window->height());
}

}  // namespace tw
