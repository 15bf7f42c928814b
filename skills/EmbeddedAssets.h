// The skill pictures compiled into the program, found by an asset path such
// as "/Assets/PoE1/absolution.png". The resources are listed once, in name
// order, under dotted names ("Tarnwick.Assets.PoE1.absolution.png"). A path
// resolves by the exact name under "Tarnwick.Skills." first, then by the
// first name ending in "." + the path, ignoring case. UI thread only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace tw {

class EmbeddedAssets {
public:
    static constexpr char kNamespace[] = "Tarnwick.Skills";

    // The dotted names of every picture under the resource root, sorted.
    static const QStringList& Names();

    // The bytes of the asset; FileNotFound "Embedded image resource was not
    // found: " + the path as passed.
    static QByteArray OpenEmbeddedAsset(const QString& path);
    // Decoded (PNG, WebP); InvalidData when the bytes are no picture.
    static QImage LoadImage(const QString& path);

    // The resource folder whose "Assets" subfolder holds the pictures: ":"
    // for the program's own; tests point it at their own resources.
    static void SetResourceRoot(const QString& root);
    static QString ResourceRoot();
};

}  // namespace tw
