// tw_gallery --out DIR [--lang N] [--theme ID] [--verify] [NAME...] | --list
// Renders the named entries (all when none is named) to DIR/NAME.png under
// the offscreen platform. --theme applies a theme of the list first, unsaved
// ("AtomOneLight" for a light look, or a theme file's id). --verify fails on a missing PNG or one
// of a single colour.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "app/ui/ShellStyles.h"
#include "tests/gallery/Gallery.h"
#include "themes/TwThemeManager.h"

namespace tw::gallery {

namespace {
std::vector<Entry>& MutableEntries() {
    static std::vector<Entry> entries;
    return entries;
}

bool HasSeveralColours(const QImage& image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) return true;
        }
    }
    return false;
}

int Usage() {
    std::fprintf(stderr, "usage: tw_gallery --out DIR [--lang N] [--theme ID] [--verify] [NAME...] | --list\n");
    return 2;
}

// Any theme of the list, by id or display name, applied without saving.
void ApplyPalette(ShellStyles& shell, const std::string& id) {
    if (!TwThemeManager::FindThemeOption(id)) {
        std::fprintf(stderr, "unknown theme %s\n", id.c_str());
        std::exit(2);
    }
    TwThemeManager::ApplyTheme(shell, id, false);
}

}  // namespace

const std::vector<Entry>& Entries() { return MutableEntries(); }

Registrar::Registrar(std::string name, std::function<std::unique_ptr<QWidget>(int language)> build) {
    MutableEntries().push_back({std::move(name), std::move(build)});
}

void ForceHover(QWidget* widget) { widget->setProperty("twGalleryHover", true); }

// Qt shows a push button hovered only while the pointer really is over it,
// so each forced widget is rendered on its own with the pointer moved onto
// it, and the renders are laid over the whole window's.
QImage GrabWithForcedHovers(QWidget* top) {
    std::vector<std::pair<QWidget*, QPixmap>> hovered;
    for (auto* widget : top->findChildren<QWidget*>()) {
        if (!widget->property("twGalleryHover").toBool()) continue;
        QTest::mouseMove(widget, widget->rect().center());
        QApplication::processEvents();
        widget->setAttribute(Qt::WA_UnderMouse, true);
        hovered.emplace_back(widget, widget->grab());
    }
    QTest::mouseMove(top, QPoint(0, 0));
    // The offscreen cursor itself rests at the screen's centre, which a
    // window shown there would take as the pointer over a control.
    QCursor::setPos(top->mapToGlobal(QPoint(-1, -1)));
    QApplication::processEvents();
    QPixmap whole = top->grab();
    QPainter painter(&whole);
    for (const auto& [widget, pixmap] : hovered) painter.drawPixmap(widget->mapTo(top, QPoint(0, 0)), pixmap);
    painter.end();
    return whole.toImage();
}

}  // namespace tw::gallery

int main(int argc, char** argv) {
    using namespace tw;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QString out;
    int language = 0;
    bool verify = false;
    bool list = false;
    std::string theme;
    std::set<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--lang" && i + 1 < argc) {
            language = std::atoi(argv[++i]);
        } else if (arg == "--theme" && i + 1 < argc) {
            theme = argv[++i];
        } else if (arg == "--verify") {
            verify = true;
        } else if (arg == "--list") {
            list = true;
        } else if (arg.starts_with("--")) {
            return gallery::Usage();
        } else {
            names.insert(arg);
        }
    }
    if (list) {
        for (const auto& entry : gallery::Entries()) std::printf("%s\n", entry.Name.c_str());
        return 0;
    }
    if (out.isEmpty()) return gallery::Usage();

    QApplication application(argc, argv);
    ShellStyles shell(application);
    if (!theme.empty()) gallery::ApplyPalette(shell, theme);
    QDir().mkpath(out);

    int failures = 0;
    std::set<std::string> rendered;
    for (const auto& entry : gallery::Entries()) {
        if (!names.empty() && !names.count(entry.Name)) continue;
        rendered.insert(entry.Name);
        std::unique_ptr<QWidget> widget = entry.Build(language);
        widget->setAttribute(Qt::WA_DontShowOnScreen, false);
        widget->show();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const QString path = QDir(out).filePath(QString::fromStdString(entry.Name) + ".png");
        const QImage image = gallery::GrabWithForcedHovers(widget.get());
        if (!image.save(path)) {
            std::fprintf(stderr, "%s: could not write %s\n", entry.Name.c_str(), qPrintable(path));
            ++failures;
            continue;
        }
        if (verify && !gallery::HasSeveralColours(QImage(path))) {
            std::fprintf(stderr, "%s: %s is missing or of a single colour\n", entry.Name.c_str(), qPrintable(path));
            ++failures;
        }
        widget->close();
    }
    for (const auto& name : names) {
        if (!rendered.count(name)) {
            std::fprintf(stderr, "no gallery entry %s\n", name.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
