// Entries of the gallery tool: a name and a function that builds the widget
// to render in a language (0 English … 4 Russian). Each entry file registers
// its entries with TW_GALLERY_ENTRY.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw::gallery {

struct Entry {
    std::string Name;
    std::function<std::unique_ptr<QWidget>(int language)> Build;
};

const std::vector<Entry>& Entries();

struct Registrar {
    Registrar(std::string name, std::function<std::unique_ptr<QWidget>(int language)> build);
};

// Shows a widget as if the pointer were over it (and, for buttons, pressed).
void ForceHover(QWidget* widget);
QImage GrabWithForcedHovers(QWidget* top);

}  // namespace tw::gallery

#define TW_GALLERY_CONCAT_(a, b) a##b
#define TW_GALLERY_CONCAT(a, b) TW_GALLERY_CONCAT_(a, b)
#define TW_GALLERY_ENTRY(name, build) \
    static const ::tw::gallery::Registrar TW_GALLERY_CONCAT(twGalleryEntry, __LINE__){name, build}
