/*
 * Converts window bounds to and from one line of text, and tests whether a stored position is
 * still reachable. Loading goes from file bytes through ParseWindowBounds, and saving goes from
 * FormatWindowBounds to an atomic write. Parsing reports unusable parts as empty optionals, while
 * the file functions swallow standard exceptions, so callers get no sign that a load or save
 * failed.
 */
#include "common/windowbounds/WindowBounds.h"

#include "common/files/SettingsFile.h"
#include "core/base/AtomicFile.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>

namespace tw {

namespace {

// The height of the strip a user grabs to move a window.
constexpr int kTopStripHeight = 32;

std::optional<double> ParseSize(QString entry, double minimum) {
    entry = entry.trimmed();
    entry.remove(QLatin1Char(','));  // group separators
    bool ok = false;
    const double value = QLocale::c().toDouble(entry, &ok);
    // NaN needs the finite test, since it compares false against any minimum. A value equal to the
    // minimum is kept.
    if (!ok || !std::isfinite(value) || value < minimum) return std::nullopt;
    return value;
}

}  // namespace

StoredWindowBounds ParseWindowBounds(const QString& text, double minWidth, double minHeight) {
    StoredWindowBounds bounds;
    QStringList entries;
    for (const QString& part : text.split(QLatin1Char('|'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) entries.push_back(trimmed);
    }
    if (entries.size() != 4) return bounds;
    bool leftOk = false;
    bool topOk = false;
    const int left = entries[0].toInt(&leftOk);
    const int top = entries[1].toInt(&topOk);
    // Left and top count only as a pair: "120|x|1080|700" loses the position but can still supply
    // both sizes.
    if (leftOk && topOk) bounds.Position = QPoint(left, top);
    bounds.Width = ParseSize(entries[2], minWidth);
    bounds.Height = ParseSize(entries[3], minHeight);
    return bounds;
}

QString FormatWindowBounds(QPoint position, double width, double height) {
    // The C-style number text has no group separators and reads back as the same double, so
    // repeated saving and loading doesn't drift.
    const auto number = [](double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); };
    return QStringLiteral("%1|%2|%3|%4").arg(position.x()).arg(position.y()).arg(number(width), number(height));
}

StoredWindowBounds LoadWindowBounds(const std::filesystem::path& path, double minWidth, double minHeight) {
    try {
        const std::optional<std::string> bytes = ReadSettingsFile(path);
        if (!bytes) return {};
        QString text = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
        // A byte-order mark left in front would stick to the left entry, make toInt fail and cost
        // the whole position.
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return ParseWindowBounds(text, minWidth, minHeight);
    } catch (const std::exception&) {
        return {};
    }
}

void SaveWindowBounds(const std::filesystem::path& path, QPoint position, double width, double height) {
    try {
        std::error_code error;
        // The error code is deliberately not checked: if the folder can't be made, the write below
        // is still tried and its exception is caught.
        std::filesystem::create_directories(path.parent_path(), error);
        const QByteArray line = FormatWindowBounds(position, width, height).toUtf8();
        VuVereZaz::WriteFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(line.constData()),
                                            static_cast<std::size_t>(line.size())));
    } catch (const std::exception&) {
    }
}

bool IsTopStripOnScreens(QPoint position, double width, const std::vector<QRect>& availableScreens) {
    // Converting NaN or an oversized double to int is undefined, so the width is bounded first;
    // NaN, infinity and anything below 1 count as one pixel.
    const int stripWidth = std::isfinite(width) && width >= 1 ? static_cast<int>(std::min(width, 1.0e6)) : 1;
    const QRect strip(position, QSize(stripWidth, kTopStripHeight));
    for (const QRect& screen : availableScreens) {
        // One shared pixel is enough: a strip 100 wide at x = -99 still touches a screen starting
        // at 0, given vertical overlap. An empty screen list gives false.
        if (screen.intersects(strip)) return true;
    }
    return false;
}

}  // namespace tw
