// The modal "Pick icon" window: the atlas at 0.68 in a scroll area; a press
// on an icon closes it with that number. Without an atlas it shows only the
// hint and can give no result.
#pragma once

#include "minimapicons/MinimapIconSettings.h"

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

namespace tw {

class IconAtlasPickerWindow final : public QDialog {
    Q_OBJECT
public:
    IconAtlasPickerWindow(std::span<const std::uint8_t> atlasBytes, MinimapIconGame game, QWidget* owner = nullptr);

    // The icon pressed, or nothing when the window closed any other way.
    std::optional<int> Result() const { return result_; }
    bool HasAtlas() const { return atlas_.has_value(); }

private:
    QWidget* BuildLayout();
    void AtlasImage_PointerPressed(QPointF point);

    std::optional<QImage> atlas_;
    MinimapIconGame game_;
    std::optional<int> result_;
};

}  // namespace tw
