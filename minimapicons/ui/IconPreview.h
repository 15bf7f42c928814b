// A small box that shows one atlas icon, scaled to fit and centred, on the
// theme's control background with a 1-pixel border. The colours are the
// theme's when the box is made; the image is cut from the shared atlas.
#pragma once

#include "minimapicons/MinimapIconSettings.h"

#include <QFrame>
#include <QImage>

#include <optional>

namespace tw {

class IconPreview final : public QFrame {
    Q_OBJECT
public:
    explicit IconPreview(QWidget* parent = nullptr);

    // The icon shown, or nothing while the box is empty.
    std::optional<int> Icon() const { return icon_; }
    const QImage& Image() const { return image_; }
    void Show(std::optional<int> icon, QImage image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QColor border_;
    QImage image_;
    std::optional<int> icon_;
};

struct IconAtlasPreviews {
    // atlas may be null. The box is width × height and shows the icon when it has a rectangle.
    static IconPreview* CreateIconPreview(const QImage* atlas, std::optional<int> icon, MinimapIconGame game, int width,
                                          int height, QWidget* parent = nullptr);
    static void UpdateIconPreview(IconPreview* preview, const QImage* atlas, std::optional<int> icon,
                                  MinimapIconGame game);
};

}  // namespace tw
