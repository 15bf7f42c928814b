/*
 * Turns an asset path into bytes or a decoded image through an index of the resource tree. The
 * first lookup builds the index in file-level state: the sorted names serve the suffix search, and
 * the hash leads from a name back to its file. Changing the root drops the names, so the next
 * lookup lists the tree again.
 */
#include "skills/EmbeddedAssets.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <optional>

#include "core/base/ThrowHelper.h"

namespace tw {
namespace {

QString gRoot = QStringLiteral(":");
// Unset means not listed yet, which differs from a listed root that held no files.
std::optional<QStringList> gNames;
// Dotted name to the resource file it came from.
QHash<QString, QString> gFiles;

void ListNames() {
    QStringList names;
    gFiles.clear();
    const QString base = gRoot + QStringLiteral("/Assets");
    QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QString relative = file.mid(gRoot.size() + 1);  // "Assets/PoE1/x.png"
        relative.replace(QLatin1Char('/'), QLatin1Char('.'));
        const QString name = QStringLiteral("Tarnwick.") + relative;
        names.push_back(name);
        gFiles.insert(name, file);
    }
    // The suffix search takes the first hit, so sorting keeps the result independent of the
    // directory order.
    names.sort(Qt::CaseSensitive);
    gNames = std::move(names);
}

QString Normalise(const QString& path) {
    // Leading separators go first, or "/Assets/a.png" would become ".Assets.a.png" and the dot
    // added by the lookup would double.
    qsizetype start = 0;
    while (start < path.size() && (path[start] == QLatin1Char('/') || path[start] == QLatin1Char('\\'))) ++start;
    QString text = path.mid(start);
    text.replace(QLatin1Char('/'), QLatin1Char('.')).replace(QLatin1Char('\\'), QLatin1Char('.'));
    return text;
}

}  // namespace

const QStringList& EmbeddedAssets::Names() {
    if (!gNames) ListNames();
    return *gNames;
}

QByteArray EmbeddedAssets::OpenEmbeddedAsset(const QString& path) {
    // Must come before gFiles is read, since the listing fills both.
    const QStringList& names = Names();
    const QString normalised = Normalise(path);
    const QString exact = QString::fromLatin1(kNamespace) + QLatin1Char('.') + normalised;
    QString found;
    if (gFiles.contains(exact)) {
        found = exact;
    } else {
        // The leading dot makes the match start at a whole name part: "x.png" finds
        // "Tarnwick.Assets.PoE1.x.png" but not a name ending in "max.png".
        const QString tail = QLatin1Char('.') + normalised;
        for (const QString& name : names) {
            if (name.endsWith(tail, Qt::CaseInsensitive)) {
                found = name;
                break;
            }
        }
    }
    if (!found.isEmpty()) {
        QFile file(gFiles.value(found));
        // A listed file that can't be opened falls through to the same FileNotFound as an unknown
        // path.
        if (file.open(QIODevice::ReadOnly)) return file.readAll();
    }
    VuVereZaz::ThrowHelper::ThrowKind(VuVereZaz::ErrorKind::FileNotFound,
                                      "Embedded image resource was not found: " + path.toStdString());
}

QImage EmbeddedAssets::LoadImage(const QString& path) {
    QByteArray bytes = OpenEmbeddedAsset(path);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        VuVereZaz::ThrowHelper::ThrowInvalidData("Embedded image could not be decoded: " + path.toStdString() + " (" +
                                                 reader.errorString().toStdString() + ")");
    return image;
}

void EmbeddedAssets::SetResourceRoot(const QString& root) {
    gRoot = root;
    // Resetting the names is enough, because ListNames clears gFiles itself.
    gNames.reset();
}

QString EmbeddedAssets::ResourceRoot() { return gRoot; }

}  // namespace tw
