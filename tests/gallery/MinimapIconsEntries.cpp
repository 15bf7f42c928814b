// The minimap icons windows over the synthetic numbered atlas: the "Pick
// icon" window with and without an atlas, and the editor with the Magic row
// active after a click on icon 48, and without an atlas.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "minimapicons/IconAtlas.h"
#include "minimapicons/ui/IconAtlasPickerWindow.h"
#include "minimapicons/ui/MinimapIconsConfigWindow.h"
#include "tests/gallery/Gallery.h"
#include "tests/support/dds/DdsBuilder.h"

namespace tw::gallery {
namespace {

const std::vector<std::uint8_t>& Atlas() {
    static const std::vector<std::uint8_t> bytes =
        testing::NumberedAtlasDds(16, IconAtlas::GetIconNumberForGridCell);
    return bytes;
}

std::unique_ptr<QWidget> Editor(int language, bool withAtlas) {
    std::vector<QString> paths = {QStringLiteral("metadata/monsters/voll/voll.ot")};
    auto window = std::make_unique<MinimapIconsConfigWindow>(
        MinimapIconSettings::Default(), paths, withAtlas ? std::span(Atlas()) : std::span<const std::uint8_t>(),
        language, MinimapIconGame::Poe1);
    if (withAtlas) {
        // Pick keeps the status line, so the second press shows the click's result.
        window->Editor().Pick(RarityKind::Magic);
        window->Editor().AtlasPressed(QPointF((6 * 64 + 10) * 0.68, (3 * 64 + 10) * 0.68));
        window->findChild<QPushButton*>(QStringLiteral("RarityPickMagic"))->click();
    }
    return window;
}

TW_GALLERY_ENTRY("icon-picker", [](int) -> std::unique_ptr<QWidget> {
    return std::make_unique<IconAtlasPickerWindow>(Atlas(), MinimapIconGame::Poe1);
});

TW_GALLERY_ENTRY("icon-picker-no-atlas", [](int) -> std::unique_ptr<QWidget> {
    return std::make_unique<IconAtlasPickerWindow>(std::span<const std::uint8_t>(), MinimapIconGame::Poe1);
});

TW_GALLERY_ENTRY("minimap-icons", [](int language) { return Editor(language, true); });
TW_GALLERY_ENTRY("minimap-icons-no-atlas", [](int language) { return Editor(language, false); });

// A marker row pressed: the search panel shows "Update" and the marker's icon.
std::unique_ptr<QWidget> Editing(int language) {
    auto window = Editor(language, true);
    const auto rows = window->findChildren<QWidget*>(QStringLiteral("MarkerRow"));
    if (!rows.isEmpty()) QTest::mouseClick(rows.front()->findChild<QLabel*>(QStringLiteral("MarkerName")), Qt::LeftButton);
    return window;
}

// The Delve group folded.
std::unique_ptr<QWidget> Folded(int language) {
    auto window = Editor(language, true);
    if (auto* header = window->findChild<QPushButton*>(QStringLiteral("GroupHeaderDelve"))) header->click();
    // Scrolled to the end once laid out, where the folded group is.
    if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("CustomMarkerScroll"))) {
        QTimer::singleShot(0, scroll, [scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); });
    }
    return window;
}

TW_GALLERY_ENTRY("minimap-icons-editing", Editing);
TW_GALLERY_ENTRY("minimap-icons-folded", Folded);

}  // namespace
}  // namespace tw::gallery
