/*
 * Atlas bytes go through TryDecodeDdsBitmap, which decodes them, reorders the pixels to red first
 * and copies them into a QImage. Lookups go both ways over the same numbering: TryGetIconAtPoint
 * turns a shown point into a cell and then a number, and TryGetVisualSlotRect searches the cells
 * for a number to get its rectangle. Both rest on GetIconNumberForGridCell, so a change there
 * moves them together. The slot table is consulted only on the way from number to rectangle, where
 * it comes before the grid.
 */
#include "minimapicons/IconAtlas.h"

#include <QFile>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>

namespace tw {
namespace {

// Rounds down, so a partial row at the bottom does not count; a null atlas has no rows, which
// makes both lookups fail.
int AtlasRows(const QImage& atlas) { return atlas.isNull() ? 0 : atlas.height() / IconAtlas::VisualSlotSize; }

}  // namespace

// With a scale of 0.68, a shown 43 gives 63 (cell 0) and 44 gives 64 (cell 1). Floor keeps small
// negative values negative, where a plain cast would turn -0.5 into pixel 0. The range checks come
// before the cast because converting an out-of-range double to int is undefined.
int IconAtlas::ToAtlasPixel(double shown) {
    const double pixel = std::floor(shown / AtlasDisplayScale);
    if (std::isnan(pixel)) return 0;
    if (pixel >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (pixel <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(pixel);
}

QString VisualIconSlot::ToString() const {
    return QStringLiteral("VisualIconSlot { Number = %1, X = %2, Y = %3, Width = %4, Height = %5 }")
        .arg(Number)
        .arg(X)
        .arg(Y)
        .arg(Width)
        .arg(Height);
}

const std::vector<VisualIconSlot>& IconAtlas::VisualIconSlots() {
    static const std::vector<VisualIconSlot> table =
        LoadVisualIconSlots(QString::fromLatin1(VisualIconSlotsAsset.data(), qsizetype(VisualIconSlotsAsset.size())));
    return table;
}

// An exception from the decoder or the conversion ends here as an empty result, so callers have
// one failure case to handle.
std::optional<QImage> IconAtlas::TryDecodeDdsBitmap(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    try {
        QImage bitmap = ConvertToBitmap(dds::DecodeDds(bytes));
        if (bitmap.isNull()) return std::nullopt;  // the image memory could not be had
        return bitmap;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Every layout other than Rgb24 is read as four bytes per pixel, blue first; a new layout needs
// its own branch here.
QImage IconAtlas::ConvertToBitmap(const dds::DdsImage& image) {
    const std::vector<std::uint8_t> rgba =
        image.Layout == dds::DdsPixelLayout::Rgb24 ? ConvertRgbRows(image) : ConvertBgraRows(image);
    QImage bitmap(static_cast<int>(image.Width), static_cast<int>(image.Height), QImage::Format_RGBA8888);
    if (bitmap.isNull()) return bitmap;
    // RGBA 8888 rows are width × 4 bytes, already 32-bit aligned: one block copy.
    std::memcpy(bitmap.bits(), rgba.data(), rgba.size());
    // 96 dots per inch divided by 0.0254 metres per inch is 3779.5, rounded up.
    constexpr int kDotsPerMeterAt96Dpi = 3780;
    bitmap.setDotsPerMeterX(kDotsPerMeterAt96Dpi);
    bitmap.setDotsPerMeterY(kDotsPerMeterAt96Dpi);
    return bitmap;
}

std::vector<std::uint8_t> IconAtlas::ConvertBgraRows(const dds::DdsImage& image) {
    // Widening the first factor makes the whole product std::size_t, so a large image cannot
    // overflow 32 bits.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(image.Width) * image.Height * 4);
    std::uint8_t* target = out.data();
    for (std::uint32_t y = 0; y < image.Height; ++y) {
        // Each row starts from the stride, not from where the last one ended, so padding at the
        // end of a source row is skipped.
        const std::uint8_t* source = image.Pixels.data() + y * image.Stride;
        for (std::uint32_t x = 0; x < image.Width; ++x, source += 4, target += 4) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = source[3];
        }
    }
    return out;
}

std::vector<std::uint8_t> IconAtlas::ConvertRgbRows(const dds::DdsImage& image) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(image.Width) * image.Height * 4);
    std::uint8_t* target = out.data();
    for (std::uint32_t y = 0; y < image.Height; ++y) {
        const std::uint8_t* source = image.Pixels.data() + y * image.Stride;
        for (std::uint32_t x = 0; x < image.Width; ++x, source += 3, target += 4) {
            // Our decoder delivers red first, so the bytes keep their order.
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
            target[3] = 255;
        }
    }
    return out;
}

// Rows 0 and 1 hold 1 to 28. In row 2, columns 0 and 1 are 29 and 30, columns 2 and 3 are both 31,
// and column 4 is 4 + 28 = 32. The double cell uses up one number, so from row 3 on the + 1
// disappears: row 3, column 0 is 42.
int IconAtlas::GetIconNumberForGridCell(int row, int column) {
    if (row < 0 || column < 0 || column >= AtlasColumns) return 0;
    if (row < DoubleWidthRow) return row * AtlasColumns + column + 1;
    if (row == DoubleWidthRow) {
        if (column < DoubleWidthColumn) return column + 29;
        if (column < DoubleWidthColumn + 2) return DoubleWidthIcon;
        return column + 28;
    }
    return row * AtlasColumns + column;
}

bool IconAtlas::TryGetIconAtPoint(const QImage& atlas, MinimapIconGame, QPointF point, int& icon) {
    icon = 0;
    const int x = ToAtlasPixel(point.x());
    const int y = ToAtlasPixel(point.y());
    if (x < 0 || y < 0) return false;
    const int column = x / VisualSlotSize;
    const int row = y / VisualSlotSize;
    if (column >= AtlasColumns || row >= AtlasRows(atlas)) return false;
    icon = GetIconNumberForGridCell(row, column);
    return icon > 0;
}

// Searches cells in reading order, so 31 is found at its left cell: (128, 128) with a width of 128
// for Poe1 and 64 otherwise. A number beyond the atlas's rows gives false and an empty rectangle.
bool IconAtlas::TryGetVisualSlotRect(int icon, const QImage& atlas, MinimapIconGame game, QRect& rect) {
    rect = QRect();
    for (const VisualIconSlot& slot : VisualIconSlots()) {
        if (slot.Number == icon) {
            rect = QRect(slot.X, slot.Y, slot.Width, slot.Height);
            return true;
        }
    }
    const int rows = AtlasRows(atlas);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < AtlasColumns; ++column) {
            if (GetIconNumberForGridCell(row, column) != icon) continue;
            const bool doubleWidth = icon == DoubleWidthIcon && row == DoubleWidthRow &&
                                     column == DoubleWidthColumn && game == MinimapIconGame::Poe1;
            rect = QRect(column * VisualSlotSize, row * VisualSlotSize,
                         doubleWidth ? 2 * VisualSlotSize : VisualSlotSize, VisualSlotSize);
            return true;
        }
    }
    return false;
}

std::vector<VisualIconSlot> IconAtlas::LoadVisualIconSlots(const QString& assetPath) {
    // The application's assets are embedded under ":/Assets/"; the asset path
    // names them from there ("Assets/minimap_icon_slots.csv").
    QFile file(u":/"_qs + assetPath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return {};
    return ParseVisualIconSlots(file.readAll());
}

std::vector<VisualIconSlot> IconAtlas::ParseVisualIconSlots(const QByteArray& utf8) {
    QByteArrayView bytes(utf8);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    const QString text = QString::fromUtf8(bytes);
    const QStringList lines = text.split(u'\n');
    std::vector<VisualIconSlot> table;
    // Starts at 1 to pass over the header. Lines that are short, such as the blank one after a
    // final line break, or that hold a bad number are skipped without stopping the load.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u',');
        if (fields.size() < 6) continue;
        int values[5];
        // Field 1, the name, is left out: "5,abc,64,0,64,64" gives 5, 64, 0, 64, 64. Fields are
        // split at plain commas, so a name must not contain one. Trimming also removes the '\r' of
        // a Windows line end.
        const int columns[5] = {0, 2, 3, 4, 5};
        bool good = true;
        for (int f = 0; f < 5 && good; ++f) values[f] = fields[columns[f]].trimmed().toInt(&good, 10);
        if (!good) continue;
        table.push_back({values[0], values[1], values[2], values[3], values[4]});
    }
    return table;
}

}  // namespace tw
