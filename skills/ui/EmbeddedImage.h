// A row icon's picture from the embedded skill assets: the source path is
// kept on the image label, and every change loads it at once (blank clears).
// A missing resource or undecodable picture throws to the caller.
#pragma once

#include <QString>

class QLabel;

namespace tw {

class EmbeddedImage {
public:
    static void SetSource(QLabel* image, const QString& path);
    static QString GetSource(const QLabel* image);
    static void ApplySource(QLabel* image, const QString& path);
};

}  // namespace tw
