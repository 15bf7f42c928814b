/*
 * Checks a list of asset URIs against the page registry and the Qt resources and prints a verdict
 * for each; a malformed URI becomes an ERROR line and the run goes on.
 */
#include "app/SelfTests.h"

#include <QFile>
#include <QUrl>

#include "app/ui/PageRegistry.h"
#include "core/base/TwError.h"

namespace tw {

using VuVereZaz::ErrorKind;

bool AssetExists(const QString& text) {
    const QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid() || text.trimmed().isEmpty()) {
        VuVereZaz::Throw(ErrorKind::UriFormat, "Invalid URI: The format of the URI could not be determined.");
    }
    if (uri.isRelative()) VuVereZaz::Throw(ErrorKind::Argument, "No base URI was given for the relative URI.", "uri");
    if (uri.scheme().compare(QLatin1String("avares"), Qt::CaseInsensitive) != 0) {
        VuVereZaz::Throw(ErrorKind::Argument, "Unsupported URI scheme: " + uri.scheme().toStdString() + ".", "uri");
    }
    // Pages are looked up by the full text, before the host test.
    if (PageRegistry::Contains(text)) return true;
    if (uri.host().compare(QLatin1String("Tarnwick1"), Qt::CaseInsensitive) != 0) return false;
    const QString path = uri.path();
    if (!path.startsWith(QLatin1String("/Assets/"))) return false;
    // A leading colon names the Qt resource tree: the path /Assets/a.png is looked up as
    // :/Assets/a.png.
    return QFile::exists(QStringLiteral(":") + path);
}

void RunAssetSelfTest(const QStringList& uris, std::FILE* out) {
    for (const QString& uri : uris) {
        const QByteArray arg = uri.toLocal8Bit();
        try {
            std::fprintf(out, "%s => %s\n", arg.constData(), AssetExists(uri) ? "True" : "False");
        } catch (const VuVereZaz::TwError& e) {
            std::fprintf(out, "%s => ERROR: %s: %s\n", arg.constData(), std::string(VuVereZaz::KindName(e.Kind())).c_str(),
                         e.Message().c_str());
        }
        // Flushed per line, so finished verdicts are out even if a later URI ends the process.
        std::fflush(out);
    }
}

}  // namespace tw
