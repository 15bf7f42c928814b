// Emptying a layout whose widgets may still be on the call stack.
#pragma once

#include <QLayout>
#include <QWidget>

namespace tw {

// Takes every item out of layout; each widget is hidden at once and deleted
// later, since the control whose signal asked for the refresh may be one of them.
inline void ClearLayoutLater(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace tw
