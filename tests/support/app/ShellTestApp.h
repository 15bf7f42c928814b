// One QApplication with the shell's styles for a test process, created on
// first use, and small helpers for pixel checks of rendered widgets.
#pragma once

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QPoint>
#include <QTest>
#include <QWidget>

#include "app/ui/App.h"
#include "app/ui/MessageBox.h"
#include "app/ui/ShellStyles.h"

namespace tw::test {

// The application object of the test process (no start-up steps run).
App& TestApp();
// Its styles, after a start-up without steps.
ShellStyles& Shell();

// The widget rendered as it would show, one device pixel per unit.
QImage Render(QWidget& widget);
QColor PixelAt(QWidget& widget, QPoint at);
// Hex "#AARRGGBB" of a colour, for readable failures.
std::string Argb(const QColor& color);

// Pumps events for up to a second until the future has finished; whether it has.
template <typename T>
bool WaitForFinished(const QFuture<T>& future) {
    for (int i = 0; i < 200 && !future.isFinished(); ++i) QTest::qWait(5);
    return future.isFinished();
}

// The message box on screen, or null.
MessageBox* VisibleMessageBox();

}  // namespace tw::test
