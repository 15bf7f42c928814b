// The game's minimap icon atlas "art/2dart/minimap/player.dds": a grid of
// 64-pixel cells, 14 per row, whose positions are the icon numbers (one icon,
// 31, is two cells wide). Decodes the atlas bytes into an RGBA 8888 image and
// converts between shown points, grid cells, icon numbers and pixel
// rectangles. Static; the slot table is loaded once, on first use.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/dds/DdsDecoder.h"
#include "minimapicons/MinimapIconSettings.h"

namespace tw {

struct VisualIconSlot {
    std::int32_t Number = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    // "VisualIconSlot { Number = 1, X = 0, Y = 0, Width = 64, Height = 64 }"
    QString ToString() const;
    bool operator==(const VisualIconSlot&) const = default;
};

class IconAtlas {
public:
    IconAtlas() = delete;

    static constexpr int VisualSlotSize = 64;
    static constexpr int AtlasColumns = 14;
    static constexpr double AtlasDisplayScale = 0.68;
    static constexpr int DoubleWidthRow = 2;
    static constexpr int DoubleWidthColumn = 2;
    static constexpr int DoubleWidthIcon = 31;
    static constexpr std::string_view VisualIconSlotsAsset = "Assets/minimap_icon_slots.csv";

    // Slot rectangles that take precedence over the grid; none ship, so empty.
    static const std::vector<VisualIconSlot>& VisualIconSlots();

    // Nothing for empty, truncated, foreign or unsupported bytes; never throws.
    static std::optional<QImage> TryDecodeDdsBitmap(std::span<const std::uint8_t> bytes);
    // RGBA 8888, unpremultiplied, 96 dpi.
    static QImage ConvertToBitmap(const dds::DdsImage& image);
    // Width × height × 4 bytes, red first, rows tightly packed.
    static std::vector<std::uint8_t> ConvertBgraRows(const dds::DdsImage& image);
    // The three bytes in the decoder's order (red first), then 255.
    static std::vector<std::uint8_t> ConvertRgbRows(const dds::DdsImage& image);

    // 0 (no icon) for a negative row or column or a column above 13.
    static int GetIconNumberForGridCell(int row, int column);
    // A shown coordinate as an atlas pixel: the floor of shown / scale, the
    // largest integer beyond the range, 0 for a value that is not a number.
    static int ToAtlasPixel(double shown);
    // point is in shown coordinates (the atlas at AtlasDisplayScale).
    static bool TryGetIconAtPoint(const QImage& atlas, MinimapIconGame game, QPointF point, int& icon);
    static bool TryGetVisualSlotRect(int icon, const QImage& atlas, MinimapIconGame game, QRect& rect);

    // The slot table asset from the application's resources; empty when missing.
    static std::vector<VisualIconSlot> LoadVisualIconSlots(const QString& assetPath);
    // The table's text: a header line, then "number,name,x,y,width,height" lines.
    static std::vector<VisualIconSlot> ParseVisualIconSlots(const QByteArray& utf8);
};

}  // namespace tw
