// Dynamic references: what a window sets on an element itself, tied to a
// resource key and re-applied after every replacement of the resources.
// A binding is a child of its widget, so it dies with it and later changes
// touch nothing that is gone. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "themes/ThemeResources.h"

class QWidget;

namespace tw {

class ResourceBinding final : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(const ResourceValue&)>;

    // Calls `apply` with the key's value now (when present) and after each
    // replacement. Needs the shell (ShellStyles) to exist.
    static ResourceBinding* Bind(QWidget* target, std::string_view key, Apply apply);

    // A style-sheet property of the widget itself ("background-color",
    // "color", "border-color", or "::chunk background-color" for a
    // sub-control) from a brush key; it replaces any earlier value of that
    // property. A widget's own sheet wins over every application style, as a
    // value set on the element should.
    static void BindStyle(QWidget* target, const QString& property, std::string_view key);

    // A fixed style-sheet property of the widget itself, kept beside its
    // bound ones; it replaces any earlier value of that property.
    static void SetStyle(QWidget* target, const QString& property, const QString& value);

    const std::string& Key() const { return key_; }
    void Reapply();

private:
    ResourceBinding(QWidget* target, std::string_view key, Apply apply);

    std::string key_;
    Apply apply_;
};

}  // namespace tw
