// Fixed colours of the colour-mods list rows and search results, the same in
// every theme.
#pragma once

#include <QColor>

namespace tw {

struct ColorModsPreviewPalette {
    static QColor Brush(const char* hex) { return QColor(QString::fromLatin1(hex)); }

    inline static const QColor Background = Brush("#1F2428");
    inline static const QColor Surface = Brush("#26313A");
    inline static const QColor SurfaceHover = Brush("#31404A");
    inline static const QColor Border = Brush("#3E4B55");
    inline static const QColor Text = Brush("#D7DEE6");
    inline static const QColor MutedText = Brush("#9AA8B5");
    inline static const QColor Accent = Brush("#7CC7E8");
    inline static const QColor DisabledText = Brush("#7E8790");
};

}  // namespace tw
