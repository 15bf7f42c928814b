// The named vector icon of toolbars, title bars and buttons. Its outline
// comes from a fixed table of 33 kinds (names matched ignoring case; any
// other name draws a stroked circle); it fits the outline uniformly into its
// square and paints it in its foreground: the one set on it, white when that
// is set to none, else the text colour the styles give the control around it
// in its current state. UI thread only.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QWidget>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace tw {

class TtwIcon : public QWidget {
    Q_OBJECT
public:
    struct IconDefinition {
        QPainterPath Geometry;
        std::string PathText;  // what Geometry was parsed from
        bool Filled = true;
        double DefaultSize = 16;

        static IconDefinition MakeFilled(std::string pathText, double defaultSize);
        static IconDefinition MakeOutlined(std::string pathText, double defaultSize);

        bool operator==(const IconDefinition& other) const {
            return PathText == other.PathText && Filled == other.Filled && DefaultSize == other.DefaultSize;
        }
        // "IconDefinition { Geometry = M8,2.5 A…, Filled = False, DefaultSize = 16 }"
        std::string ToString() const;
    };

    static constexpr double AutoIconSize = std::numeric_limits<double>::quiet_NaN();

    struct CaseInsensitiveLess {
        bool operator()(const QString& a, const QString& b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
    };
    // The table, read once from the embedded icon assets.
    static const std::map<QString, IconDefinition, CaseInsensitiveLess>& Icons();
    static IconDefinition Fallback();

    explicit TtwIcon(const QString& kind = QStringLiteral("Unknown"), QWidget* parent = nullptr);

    QString Kind() const { return kind_; }
    void SetKind(const QString& kind);
    double IconSize() const { return iconSize_; }
    void SetIconSize(double size);  // AutoIconSize: the kind's default size

    // Unset: inherited from the surrounding control. Set to none: white.
    void SetForeground(std::optional<QColor> color);
    void ClearForeground();
    bool HasOwnForeground() const { return foregroundSet_; }

    // What the icon paints now.
    const IconDefinition& Definition() const { return definition_; }
    QColor PaintColor() const;
    double StrokeThickness() const { return definition_.Filled ? 0.0 : 1.0; }

    void UpdateIcon(bool updateSize);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString kind_;
    double iconSize_ = AutoIconSize;
    bool foregroundSet_ = false;
    std::optional<QColor> foreground_;
    IconDefinition definition_;
    int side_ = 16;
};

// Path data drawn as given, not stretched: the title-bar cross, check marks,
// logos. Its own stroke or fill (a colour or a bound resource) stays in
// every state; without either it strokes in the surrounding control's text
// colour.
class VectorPath : public QWidget {
    Q_OBJECT
public:
    VectorPath(std::string_view pathData, QSize size, QWidget* parent = nullptr);

    void SetStroke(QColor color);
    void BindStroke(std::string_view resourceKey);
    void SetFill(QColor color);
    void BindFill(std::string_view resourceKey);
    void SetStrokeThickness(double thickness);

    const QPainterPath& Geometry() const { return geometry_; }
    QColor StrokeColor() const;

    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath geometry_;
    QSize size_;
    std::optional<QColor> stroke_;
    std::optional<QColor> fill_;
    double thickness_ = 1;
};

// The text colour the styles give the nearest styled control around `widget`.
QColor InheritedForeground(const QWidget* widget);

}  // namespace tw
