#include "tests/support/app/ShellTestApp.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <memory>

namespace tw::test {

ShellStyles& Shell() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);
    static auto* shell = new ShellStyles(*application);
    return *shell;
}

QImage Render(QWidget& widget) {
    widget.ensurePolished();
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QColor PixelAt(QWidget& widget, QPoint at) { return Render(widget).pixelColor(at); }

std::string Argb(const QColor& color) {
    char text[16];
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(color.rgba()));
    return text;
}

}  // namespace tw::test
