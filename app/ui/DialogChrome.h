// The border and the close button the shell's small frameless dialogs draw
// themselves (message box, profile pickers, start window, theme import).
// UI thread only.
#pragma once

#include <QString>
#include <string_view>

class QPushButton;
class QWidget;

namespace tw {

// A styled frame named `name` filling `window` (an outer layout without
// margins), on the `background` brush, with a 1-px border: in the `border`
// brush, following the theme, or black where `border` is empty.
QWidget* AddDialogFrame(QWidget* window, const QString& name, std::string_view background,
                        std::string_view border = {});

// The top bar's "CloseButton": the cross (10×10, 1.2 thick, in the text
// brush) in the shell's "window-control close" look, never the default.
QPushButton* DialogCloseButton(QWidget* bar);

}  // namespace tw
