/*
 * Paints one icon cut out of the atlas into a small bordered box. The helpers at the end look up
 * the icon's slot rectangle, copy those pixels and hand them to Show, which stores them and asks
 * for a repaint. A missing atlas, icon or rectangle ends in an empty box.
 */
#include "minimapicons/ui/IconPreview.h"

#include "app/ui/ColorConvert.h"
#include "minimapicons/IconAtlas.h"
#include "themes/TwThemeManager.h"

#include <QPainter>

namespace tw {

IconPreview::IconPreview(QWidget* parent) : QFrame(parent) {
    const TwThemePalette& palette = TwThemeManager::Current();
    background_ = ToQColor(palette.ControlBackground);
    border_ = ToQColor(palette.Border);
}

void IconPreview::Show(std::optional<int> icon, QImage image) {
    // Keeps number and picture in step: Icon() reports nothing whenever there is no picture to
    // draw.
    icon_ = image.isNull() ? std::nullopt : icon;
    image_ = std::move(image);
    update();
}

void IconPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), border_);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(inner, background_);
    if (image_.isNull() || inner.isEmpty()) return;
    // A 28 × 26 box has a 26 × 24 interior; a square picture becomes 24 × 24 there and starts at x
    // = 1 + (26 - 24) / 2 = 2, y = 1.
    const QSize fitted = image_.size().scaled(inner.size(), Qt::KeepAspectRatio);
    const QRect target(inner.x() + (inner.width() - fitted.width()) / 2,
                       inner.y() + (inner.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(inner);
    painter.drawImage(target, image_);
}

IconPreview* IconAtlasPreviews::CreateIconPreview(const QImage* atlas, std::optional<int> icon, MinimapIconGame game,
                                                  int width, int height, QWidget* parent) {
    auto* preview = new IconPreview(parent);
    preview->setFixedSize(width, height);
    UpdateIconPreview(preview, atlas, icon, game);
    return preview;
}

void IconAtlasPreviews::UpdateIconPreview(IconPreview* preview, const QImage* atlas, std::optional<int> icon,
                                          MinimapIconGame game) {
    QRect rect;
    if (atlas && !atlas->isNull() && icon && IconAtlas::TryGetVisualSlotRect(*icon, *atlas, game, rect)) {
        // The box gets its own copy of the pixels, so it holds no pointer to the atlas.
        preview->Show(icon, atlas->copy(rect));
    } else {
        preview->Show(std::nullopt, QImage());
    }
}

}  // namespace tw
