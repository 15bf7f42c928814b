// Whether a press landed on a control that handles the pointer itself (any
// button kind, check boxes included, a text box, a combo box or a slider) or
// on something inside one; borderless windows move only on the other presses.
#pragma once

class QWidget;

namespace tw {

bool IsInteractivePointerSource(const QWidget* source);

}  // namespace tw
