/*
 * Keeps the source path as a dynamic property of the label and loads, scales and shows the picture
 * within the same call.
 */
#include "skills/ui/EmbeddedImage.h"

#include <QLabel>
#include <QPixmap>

#include "skills/EmbeddedAssets.h"

namespace tw {

void EmbeddedImage::SetSource(QLabel* image, const QString& path) {
    // Stored before the load, so when that throws, GetSource already gives the new path while the
    // label keeps its old picture.
    image->setProperty("EmbeddedImageSource", path);
    ApplySource(image, path);
}

QString EmbeddedImage::GetSource(const QLabel* image) { return image->property("EmbeddedImageSource").toString(); }

void EmbeddedImage::ApplySource(QLabel* image, const QString& path) {
    if (path.trimmed().isEmpty()) {
        image->clear();
        return;
    }
    const QImage picture = EmbeddedAssets::LoadImage(path);
    // Shown at the label's width, height kept in proportion.
    const int width = image->minimumWidth() > 0 ? image->minimumWidth() : picture.width();
    image->setPixmap(QPixmap::fromImage(picture.scaledToWidth(width, Qt::SmoothTransformation)));
}

}  // namespace tw
