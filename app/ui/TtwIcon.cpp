/*
 * Draws vector outlines as widgets in two ways. TtwIcon looks its kind up in a table loaded once
 * from an embedded resource, keeps a copy of the definition, and scales the outline to its square
 * at paint time. VectorPath parses the data it is given and draws it unscaled. Both fall back to
 * InheritedForeground for a colour, which is worked out at paint time so that it matches the
 * surrounding control's current state. Setters only store a value and schedule a repaint; the kind
 * and size setters also refix the widget's size.
 */
#include "app/ui/TtwIcon.h"

#include <QFile>
#include <QPainter>
#include <QTextStream>
#include <charconv>

#include "app/ui/ColorConvert.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/SvgPathData.h"

namespace tw {
namespace {

// Two half circles of radius 5.5 around (8, 8), from y 2.5 to 13.5 and back. One arc could not do
// it, since an SVG arc whose ends coincide draws nothing.
constexpr const char* kFallbackPath = "M8,2.5 A5.5,5.5 0 1 0 8,13.5 A5.5,5.5 0 1 0 8,2.5";
const QString kIconTable = QStringLiteral(":/Assets/Icons/icons.tsv");

// to_chars gives the shortest text that reads back as the same value, so 16 prints as "16". That
// form takes at most 24 characters for a double, so the buffer suffices.
std::string NumberText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

// The search starts at the parent, so a style on `widget` itself does not count. White is the
// answer for a null widget, for no styled ancestor and while no ShellStyles instance exists.
QColor InheritedForeground(const QWidget* widget) {
    auto* shell = ShellStyles::Instance();
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (LookControlOf(w)) return shell ? ToQColor(shell->TextColorFor(w)) : QColor(Qt::white);
    }
    return QColor(Qt::white);
}

TtwIcon::IconDefinition TtwIcon::IconDefinition::MakeFilled(std::string pathText, double defaultSize) {
    IconDefinition d;
    // Parsing must come before the move below, which empties `pathText`.
    d.Geometry = ParseSvgPathData(pathText);
    d.PathText = std::move(pathText);
    d.Filled = true;
    d.DefaultSize = defaultSize;
    return d;
}

TtwIcon::IconDefinition TtwIcon::IconDefinition::MakeOutlined(std::string pathText, double defaultSize) {
    IconDefinition d = MakeFilled(std::move(pathText), defaultSize);
    d.Filled = false;
    return d;
}

std::string TtwIcon::IconDefinition::ToString() const {
    return "IconDefinition { Geometry = " + PathText + ", Filled = " + (Filled ? "True" : "False") +
           ", DefaultSize = " + NumberText(DefaultSize) + " }";
}

// The table is built on the first call and kept for the life of the program. If the resource can't
// be opened, the empty table is kept too, and every kind then draws the fallback.
const std::map<QString, TtwIcon::IconDefinition, TtwIcon::CaseInsensitiveLess>& TtwIcon::Icons() {
    static const auto icons = [] {
        std::map<QString, IconDefinition, CaseInsensitiveLess> table;
        QFile file(kIconTable);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return table;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.isEmpty() || line.startsWith('#')) continue;
            const QStringList fields = line.split('\t');
            // A row needs exactly five tab-separated fields; others are skipped. The fourth field
            // is not read. Any style but "stroked" means filled, and when two names differ only in
            // case the first row wins, because emplace does not overwrite.
            if (fields.size() != 5) continue;
            const double size = fields[2].toDouble();
            std::string path = fields[4].toStdString();
            table.emplace(fields[0], fields[1] == QStringLiteral("stroked") ? IconDefinition::MakeOutlined(path, size)
                                                                            : IconDefinition::MakeFilled(path, size));
        }
        return table;
    }();
    return icons;
}

TtwIcon::IconDefinition TtwIcon::Fallback() { return IconDefinition::MakeOutlined(kFallbackPath, 16); }

TtwIcon::TtwIcon(const QString& kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    // Clicks and the pointer belong to the control around the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    UpdateIcon(true);
}

void TtwIcon::SetKind(const QString& kind) {
    kind_ = kind;
    UpdateIcon(true);
}

void TtwIcon::SetIconSize(double size) {
    iconSize_ = size;
    UpdateIcon(true);
}

void TtwIcon::SetForeground(std::optional<QColor> color) {
    foregroundSet_ = true;
    foreground_ = color;
    UpdateIcon(false);
}

void TtwIcon::ClearForeground() {
    foregroundSet_ = false;
    foreground_.reset();
    UpdateIcon(false);
}

QColor TtwIcon::PaintColor() const {
    if (foregroundSet_) return foreground_.value_or(QColor(Qt::white));
    return InheritedForeground(this);
}

// Colour changes pass false, which leaves the widget's size alone and only repaints. The
// definition is looked up again either way.
void TtwIcon::UpdateIcon(bool updateSize) {
    const auto& icons = Icons();
    const auto it = icons.find(kind_);
    definition_ = it != icons.end() ? it->second : Fallback();
    if (updateSize) {
        // NaN stands for the automatic size and equals nothing, itself included, hence isnan. The
        // result is rounded, 16.5 to 17, and negative sizes become 0.
        const double size = std::isnan(iconSize_) ? definition_.DefaultSize : iconSize_;
        side_ = std::max(0, static_cast<int>(std::lround(size)));
        setFixedSize(side_, side_);
        updateGeometry();
    }
    update();
}

QSize TtwIcon::sizeHint() const { return QSize(side_, side_); }

void TtwIcon::paintEvent(QPaintEvent*) {
    const QRectF bounds = definition_.Geometry.boundingRect();
    // isEmpty() is also true for a straight horizontal or vertical line, which must still be
    // drawn. Only an outline with no extent in either direction is left out.
    if (bounds.isEmpty() && bounds.width() == 0 && bounds.height() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uniform fit: the outline's bounds scaled to the square, centred.
    const QRectF target = QRectF(rect());
    const double scale = std::min(target.width() / std::max(bounds.width(), 1e-9),
                                  target.height() / std::max(bounds.height(), 1e-9));
    // The last call applies first: the outline's centre goes to the origin, is scaled there, and
    // then moves to the middle of the square.
    QTransform fit;
    fit.translate(target.center().x(), target.center().y());
    fit.scale(scale, scale);
    fit.translate(-bounds.center().x(), -bounds.center().y());
    // Mapping the path, not the painter, keeps a stroke 1 pixel wide.
    const QPainterPath shape = fit.map(definition_.Geometry);
    const QColor color = PaintColor();
    if (definition_.Filled) {
        p.fillPath(shape, color);
    } else {
        p.strokePath(shape, QPen(color, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

// The data's units are widget pixels, so coordinates beyond `size` are clipped.
VectorPath::VectorPath(std::string_view pathData, QSize size, QWidget* parent)
    : QWidget(parent), geometry_(ParseSvgPathData(pathData)), size_(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size);
}

void VectorPath::SetStroke(QColor color) {
    stroke_ = color;
    update();
}

void VectorPath::BindStroke(std::string_view resourceKey) {
    ResourceBinding::Bind(this, resourceKey, [this](const ResourceValue& value) {
        // A resource that holds something other than a colour is ignored, and the previous stroke
        // stays.
        if (const auto* color = std::get_if<TwColor>(&value)) SetStroke(ToQColor(*color));
    });
}

void VectorPath::SetFill(QColor color) {
    fill_ = color;
    update();
}

void VectorPath::BindFill(std::string_view resourceKey) {
    ResourceBinding::Bind(this, resourceKey, [this](const ResourceValue& value) {
        if (const auto* color = std::get_if<TwColor>(&value)) SetFill(ToQColor(*color));
    });
}

void VectorPath::SetStrokeThickness(double thickness) {
    thickness_ = thickness;
    update();
}

QColor VectorPath::StrokeColor() const { return stroke_.value_or(InheritedForeground(this)); }

void VectorPath::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill_) p.fillPath(geometry_, *fill_);
    // The stroke goes over the fill. It is left out only when a fill was set without a stroke, so
    // a path with neither still shows.
    if (stroke_ || !fill_) {
        p.strokePath(geometry_, QPen(StrokeColor(), thickness_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

}  // namespace tw
