/*
 * Gives the tests one shared application and helpers to draw and inspect its widgets. TestApp
 * creates it on first use, and Shell also initializes it while it has no styles yet.
 */
#include "tests/support/app/ShellTestApp.h"

#include <QApplication>

#include "app/ui/App.h"
#include <QPixmap>
#include <cstdio>
#include <memory>

namespace tw::test {

App& TestApp() {
    // Qt refers to argc and argv for as long as the application lives, so they are static.
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static App* app = new App(argc, argv);
    return *app;
}

ShellStyles& Shell() {
    App& app = TestApp();
    if (!app.Styles()) app.Initialize({});
    return *app.Styles();
}

QImage Render(QWidget& widget) {
    widget.ensurePolished();
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QColor PixelAt(QWidget& widget, QPoint at) { return Render(widget).pixelColor(at); }

std::string Argb(const QColor& color) {
    char text[16];
    // rgba() puts alpha first: opaque red gives "#FFFF0000".
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(color.rgba()));
    return text;
}

MessageBox* VisibleMessageBox() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<MessageBox*>(top); box && box->isVisible()) return box;
    return nullptr;
}

}  // namespace tw::test
