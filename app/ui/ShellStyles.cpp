#include "app/ui/ShellStyles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "app/ui/ColorConvert.h"
#include "app/ui/ShellProxyStyle.h"

namespace tw {
namespace {

ShellStyles* instance = nullptr;

const char* const kClassProperty = "class";

// One rule of the sheet from an effective look; only what the look sets.
class SheetWriter {
public:
    explicit SheetWriter(const ResourceDictionary& resources) : resources_(resources) {}

    void Color(QString& body, const char* property, const Paint& paint) {
        if (auto color = ResolvePaint(paint, resources_)) {
            body += QStringLiteral("%1:%2;").arg(QLatin1String(property), ToStyleColor(*color));
        }
    }

    // Box controls: background, text, border, corners, padding and size.
    void Box(const QString& selector, const EffectiveLook& look) {
        QString body;
        Color(body, "background-color", look.Background);
        Color(body, "color", std::holds_alternative<std::monostate>(look.ChildForeground) ? look.Foreground
                                                                                          : look.ChildForeground);
        if (auto border = ResolvePaint(look.Border, resources_); border && look.BorderWidth > 0) {
            body += QStringLiteral("border:%1px solid %2;").arg(look.BorderWidth).arg(ToStyleColor(*border));
        } else {
            body += QStringLiteral("border:none;");
        }
        body += QStringLiteral("border-radius:%1px;").arg(look.CornerRadius);
        body += QStringLiteral("padding:%1px %2px;").arg(look.PaddingY).arg(look.PaddingX);
        if (look.Width) body += QStringLiteral("min-width:%1px;max-width:%1px;").arg(*look.Width);
        if (look.Height) body += QStringLiteral("min-height:%1px;max-height:%1px;").arg(*look.Height);
        Color(body, "selection-background-color", look.SelectionBackground);
        Color(body, "selection-color", look.SelectionForeground);
        Rule(selector, body);
    }

    void Rule(const QString& selector, const QString& body) { sheet_ += selector + QLatin1Char('{') + body + "}\n"; }

    QString Take() { return std::move(sheet_); }

private:
    const ResourceDictionary& resources_;
    QString sheet_;
};

LookState Hover() { return LookState{.Hover = true}; }
LookState Pressed() { return LookState{.Hover = true, .Pressed = true}; }
LookState Disabled() { return LookState{.Disabled = true}; }
LookState Focus() { return LookState{.Focus = true}; }
LookState Checked() { return LookState{.Checked = true}; }

void WriteButtons(SheetWriter& w) {
    // From least to most specific selector, so each kind's own rules win;
    // within a kind, pressed after hover and disabled last.
    struct ButtonKind {
        LookControl Control;
        QStringList Selectors;
    };
    const QString titleBar = QStringLiteral("[class~=\"window-control\"]");
    const QString close = QStringLiteral("[class~=\"close\"]");
    const ButtonKind kinds[] = {
        {LookControl::Button, {QStringLiteral("QPushButton"), QStringLiteral("QToolButton")}},
        {LookControl::NamedCloseButton, {QStringLiteral("QPushButton#CloseButton"), QStringLiteral("QToolButton#CloseButton")}},
        {LookControl::TitleBarButton,
         {"QPushButton" + titleBar, "QToolButton" + titleBar, "QPushButton#CloseButton" + titleBar,
          "QToolButton#CloseButton" + titleBar}},
        {LookControl::TitleBarCloseButton,
         {"QPushButton" + titleBar + close, "QToolButton" + titleBar + close,
          "QPushButton#CloseButton" + titleBar + close, "QToolButton#CloseButton" + titleBar + close}},
    };
    const std::pair<const char*, LookState> states[] = {
        {"", LookState{}}, {":hover", Hover()}, {":pressed", Pressed()}, {":disabled", Disabled()}};
    for (const auto& kind : kinds) {
        for (const auto& [pseudo, state] : states) {
            QStringList selectors;
            for (const auto& s : kind.Selectors) selectors << s + QLatin1String(pseudo);
            w.Box(selectors.join(','), ResolveLook(kind.Control, state));
        }
    }
}

void WriteScrollBars(SheetWriter& w) {
    QString bar;
    w.Color(bar, "background-color", ResolveLook(LookControl::ScrollBar, {}).Background);
    w.Rule(QStringLiteral("QScrollBar:vertical"), bar + QStringLiteral("width:12px;margin:0;border:none;"));
    w.Rule(QStringLiteral("QScrollBar:horizontal"), bar + QStringLiteral("height:12px;margin:0;border:none;"));
    QString thumb;
    w.Color(thumb, "background-color", ResolveLook(LookControl::ScrollThumb, {}).Background);
    QString thumbHover;
    w.Color(thumbHover, "background-color", ResolveLook(LookControl::ScrollThumb, Hover()).Background);
    w.Rule(QStringLiteral("QScrollBar::handle:vertical"), thumb + QStringLiteral("min-height:24px;border-radius:4px;margin:2px;"));
    w.Rule(QStringLiteral("QScrollBar::handle:horizontal"), thumb + QStringLiteral("min-width:24px;border-radius:4px;margin:2px;"));
    w.Rule(QStringLiteral("QScrollBar::handle:hover"), thumbHover);
    w.Rule(QStringLiteral("QScrollBar::add-line,QScrollBar::sub-line"), QStringLiteral("width:0;height:0;border:none;background:none;"));
    w.Rule(QStringLiteral("QScrollBar::add-page,QScrollBar::sub-page"), QStringLiteral("background:none;"));
}

void WriteItems(SheetWriter& w, const QString& view, LookControl control) {
    QString normal, hover, selected;
    const auto n = ResolveLook(control, {});
    const auto h = ResolveLook(control, Hover());
    const auto s = ResolveLook(control, Checked());
    w.Color(normal, "color", n.Foreground);
    w.Color(normal, "background-color", n.Background);
    w.Color(hover, "background-color", h.Background);
    w.Color(selected, "background-color", s.Background);
    w.Color(selected, "color", s.Foreground);
    w.Rule(view + "::item", normal);
    w.Rule(view + "::item:hover", hover);
    w.Rule(view + "::item:selected", selected);
}

}  // namespace

QString BuildShellStyleSheet(const ResourceDictionary& resources) {
    SheetWriter w(resources);

    QString window;
    const auto windowLook = ResolveLook(LookControl::Window, {});
    w.Color(window, "background-color", windowLook.Background);
    w.Color(window, "color", windowLook.Foreground);
    w.Rule(QStringLiteral("QMainWindow,QDialog"), window);

    QString text;
    w.Color(text, "color", ResolveLook(LookControl::Text, {}).Foreground);
    w.Rule(QStringLiteral("QLabel"), text);

    w.Rule(QStringLiteral("QToolTip"),
           QStringLiteral("font-size:%1px;").arg(*ResolveLook(LookControl::ToolTip, {}).FontSize));

    const QString textBoxes = QStringLiteral("QLineEdit,QTextEdit,QPlainTextEdit,QAbstractSpinBox");
    w.Box(textBoxes, ResolveLook(LookControl::TextBox, {}));
    QString focused;
    w.Color(focused, "border-color", ResolveLook(LookControl::TextBox, Focus()).Border);
    w.Rule(QStringLiteral("QLineEdit:focus,QTextEdit:focus,QPlainTextEdit:focus,QAbstractSpinBox:focus"), focused);

    WriteButtons(w);

    w.Box(QStringLiteral("QComboBox"), ResolveLook(LookControl::ComboBox, {}));
    QString comboHover, comboFocus;
    w.Color(comboHover, "background-color", ResolveLook(LookControl::ComboBox, Hover()).Background);
    w.Color(comboFocus, "border-color", ResolveLook(LookControl::ComboBox, Focus()).Border);
    w.Rule(QStringLiteral("QComboBox:hover"), comboHover);
    w.Rule(QStringLiteral("QComboBox:focus"), comboFocus);
    {
        QString popup;
        const auto look = ResolveLook(LookControl::ComboBox, {});
        w.Color(popup, "background-color", look.Background);
        w.Color(popup, "color", look.Foreground);
        w.Color(popup, "selection-background-color", ResolveLook(LookControl::ListItem, Checked()).Background);
        w.Color(popup, "selection-color", ResolveLook(LookControl::ListItem, Checked()).Foreground);
        w.Rule(QStringLiteral("QComboBox QAbstractItemView"), popup);
    }

    // Check boxes and radio buttons: text only; the indicators are painted
    // by the proxy style.
    for (const auto& [selector, control] :
         {std::pair{QStringLiteral("QCheckBox"), LookControl::CheckBox},
          std::pair{QStringLiteral("QRadioButton"), LookControl::RadioButton}}) {
        QString normal, disabled;
        w.Color(normal, "color", ResolveLook(control, {}).Foreground);
        w.Color(disabled, "color", ResolveLook(control, Disabled()).Foreground);
        w.Rule(selector, normal);
        w.Rule(selector + ":disabled", disabled);
    }
    {
        const auto swatch = ResolveLook(LookControl::ThemeSwatch, {});
        w.Rule(QStringLiteral("QRadioButton[class~=\"theme-select\"]"),
               QStringLiteral("min-width:%1px;max-width:%1px;min-height:%2px;max-height:%2px;padding:0;spacing:0;")
                   .arg(*swatch.Width)
                   .arg(*swatch.Height));
    }

    {
        const auto look = ResolveLook(LookControl::ProgressBar, {});
        QString bar, chunk;
        w.Color(bar, "background-color", look.Background);
        w.Color(bar, "color", ResolveLook(LookControl::Text, {}).Foreground);
        bar += QStringLiteral("border:none;border-radius:%1px;text-align:center;").arg(look.CornerRadius);
        w.Color(chunk, "background-color", look.Mark);
        chunk += QStringLiteral("border-radius:%1px;").arg(look.CornerRadius);
        w.Rule(QStringLiteral("QProgressBar"), bar);
        w.Rule(QStringLiteral("QProgressBar::chunk"), chunk);
    }

    WriteItems(w, QStringLiteral("QListView"), LookControl::ListItem);
    {
        QString tree;
        const auto look = ResolveLook(LookControl::TreeView, {});
        w.Color(tree, "background-color", look.Background);
        w.Color(tree, "color", look.Foreground);
        w.Rule(QStringLiteral("QTreeView"), tree);
    }
    WriteItems(w, QStringLiteral("QTreeView"), LookControl::TreeItem);
    WriteScrollBars(w);
    return w.Take();
}

QPalette BuildShellPalette(ThemeVariant variant, const ResourceDictionary& resources) {
    QPalette palette;
    if (variant == ThemeVariant::Light) {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        palette = fusion->standardPalette();
    } else {
        const QColor window(0x35, 0x35, 0x35), base(0x2A, 0x2A, 0x2A), text(0xF0, 0xF0, 0xF0);
        palette = QPalette(text, window, window.lighter(130), window.darker(130), window.darker(115), text, text,
                           base, window);
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    }
    namespace K = ResourceKeys;
    const auto set = [&](QPalette::ColorRole role, std::string_view key) {
        if (auto color = resources.FindColor(key)) palette.setColor(QPalette::All, role, ToQColor(*color));
    };
    set(QPalette::Window, K::WindowBackground);
    set(QPalette::WindowText, K::Text);
    set(QPalette::Base, K::ControlBackground);
    set(QPalette::AlternateBase, K::SurfaceBackground);
    set(QPalette::Text, K::ControlForeground);
    set(QPalette::Button, K::ButtonBackground);
    set(QPalette::ButtonText, K::ButtonForeground);
    set(QPalette::Highlight, K::SelectionBackground);
    set(QPalette::HighlightedText, K::SelectionForeground);
    set(QPalette::ToolTipBase, K::SurfaceBackground);
    set(QPalette::ToolTipText, K::Text);
    set(QPalette::PlaceholderText, K::InputPlaceholder);
    set(QPalette::Link, K::Accent);
    if (auto disabled = resources.FindColor(K::DisabledText)) {
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(QPalette::Disabled, role, ToQColor(*disabled));
        }
    }
    return palette;
}

ShellStyles::ShellStyles(QApplication& application) : application_(application) {
    for (const auto& entry : kShellResourceDefaults) resources_.Set(entry.Key, entry.Value);
    application_.setStyle(new ShellProxyStyle(*this));
    variant_ = ThemeVariant::Dark;
    Restyle();
    instance = this;
    IThemeApplication::SetCurrent(this);
}

ShellStyles::~ShellStyles() {
    if (instance == this) instance = nullptr;
    if (IThemeApplication::Current() == this) IThemeApplication::SetCurrent(nullptr);
}

ShellStyles* ShellStyles::Instance() { return instance; }

double ShellStyles::Number(std::string_view key, double fallback) const {
    return resources_.FindNumber(key).value_or(fallback);
}

void ShellStyles::SetRequestedThemeVariant(ThemeVariant variant) {
    if (variant == variant_) return;
    variant_ = variant;
    application_.setPalette(BuildShellPalette(variant_, resources_));
}

void ShellStyles::ThemeResourcesReplaced() { Restyle(); }

void ShellStyles::Restyle() {
    application_.setPalette(BuildShellPalette(variant_, resources_));
    styleSheet_ = BuildShellStyleSheet(resources_);
    application_.setStyleSheet(styleSheet_);
    emit ResourcesReplaced();
}

TwColor ShellStyles::TextColorFor(const QWidget* control) const {
    const TwColor white = TwColor::FromRgb(255, 255, 255);
    if (!control) return white;
    const auto kind = LookControlOf(control);
    if (!kind) return white;
    const EffectiveLook look = ResolveLook(*kind, LookStateOf(control), SwatchClassOf(control));
    const Paint& paint =
        std::holds_alternative<std::monostate>(look.ChildForeground) ? look.Foreground : look.ChildForeground;
    return ResolvePaint(paint, resources_).value_or(white);
}

void SetStyleClasses(QWidget* widget, const QStringList& classes) {
    widget->setProperty(kClassProperty, classes);
    // Selectors on properties are matched at polish time.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

QStringList StyleClasses(const QWidget* widget) { return widget->property(kClassProperty).toStringList(); }

std::optional<LookControl> LookControlOf(const QWidget* widget) {
    const QStringList classes = StyleClasses(widget);
    if (qobject_cast<const QCheckBox*>(widget)) return LookControl::CheckBox;
    if (qobject_cast<const QRadioButton*>(widget)) {
        return classes.contains(QStringLiteral("theme-select")) ? LookControl::ThemeSwatch : LookControl::RadioButton;
    }
    if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QToolButton*>(widget)) {
        const bool titleBar = classes.contains(QStringLiteral("window-control"));
        if (titleBar && classes.contains(QStringLiteral("close"))) return LookControl::TitleBarCloseButton;
        if (titleBar) return LookControl::TitleBarButton;
        if (widget->objectName() == QStringLiteral("CloseButton")) return LookControl::NamedCloseButton;
        return LookControl::Button;
    }
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget)) {
        return LookControl::TextBox;
    }
    if (qobject_cast<const QComboBox*>(widget)) return LookControl::ComboBox;
    if (qobject_cast<const QProgressBar*>(widget)) return LookControl::ProgressBar;
    if (qobject_cast<const QTreeView*>(widget)) return LookControl::TreeView;
    if (qobject_cast<const QScrollBar*>(widget)) return LookControl::ScrollBar;
    if (qobject_cast<const QLabel*>(widget)) return LookControl::Text;
    if (widget->isWindow()) return LookControl::Window;
    return std::nullopt;
}

SwatchClass SwatchClassOf(const QWidget* widget) {
    const QStringList classes = StyleClasses(widget);
    // The later class wins when several are set, as the later style would.
    if (classes.contains(QStringLiteral("theme-classic"))) return SwatchClass::Classic;
    if (classes.contains(QStringLiteral("theme-night-owl-light"))) return SwatchClass::NightOwlLight;
    if (classes.contains(QStringLiteral("theme-atom"))) return SwatchClass::Atom;
    if (classes.contains(QStringLiteral("theme-nord"))) return SwatchClass::Nord;
    return SwatchClass::None;
}

LookState LookStateOf(const QWidget* widget) {
    LookState s;
    s.Hover = widget->underMouse();
    s.Disabled = !widget->isEnabled();
    s.Focus = widget->hasFocus();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        s.Pressed = button->isDown();
        s.Checked = button->isChecked();
    }
    return s;
}

}  // namespace tw
