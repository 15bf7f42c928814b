/*
 * Turns the text of an SVG path data string into a QPainterPath. A cursor-like reader hands out
 * command letters, numbers and arc flags, and the parse loop converts them into absolute points
 * and path calls while tracking the current point, the subpath start and the last control point.
 * Elliptical arcs go through a helper that appends them as cubic curves. Malformed text ends the
 * parse with a Format error, so a caller gets a whole path or none.
 */
#include "app/ui/SvgPathData.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "core/base/TwError.h"

namespace tw {
namespace {

// Forward-only cursor over the text. It holds a view, not a copy, so the characters must outlive
// it. Reads skip leading whitespace and commas first, and pos_ moves past a number only once that
// number has been converted.
class PathReader {
public:
    explicit PathReader(std::string_view data) : data_(data) {}

    void SkipSeparators() {
        while (pos_ < data_.size() && (std::isspace(static_cast<unsigned char>(data_[pos_])) || data_[pos_] == ',')) {
            ++pos_;
        }
    }
    bool AtEnd() {
        SkipSeparators();
        return pos_ >= data_.size();
    }
    // Only peeks at the first character: a lone "-" passes here and is then rejected by Number().
    bool AtNumber() {
        SkipSeparators();
        if (pos_ >= data_.size()) return false;
        const char c = data_[pos_];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    // Indexes without a bounds check, so the caller must first have seen AtEnd() return false.
    char Command() {
        SkipSeparators();
        const char c = data_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) Fail("a command letter");
        ++pos_;
        return c;
    }
    double Number() {
        if (!AtNumber()) Fail("a number");
        // The longest number here: sign, digits, one point, exponent. A second
        // point or sign starts the next number ("56-58", ".5.5").
        std::size_t end = pos_;
        if (data_[end] == '-' || data_[end] == '+') ++end;
        bool digits = false;
        while (end < data_.size() && std::isdigit(static_cast<unsigned char>(data_[end]))) ++end, digits = true;
        if (end < data_.size() && data_[end] == '.') {
            ++end;
            while (end < data_.size() && std::isdigit(static_cast<unsigned char>(data_[end]))) ++end, digits = true;
        }
        if (!digits) Fail("a number");
        // An exponent counts only if a digit follows it. In "2e-3" all four characters are taken;
        // in "2em" the number is 2 and the "e" stays unread for the next call.
        if (end < data_.size() && (data_[end] == 'e' || data_[end] == 'E')) {
            std::size_t exp = end + 1;
            if (exp < data_.size() && (data_[exp] == '-' || data_[exp] == '+')) ++exp;
            if (exp < data_.size() && std::isdigit(static_cast<unsigned char>(data_[exp]))) {
                while (exp < data_.size() && std::isdigit(static_cast<unsigned char>(data_[exp]))) ++exp;
                end = exp;
            }
        }
        std::string text(data_.substr(pos_, end - pos_));
        // std::from_chars accepts a leading minus but not a leading plus.
        if (text.front() == '+') text.erase(0, 1);
        double value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || !std::isfinite(value)) Fail("a finite number");
        pos_ = end;
        return value;
    }
    // Arc flags are single digits and may be packed ("a5 5 0 011 1").
    bool Flag() {
        SkipSeparators();
        // Takes exactly one character where Number() would run on: after the rotation in "a5 5 0
        // 011 1" the flags are 0 and 1, leaving x = 1 and y = 1.
        if (pos_ < data_.size() && (data_[pos_] == '0' || data_[pos_] == '1')) return data_[pos_++] == '1';
        Fail("an arc flag 0 or 1");
    }
    [[noreturn]] void Fail(const char* expected) const {
        VuVereZaz::Throw(VuVereZaz::ErrorKind::Format,
                         "Invalid path data at offset " + std::to_string(pos_) + ": expected " + expected + ".");
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// Endpoint arc to cubic segments of at most a quarter turn each.
void ArcTo(QPainterPath& path, QPointF from, double rx, double ry, double angleDegrees, bool largeArc, bool sweep,
           QPointF to) {
    if (from == to) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = angleDegrees * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    // Half the chord, rotated into the ellipse's own axes, so the centre can be found as if the
    // ellipse were unrotated.
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too short to span the end points are scaled up until they just fit. From (0,0) to
    // (20,0) with radii 5, lambda is 4, so both radii become 10 and the arc is a half turn.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After that scaling num is zero in theory, and rounding can push it slightly negative; the
    // clamp keeps sqrt from yielding NaN.
    double coef = std::sqrt(std::max(0.0, num / den));
    // Two centres fit the same end points, and the sign picks one. From (0,0) to (10,10) with
    // radii 10, coef is 1: with only sweep set the centre is (0,10), with both flags clear it is
    // (10,0).
    if (largeArc == sweep) coef = -coef;
    const double cx1 = coef * rx * y1 / ry;
    const double cy1 = -coef * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
    const auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // atan2 gives the shorter way round; a full turn is added or removed when that runs against
    // the sweep flag. A quarter turn of +90 degrees with sweep clear becomes -270.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    // The small tolerance stops rounding noise on an exact quarter turn from producing a second
    // segment.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // Control-arm length for a cubic approximating an arc of `step` radians, about 0.552 for a
    // quarter turn. It is negative when step is, which turns the arms to match the direction.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto point = [&](double t) {
        return QPointF(cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                       cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi);
    };
    const auto derivative = [&](double t) {
        return QPointF(-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                       -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi);
    };
    double t = theta1;
    for (int i = 0; i < segments; ++i) {
        const double t2 = t + step;
        // The last segment ends on `to` itself, so rounding in the trigonometry can't leave a gap
        // before the next command.
        const QPointF p1 = point(t), p2 = i + 1 == segments ? to : point(t2);
        path.cubicTo(p1 + k * derivative(t), p2 - k * derivative(t2), p2);
        t = t2;
    }
}

}  // namespace

// Empty or blank text gives an empty path. Otherwise the first command must be M or m.
QPainterPath ParseSvgPathData(std::string_view data) {
    PathReader in(data);
    QPainterPath path;
    QPointF current, start, lastControl;
    char previous = 0;
    while (!in.AtEnd()) {
        const char command = in.Command();
        const bool relative = std::islower(static_cast<unsigned char>(command));
        const char op = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        if (previous == 0 && op != 'M') in.Fail("a move command first");
        // Reads x before y in separate statements to fix their order. Relative points are measured
        // from `current`, which curve cases update only after reading all their points.
        const auto point = [&] {
            const double x = in.Number();
            const double y = in.Number();
            return relative ? current + QPointF(x, y) : QPointF(x, y);
        };
        bool first = true;
        // One letter may serve several argument sets: "m1 1 2 2" moves to (1,1), then draws to
        // (3,3). The body runs once before the number test, so a letter lacking its arguments
        // fails.
        do {
            switch (op) {
                case 'M':
                    current = point();
                    if (first) {
                        path.moveTo(current);
                        start = current;
                    } else {
                        path.lineTo(current);  // implicit line-to after a move
                    }
                    break;
                case 'L':
                    current = point();
                    path.lineTo(current);
                    break;
                case 'H': {
                    const double x = in.Number();
                    current.setX(relative ? current.x() + x : x);
                    path.lineTo(current);
                    break;
                }
                case 'V': {
                    const double y = in.Number();
                    current.setY(relative ? current.y() + y : y);
                    path.lineTo(current);
                    break;
                }
                case 'C': {
                    const QPointF c1 = point(), c2 = point(), end = point();
                    path.cubicTo(c1, c2, end);
                    lastControl = c2;
                    current = end;
                    break;
                }
                case 'S': {
                    // Mirrors the previous cubic's second control point through the current point
                    // for a smooth join. With current (10,0) and lastControl (8,3), c1 is (12,-3).
                    // After any non-cubic command lastControl is not used.
                    const QPointF c1 = (previous == 'C' || previous == 'S') ? 2 * current - lastControl : current;
                    const QPointF c2 = point(), end = point();
                    path.cubicTo(c1, c2, end);
                    lastControl = c2;
                    current = end;
                    break;
                }
                case 'Q': {
                    const QPointF c = point(), end = point();
                    path.quadTo(c, end);
                    lastControl = c;
                    current = end;
                    break;
                }
                case 'T': {
                    const QPointF c = (previous == 'Q' || previous == 'T') ? 2 * current - lastControl : current;
                    const QPointF end = point();
                    path.quadTo(c, end);
                    lastControl = c;
                    current = end;
                    break;
                }
                case 'A': {
                    const double rx = in.Number(), ry = in.Number(), angle = in.Number();
                    const bool large = in.Flag(), sweep = in.Flag();
                    const QPointF end = point();
                    ArcTo(path, current, rx, ry, angle, large, sweep, end);
                    current = end;
                    break;
                }
                case 'Z':
                    path.closeSubpath();
                    // A relative command after Z is measured from the subpath's start, not from
                    // the last point drawn.
                    current = start;
                    break;
                default:
                    in.Fail("one of M L H V C S Q T A Z");
            }
            // Set on every pass, not once per letter, so repeated S or T argument sets reflect the
            // segment just before them.
            previous = op;
            first = false;
        } while (op != 'Z' && in.AtNumber());
    }
    return path;
}

}  // namespace tw
