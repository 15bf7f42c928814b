/*
 * Walks from the pressed widget up through its parents until it meets a control that handles the
 * pointer or has tested the window; null gives false.
 */
#include "app/ui/PointerSource.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tw {

bool IsInteractivePointerSource(const QWidget* source) {
    for (const QWidget* at = source; at; at = at->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(at) || qobject_cast<const QAbstractSlider*>(at) ||
            qobject_cast<const QComboBox*>(at) || qobject_cast<const QLineEdit*>(at) ||
            qobject_cast<const QTextEdit*>(at) || qobject_cast<const QPlainTextEdit*>(at) ||
            at->inherits("tw::EditorTextView") ||
            qobject_cast<const QAbstractSpinBox*>(at))
            return true;
        // A dialog's parent is its owner, so going further would test widgets of another window.
        if (at->isWindow()) break;
    }
    return false;
}

}  // namespace tw
