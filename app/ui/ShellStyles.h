// The application's shared look: the resource dictionary (seeded with the
// defaults, filled by every theme), the style sheet generated from the
// effective looks, the palette of the requested variant, and the indicator
// painter. It is the process's IThemeApplication while it lives; create it
// once, right after the QApplication. UI thread only.
#pragma once

#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/ui/ShellLooks.h"
#include "themes/ThemeResources.h"

class QApplication;
class QWidget;

namespace tw {

class ShellStyles final : public QObject, public IThemeApplication {
    Q_OBJECT
public:
    // Seeds the defaults, requests the dark variant, styles the application
    // and registers as the current theme application.
    explicit ShellStyles(QApplication& application);
    ~ShellStyles() override;

    // The shell of this process, if one exists.
    static ShellStyles* Instance();

    ResourceDictionary& Resources() override { return resources_; }
    void SetRequestedThemeVariant(ThemeVariant variant) override;
    void ThemeResourcesReplaced() override;

    ThemeVariant RequestedThemeVariant() const { return variant_; }
    const QString& StyleSheet() const { return styleSheet_; }
    std::optional<TwColor> Color(std::string_view key) const { return resources_.FindColor(key); }
    double Number(std::string_view key, double fallback) const;

    // The colour a glyph or text inside `control` takes when it sets none
    // itself: the text colour the styles give that control in its current
    // state (pointer, press, enabled); white when the styles give none.
    TwColor TextColorFor(const QWidget* control) const;

    // Adds (or replaces) a window's own rows of the look table and restyles.
    static void AddWindowLooks(ScopedLookTable table);
    // The window row a control shows in its current state, if its window has one.
    static std::optional<EffectiveLook> ScopedLookOf(const QWidget* control);
    // Draws the control with an opacity effect whenever its window row asks
    // for one (a style sheet has no opacity for widgets).
    static void FollowScopedOpacity(QWidget* control);

signals:
    // After every replacement of the resources, once the new style sheet is in force.
    void ResourcesReplaced();

private:
    void Restyle();

    QApplication& application_;
    ResourceDictionary resources_;
    ThemeVariant variant_ = ThemeVariant::Dark;
    QString styleSheet_;
    bool variantRestylePending_ = false;
};

// The style sheet of the effective looks under the given resources.
QString BuildShellStyleSheet(const ResourceDictionary& resources, ThemeVariant variant = ThemeVariant::Dark);
// The Fusion palette of a variant with the resource colours laid over it.
QPalette BuildShellPalette(ThemeVariant variant, const ResourceDictionary& resources);

// Sets a widget's style classes ("window-control", "close", "theme-select",
// "theme-nord" …) and restyles it.
void SetStyleClasses(QWidget* widget, const QStringList& classes);
QStringList StyleClasses(const QWidget* widget);

// Which look a widget gets, from its type, name and classes.
std::optional<LookControl> LookControlOf(const QWidget* widget);
SwatchClass SwatchClassOf(const QWidget* widget);
LookState LookStateOf(const QWidget* widget);

}  // namespace tw
