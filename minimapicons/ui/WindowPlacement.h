// Puts an editor window where its bounds file says, within reason: sizes
// that passed the file's minimums replace the defaults, and a stored
// position is used only when the title strip lands on an available screen;
// otherwise the dialog keeps Qt's placement, centred over its owner.
#pragma once

#include "common/windowbounds/WindowBounds.h"

#include <QWidget>

#include <filesystem>

namespace tw {

// Applies the file's parts to a window before it is first shown; true when
// the stored position was taken.
bool ApplyStoredBounds(QWidget* window, const std::filesystem::path& boundsFile, double minWidth, double minHeight);
// Writes the window's current position and size; failures are ignored.
void SaveCurrentBounds(const QWidget* window, const std::filesystem::path& boundsFile);

}  // namespace tw
