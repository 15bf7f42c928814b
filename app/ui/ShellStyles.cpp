/*
 * Keeps the application's resource values and turns them into one palette and one style sheet for
 * the whole QApplication. Restyle is the centre of it: it runs at construction, after a theme
 * replaced the resources, after a window added its rows, and on the next event loop turn after a
 * lone variant change. It ends with ResourcesReplaced, so listeners see the finished sheet. The
 * free functions at the end go the other way, from a live widget to its control kind, swatch class
 * and state, and must agree with the selectors written into the sheet.
 */
#include "app/ui/ShellStyles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <iterator>
#include <memory>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "app/ui/ColorConvert.h"
#include "app/ui/ShellProxyStyle.h"

namespace tw {
namespace {

// Set at the end of the constructor and cleared by the destructor, so static functions must expect
// null outside that span.
ShellStyles* instance = nullptr;

// A dynamic property holding a string list; the [class~="..."] selectors match one entry of it.
const char* const kClassProperty = "class";

// One rule of the sheet from an effective look; only what the look sets.
class SheetWriter {
public:
    // Keeps a reference, so the dictionary must outlive the writer.
    SheetWriter(const ResourceDictionary& resources, ThemeVariant variant) : resources_(resources), variant_(variant) {}

    // Uses the overload with the variant, so kit keys get a colour as well.
    std::optional<TwColor> Resolve(const Paint& paint) const { return ResolvePaint(paint, resources_, variant_); }

    // A paint without a colour adds nothing, which lets a less specific rule or the palette
    // decide.
    void Color(QString& body, const char* property, const Paint& paint) {
        if (auto color = Resolve(paint)) {
            body += QStringLiteral("%1:%2;").arg(QLatin1String(property), ToStyleColor(*color));
        }
    }

    // Box controls: background, text, border, corners, padding and size.
    void Box(const QString& selector, const EffectiveLook& look) {
        // Colours are left out when unset, but border, radius and padding are written every time,
        // so each rule made here also resets those from weaker rules.
        QString body;
        Color(body, "background-color", look.Background);
        // A button's sheet has one text colour, so the colour meant for its content takes
        // precedence when set.
        Color(body, "color", std::holds_alternative<std::monostate>(look.ChildForeground) ? look.Foreground
                                                                                          : look.ChildForeground);
        const auto border = Resolve(look.Border);
        // Sides are stored as left, top, right, bottom, while the sheet wants top, right, bottom,
        // left: {1,2,3,4} is written as 2px 3px 4px 1px.
        if (border && look.BorderSides) {
            const auto& w = *look.BorderSides;  // left, top, right, bottom
            body += QStringLiteral("border-style:solid;border-color:%1;border-width:%2px %3px %4px %5px;")
                        .arg(ToStyleColor(*border))
                        .arg(w[1])
                        .arg(w[2])
                        .arg(w[3])
                        .arg(w[0]);
        } else if (border && look.BorderWidth > 0) {
            body += QStringLiteral("border:%1px solid %2;").arg(look.BorderWidth).arg(ToStyleColor(*border));
        } else {
            // Written out and not skipped, so a border from a weaker rule or the base style does
            // not show through.
            body += QStringLiteral("border:none;");
        }
        body += QStringLiteral("border-radius:%1px;").arg(look.CornerRadius);
        // Vertical padding comes first in this shorthand: a plain button gets 4px 8px.
        body += QStringLiteral("padding:%1px %2px;").arg(look.PaddingY).arg(look.PaddingX);
        // Equal minimum and maximum fix the size, whatever the layout offers.
        if (look.Width) body += QStringLiteral("min-width:%1px;max-width:%1px;").arg(*look.Width);
        if (look.Height) body += QStringLiteral("min-height:%1px;max-height:%1px;").arg(*look.Height);
        // Follows Height, so when both are set this one decides the minimum.
        if (look.MinHeight) body += QStringLiteral("min-height:%1px;").arg(*look.MinHeight);
        Color(body, "selection-background-color", look.SelectionBackground);
        Color(body, "selection-color", look.SelectionForeground);
        Rule(selector, body);
    }

    void Rule(const QString& selector, const QString& body) { sheet_ += selector + QLatin1Char('{') + body + "}\n"; }

    // Moves the text out, so this is the last call on a writer.
    QString Take() { return std::move(sheet_); }

private:
    const ResourceDictionary& resources_;
    ThemeVariant variant_;
    QString sheet_;
};

LookState Hover() { return LookState{.Hover = true}; }
// A pressed button normally has the pointer over it, so Hover is set too; this is what gives a
// pressed title-bar close button its white text.
LookState Pressed() { return LookState{.Hover = true, .Pressed = true}; }
LookState Disabled() { return LookState{.Disabled = true}; }
LookState Focus() { return LookState{.Focus = true}; }
LookState Checked() { return LookState{.Checked = true}; }

// The selectors of a button kind, from least to most specific within the
// kind's own family.
QStringList ButtonKindSelectors(LookControl control) {
    // The ~= operator matches one entry of the class list, so a button with both classes matches
    // either selector.
    const QString titleBar = QStringLiteral("[class~=\"window-control\"]");
    const QString close = QStringLiteral("[class~=\"close\"]");
    switch (control) {
        case LookControl::Button: return {QStringLiteral("QPushButton"), QStringLiteral("QToolButton")};
        case LookControl::NamedCloseButton:
            return {QStringLiteral("QPushButton#CloseButton"), QStringLiteral("QToolButton#CloseButton")};
        case LookControl::TitleBarButton:
            // The forms with #CloseButton are needed because an id outranks any number of classes.
            // Without them, a title-bar button of that name would take its look from the
            // NamedCloseButton rules.
            return {"QPushButton" + titleBar, "QToolButton" + titleBar, "QPushButton#CloseButton" + titleBar,
                    "QToolButton#CloseButton" + titleBar};
        case LookControl::TitleBarCloseButton:
            return {"QPushButton" + titleBar + close, "QToolButton" + titleBar + close,
                    "QPushButton#CloseButton" + titleBar + close, "QToolButton#CloseButton" + titleBar + close};
        default: return {};
    }
}

// Goes from the weakest to the strongest kind; WriteButtons writes in this order, so keep it when
// adding a kind.
constexpr LookControl kButtonKinds[] = {LookControl::Button, LookControl::NamedCloseButton,
                                        LookControl::TitleBarButton, LookControl::TitleBarCloseButton};

bool IsButtonKind(LookControl control) {
    return std::find(std::begin(kButtonKinds), std::end(kButtonKinds), control) != std::end(kButtonKinds);
}

void WriteButtons(SheetWriter& w) {
    // From least to most specific selector, so each kind's own rules win;
    // within a kind, pressed after hover and disabled last.
    const std::pair<const char*, LookState> states[] = {
        {"", LookState{}}, {":hover", Hover()}, {":pressed", Pressed()}, {":disabled", Disabled()}};
    for (const LookControl kind : kButtonKinds) {
        for (const auto& [pseudo, state] : states) {
            QStringList selectors;
            // The pseudo state goes on each selector before joining; added after the join it would
            // apply to the last one alone.
            for (const auto& s : ButtonKindSelectors(kind)) selectors << s + QLatin1String(pseudo);
            // Each state writes a complete look, so a hover rule does not rely on what the normal
            // rule left behind.
            w.Box(selectors.join(','), ResolveLook(kind, state));
        }
    }
}

const char* PseudoText(LookPseudo state) {
    switch (state) {
        case LookPseudo::Hover: return ":hover";
        case LookPseudo::Pressed: return ":pressed";
        case LookPseudo::Disabled: return ":disabled";
        case LookPseudo::Normal: break;
    }
    return "";
}

// The window's rows after the application's. The scope's id outranks every
// application selector; a control's own rows carry its name as a second id
// (or its tag under the scope), so they outrank the window's kind rows.
void WriteScopedRows(SheetWriter& w, const ScopedLookTable& table) {
    // The trailing space makes this a descendant selector: rows reach controls inside the window,
    // not the window itself, in line with ScopedLookOf.
    const QString scope = QStringLiteral("#%1 ").arg(QString::fromStdString(table.Window));
    // Pointers into the table, so rows are sorted without copying and the registered order stays
    // as it is.
    std::vector<const ScopedLookRow*> rows;
    for (const auto& row : table.Rows) rows.push_back(&row);
    // Kind rows first, then each control's own; states in order within each.
    std::stable_sort(rows.begin(), rows.end(), [](const ScopedLookRow* a, const ScopedLookRow* b) {
        const bool aOwn = !a->Name.empty() || !a->Tag.empty();
        const bool bOwn = !b->Name.empty() || !b->Tag.empty();
        // Rows for a whole kind come first. The sort is stable, so rows with equal rank keep their
        // registered order and the later one wins.
        if (aOwn != bOwn) return !aOwn;
        // Relies on the order of LookPseudo: Normal, Hover, Pressed, Disabled.
        return a->State < b->State;
    });
    for (const ScopedLookRow* row : rows) {
        const QString name = QString::fromStdString(row->Name);
        // A name takes precedence over a tag when a row has both.
        const QString own = !row->Name.empty() ? QStringLiteral("#") + name
                            : !row->Tag.empty() ? QStringLiteral("[twLookTag=\"%1\"]").arg(QString::fromStdString(row->Tag))
                                                : QString();
        const QLatin1String pseudo(PseudoText(row->State));
        const EffectiveLook& look = row->Look;
        if (IsButtonKind(row->Control)) {
            QStringList selectors;
            // Rows for a whole kind need every selector form of that kind. A row with a name or
            // tag is already narrow enough, so it is written once for push buttons and once for
            // tool buttons, such as "#Main QPushButton#Ok:hover".
            if (own.isEmpty()) {
                for (const auto& s : ButtonKindSelectors(row->Control)) selectors << scope + s + pseudo;
            } else {
                selectors << scope + QStringLiteral("QPushButton") + own + pseudo
                          << scope + QStringLiteral("QToolButton") + own + pseudo;
            }
            w.Box(selectors.join(','), look);
            continue;
        }
        // Outside the buttons, just text colour, minimum height and for some kinds the radius come
        // from the row. Background and border stay with the application rules.
        QString body;
        w.Color(body, "color", look.Foreground);
        if (look.MinHeight) body += QStringLiteral("min-height:%1px;").arg(*look.MinHeight);
        switch (row->Control) {
            case LookControl::CheckBox:
                w.Rule(scope + QStringLiteral("QCheckBox") + own + pseudo, body);
                break;
            case LookControl::ProgressBar: {
                const QString radius = QStringLiteral("border-radius:%1px;").arg(look.CornerRadius);
                w.Rule(scope + QStringLiteral("QProgressBar") + own + pseudo, body + radius);
                // The chunk is a sub-control with its own shape, so it needs the radius as well to
                // follow the rounded bar.
                w.Rule(scope + QStringLiteral("QProgressBar") + own + QStringLiteral("::chunk"), radius);
                break;
            }
            case LookControl::TextBox:
                w.Rule(scope + QStringLiteral("QLineEdit") + own + pseudo,
                       body + QStringLiteral("border-radius:%1px;").arg(look.CornerRadius));
                break;
            // Other kinds get no rule, but ScopedLookOf still finds their rows, for example for
            // their opacity.
            default: break;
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
    // A 12 pixel bar less a 2 pixel margin on both sides leaves a thumb of 8, so a radius of 4
    // rounds its ends fully. The minimum of 24 keeps the thumb large enough to grab in long
    // content.
    w.Rule(QStringLiteral("QScrollBar::handle:vertical"), thumb + QStringLiteral("min-height:24px;border-radius:4px;margin:2px;"));
    w.Rule(QStringLiteral("QScrollBar::handle:horizontal"), thumb + QStringLiteral("min-width:24px;border-radius:4px;margin:2px;"));
    w.Rule(QStringLiteral("QScrollBar::handle:hover"), thumbHover);
    // Takes away the arrow buttons and the space they would use.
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
    // Stands before the selected rule, which has equal specificity: an item that is both hovered
    // and selected takes the later rule. Hover sets no text colour, so the normal one stays.
    w.Rule(view + "::item:hover", hover);
    w.Rule(view + "::item:selected", selected);
}

}  // namespace

// The result depends on both arguments and on the registered window tables, so a change to any of
// the three calls for a new sheet.
QString BuildShellStyleSheet(const ResourceDictionary& resources, ThemeVariant variant) {
    SheetWriter w(resources, variant);

    QString window;
    const auto windowLook = ResolveLook(LookControl::Window, {});
    w.Color(window, "background-color", windowLook.Background);
    w.Color(window, "color", windowLook.Foreground);
    w.Rule(QStringLiteral("QMainWindow,QDialog"), window);

    QString text;
    w.Color(text, "color", ResolveLook(LookControl::Text, {}).Foreground);
    w.Rule(QStringLiteral("QLabel"), text);

    // The font size is read without a test, so ResolveLook has to keep setting it for ToolTip.
    w.Rule(QStringLiteral("QToolTip"),
           QStringLiteral("font-size:%1px;").arg(*ResolveLook(LookControl::ToolTip, {}).FontSize));

    // tw--EditorTextView: the archive editor's own text view.
    const QString textBoxes = QStringLiteral("QLineEdit,QTextEdit,QPlainTextEdit,tw--EditorTextView,QAbstractSpinBox");
    // Qt sheets write the :: of a namespace as two dashes, so this selector and the
    // "tw::EditorTextView" test in LookControlOf mean the same class.
    w.Box(textBoxes, ResolveLook(LookControl::TextBox, {}));
    QString focused;
    // Width and style of the border stay from the box rule; just the colour changes, so the text
    // does not shift on focus.
    w.Color(focused, "border-color", ResolveLook(LookControl::TextBox, Focus()).Border);
    w.Rule(QStringLiteral("QLineEdit:focus,QTextEdit:focus,QPlainTextEdit:focus,tw--EditorTextView:focus,"
                          "QAbstractSpinBox:focus"),
           focused);

    WriteButtons(w);

    w.Box(QStringLiteral("QComboBox"), ResolveLook(LookControl::ComboBox, {}));
    // Two separate rules, so a box that is both hovered and focused gets the background of one and
    // the border of the other.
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
        // The popup borrows the selection colours of list items, since the combo box look has
        // none.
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
        // Minimum and maximum are equal, which fixes the swatch at 13 by 13, the cell the proxy
        // style draws in.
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
        // The progress bar look sets no foreground, so the percentage text takes the general text
        // colour.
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
    // Written last. The tables come from the process-wide list and not from an argument, which is
    // why AddWindowLooks has to trigger a restyle.
    for (const auto& table : ScopedLookTables()) WriteScopedRows(w, table);
    return w.Take();
}

// Starts from a complete base palette for the variant and lays the resource colours over it, so a
// role whose key is not in the dictionary keeps a usable base colour.
QPalette BuildShellPalette(ThemeVariant variant, const ResourceDictionary& resources) {
    QPalette palette;
    if (variant == ThemeVariant::Light) {
        // The factory hands over ownership; the palette is a value and stays valid after the style
        // is deleted.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        palette = fusion->standardPalette();
    } else {
        const QColor window(0x35, 0x35, 0x35), base(0x2A, 0x2A, 0x2A), text(0xF0, 0xF0, 0xF0);
        // Argument order is window text, button, light, dark, mid, text, bright text, base,
        // window; the bevel shades are derived from the window colour.
        palette = QPalette(text, window, window.lighter(130), window.darker(130), window.darker(115), text, text,
                           base, window);
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    }
    namespace K = ResourceKeys;
    const auto set = [&](QPalette::ColorRole role, std::string_view key) {
        // Writes all colour groups, Disabled included, and so replaces the grey set for dark above
        // wherever the key is found.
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
    // Must follow the calls above, since each of them also overwrote the Disabled group; run
    // earlier, disabled text would look like enabled text.
    if (auto disabled = resources.FindColor(K::DisabledText)) {
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(QPalette::Disabled, role, ToQColor(*disabled));
        }
    }
    return palette;
}

ShellStyles::ShellStyles(QApplication& application) : application_(application) {
    // Fills the dictionary before the style is installed and the first sheet is built, as both
    // read from it.
    for (const auto& entry : kShellResourceDefaults) resources_.Set(entry.Key, entry.Value);
    // The application takes ownership of the style.
    application_.setStyle(new ShellProxyStyle(*this));
    // Set directly and not through SetRequestedThemeVariant, which would queue another restyle on
    // top of the one that follows.
    variant_ = ThemeVariant::Dark;
    Restyle();
    // Published after the first restyle, so whoever gets the instance finds palette and sheet in
    // place.
    instance = this;
    IThemeApplication::SetCurrent(this);
}

ShellStyles::~ShellStyles() {
    // Withdraws only its own registration, so a shell created later stays the current one.
    if (instance == this) instance = nullptr;
    if (IThemeApplication::Current() == this) IThemeApplication::SetCurrent(nullptr);
}

ShellStyles* ShellStyles::Instance() { return instance; }

double ShellStyles::Number(std::string_view key, double fallback) const {
    return resources_.FindNumber(key).value_or(fallback);
}

void ShellStyles::SetRequestedThemeVariant(ThemeVariant variant) {
    // An unchanged variant queues nothing and leaves the palette alone.
    if (variant == variant_) return;
    variant_ = variant;
    // The palette changes at once; the sheet keeps the old kit colours until the restyle.
    application_.setPalette(BuildShellPalette(variant_, resources_));
    // The kit's disabled brushes follow the variant. A theme replaces its
    // resources right after this, which restyles once; a variant set on its
    // own restyles on the next turn of the event loop.
    variantRestylePending_ = true;
    // With this as context, the call is dropped if the shell is destroyed first. Restyle clears
    // the flag, so the queued call does nothing when a theme has restyled meanwhile, and two
    // variant changes in one turn lead to one restyle.
    QMetaObject::invokeMethod(
        this, [this] {
            if (variantRestylePending_) Restyle();
        },
        Qt::QueuedConnection);
}

void ShellStyles::ThemeResourcesReplaced() { Restyle(); }

// Works before the shell exists too: the rows are stored, and the restyle in the constructor picks
// them up.
void ShellStyles::AddWindowLooks(ScopedLookTable table) {
    RegisterScopedLooks(std::move(table));
    if (instance) instance->Restyle();
}

// Returns a copy, so the look stays valid when the tables are replaced later. Without a known kind
// or a matching row the result is empty, and the caller falls back to the application look.
std::optional<EffectiveLook> ShellStyles::ScopedLookOf(const QWidget* control) {
    if (!control) return std::nullopt;
    const auto kind = LookControlOf(control);
    if (!kind) return std::nullopt;
    const QWidget* window = control->window();
    // A widget without a parent is its own window, so a control not yet placed in a window has no
    // scoped look.
    if (!window || window == control) return std::nullopt;
    const ScopedLookRow* row =
        FindScopedLook(window->objectName().toStdString(), *kind, control->objectName().toStdString(),
                       control->property("twLookTag").toString().toStdString(), PseudoOf(LookStateOf(control)));
    if (!row) return std::nullopt;
    return row->Look;
}

namespace {

// Keeps a control's opacity effect in step with its window row.
class ScopedOpacityFollower final : public QObject {
public:
    // The control is the parent, so the follower dies with it and the raw pointer needs no guard.
    explicit ScopedOpacityFollower(QWidget* control) : QObject(control), control_(control) {
        control->installEventFilter(this);
        // Without a shell there is no signal to follow, and updates then come from the watched
        // events alone.
        if (auto* shell = ShellStyles::Instance())
            connect(shell, &ShellStyles::ResourcesReplaced, this, &ScopedOpacityFollower::Update);
        Update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Enabled state picks the row's state, and a new parent can mean a new window and so a
        // different table.
        if (watched == control_ && (event->type() == QEvent::EnabledChange || event->type() == QEvent::ParentChange))
            Update();
        // The event is just observed and goes on to the control.
        return false;
    }

private:
    void Update() {
        const auto look = ShellStyles::ScopedLookOf(control_);
        const double opacity = look ? look->Opacity : 1.0;
        // Null as well when the control carries another kind of effect, which the branch below
        // then leaves alone.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(control_->graphicsEffect());
        if (opacity >= 1.0) {
            // Removing the effect deletes it and ends the offscreen drawing that a full opacity
            // does not need.
            if (effect) control_->setGraphicsEffect(nullptr);
            return;
        }
        if (!effect) {
            effect = new QGraphicsOpacityEffect(control_);
            // A widget holds one effect, so this deletes any effect of another kind set before.
            control_->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }

    QWidget* control_;
};

}  // namespace

// Owned by the control through its parent. Each call adds another follower, so call it once per
// control.
void ShellStyles::FollowScopedOpacity(QWidget* control) { new ScopedOpacityFollower(control); }

void ShellStyles::Restyle() {
    // Cleared first, so a restyle still waiting in the event queue finds nothing left to do.
    variantRestylePending_ = false;
    application_.setPalette(BuildShellPalette(variant_, resources_));
    styleSheet_ = BuildShellStyleSheet(resources_, variant_);
    application_.setStyleSheet(styleSheet_);
    // Comes last, because listeners read the resources and looks that the steps above have put
    // into effect.
    emit ResourcesReplaced();
}

// Gives code that paints its own glyphs the colour the sheet would use; white stands in for a null
// control, an unknown kind or a key without a colour.
TwColor ShellStyles::TextColorFor(const QWidget* control) const {
    const TwColor white = TwColor::FromRgb(255, 255, 255);
    if (!control) return white;
    const auto kind = LookControlOf(control);
    if (!kind) return white;
    // A window's row replaces the application look as a whole; the two are not merged field by
    // field.
    const EffectiveLook look =
        ScopedLookOf(control).value_or(ResolveLook(*kind, LookStateOf(control), SwatchClassOf(control)));
    // The same precedence as in SheetWriter::Box, so painted glyphs match styled text.
    const Paint& paint =
        std::holds_alternative<std::monostate>(look.ChildForeground) ? look.Foreground : look.ChildForeground;
    return ResolvePaint(paint, resources_, variant_).value_or(white);
}

void SetStyleClasses(QWidget* widget, const QStringList& classes) {
    widget->setProperty(kClassProperty, classes);
    // Selectors on properties are matched at polish time.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// An unset property gives an empty list; the widget itself must not be null.
QStringList StyleClasses(const QWidget* widget) { return widget->property(kClassProperty).toStringList(); }

// Tests classes and names in the same precedence as the sheet's selectors. Tooltips, list and tree
// items and scroll thumbs are not returned, as their looks are asked for by kind.
std::optional<LookControl> LookControlOf(const QWidget* widget) {
    const QStringList classes = StyleClasses(widget);
    if (qobject_cast<const QCheckBox*>(widget)) return LookControl::CheckBox;
    if (qobject_cast<const QRadioButton*>(widget)) {
        return classes.contains(QStringLiteral("theme-select")) ? LookControl::ThemeSwatch : LookControl::RadioButton;
    }
    if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QToolButton*>(widget)) {
        const bool titleBar = classes.contains(QStringLiteral("window-control"));
        // "close" counts only together with "window-control", as in the selectors.
        if (titleBar && classes.contains(QStringLiteral("close"))) return LookControl::TitleBarCloseButton;
        if (titleBar) return LookControl::TitleBarButton;
        if (widget->objectName() == QStringLiteral("CloseButton")) return LookControl::NamedCloseButton;
        return LookControl::Button;
    }
    // The inherits test goes by class name, so this code does not need the editor's header.
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || widget->inherits("tw::EditorTextView")) {
        return LookControl::TextBox;
    }
    if (qobject_cast<const QComboBox*>(widget)) return LookControl::ComboBox;
    if (qobject_cast<const QProgressBar*>(widget)) return LookControl::ProgressBar;
    if (qobject_cast<const QTreeView*>(widget)) return LookControl::TreeView;
    if (qobject_cast<const QScrollBar*>(widget)) return LookControl::ScrollBar;
    if (qobject_cast<const QLabel*>(widget)) return LookControl::Text;
    // Tested last, so a button or label shown as a top-level widget still counts as its own kind.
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

// Reads the live widget, where the proxy style reads the style option. Hover and Disabled may both
// be set here; ResolveLook and PseudoOf each let Disabled win.
LookState LookStateOf(const QWidget* widget) {
    LookState s;
    s.Hover = widget->underMouse();
    s.Disabled = !widget->isEnabled();
    s.Focus = widget->hasFocus();
    // Pressed and Checked exist for buttons alone and stay false for other widgets.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        s.Pressed = button->isDown();
        s.Checked = button->isChecked();
    }
    return s;
}

}  // namespace tw
