// TwColor at the window edge.
#pragma once

#include <QColor>
#include <QString>

#include "themes/TwColor.h"

namespace tw {

inline QColor ToQColor(TwColor c) { return QColor(c.R, c.G, c.B, c.A); }
inline TwColor FromQColor(const QColor& c) {
    return TwColor::FromArgb(static_cast<std::uint8_t>(c.alpha()), static_cast<std::uint8_t>(c.red()),
                             static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue()));
}
// A colour in style-sheet syntax.
inline QString ToStyleColor(TwColor c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.R).arg(c.G).arg(c.B).arg(c.A);
}

}  // namespace tw
