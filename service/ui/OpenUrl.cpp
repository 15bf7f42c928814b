/*
 * Hands a link to the desktop only if it parses strictly, has the https scheme and names a host; a
 * refusal and a failed hand-over both return false and leave a log line.
 */
#include "service/ui/OpenUrl.h"

#include <QDesktopServices>
#include <QUrl>

#include "service/StartWindowStatics.h"

namespace tw {

bool OpenURL(std::string_view link) {
    const QUrl url(QString::fromUtf8(link.data(), static_cast<int>(link.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        StartWindowStatics::AppendStartLog("OpenURL refused a link that is not an https link: " + std::string(link));
        return false;
    }
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened) StartWindowStatics::AppendStartLog("OpenURL could not open " + std::string(link));
    return opened;
}

}  // namespace tw
