/*
 * Decodes the atlas once, builds either a scrollable picture or a hint from it, and turns a press
 * on the picture into an icon number. The hit test works on the decoded bitmap together with the
 * press position in shown coordinates. A hit stores the number and ends the dialog, after which
 * the caller reads Result().
 */
#include "minimapicons/ui/IconAtlasPickerWindow.h"

#include "app/ui/ColorConvert.h"
#include "minimapicons/IconAtlas.h"
#include "minimapicons/MinimapIconsTexts.h"
#include "minimapicons/ui/AtlasView.h"
#include "themes/TwThemeManager.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tw {

IconAtlasPickerWindow::IconAtlasPickerWindow(std::span<const std::uint8_t> atlasBytes, MinimapIconGame game,
                                             QWidget* owner)
    : QDialog(owner), atlas_(IconAtlas::TryDecodeDdsBitmap(atlasBytes)), game_(game) {
    setObjectName(QStringLiteral("IconAtlasPickerWindow"));
    setWindowTitle(QStringLiteral("Pick icon"));
    resize(760, 620);
    setMinimumSize(560, 420);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ToQColor(TwThemeManager::Current().WindowBackground));
    setPalette(colours);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // BuildLayout reads atlas_ to choose between picture and hint, so the decoding in the
    // initialiser list has to come first.
    layout->addWidget(BuildLayout());
}

QWidget* IconAtlasPickerWindow::BuildLayout() {
    const TwThemePalette& theme = TwThemeManager::Current();
    auto* border = new QFrame(this);
    border->setObjectName(QStringLiteral("PickerBorder"));
    border->setStyleSheet(QStringLiteral("#PickerBorder { background: %1; }").arg(ToStyleColor(theme.WindowBackground)));
    auto* layout = new QVBoxLayout(border);
    if (!atlas_) {
        layout->setContentsMargins(14, 14, 14, 14);
        auto* hint = new QLabel(QString::fromUtf8(kAtlasHint), border);
        hint->setObjectName(QStringLiteral("AtlasHint"));
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        hint->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(ToStyleColor(theme.MutedText)));
        layout->addWidget(hint);
        return border;
    }
    layout->setContentsMargins(8, 8, 8, 8);
    auto* scroll = new QScrollArea(border);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* image = new AtlasView(*atlas_);
    connect(image, &AtlasView::Pressed, this, &IconAtlasPickerWindow::AtlasImage_PointerPressed);
    // The scroll area takes ownership of the view, which is made without a parent for that reason.
    // The view's fixed size makes the bars appear once the atlas is larger than the viewport.
    scroll->setWidget(image);
    layout->addWidget(scroll);
    return border;
}

void IconAtlasPickerWindow::AtlasImage_PointerPressed(QPointF point) {
    if (!atlas_) return;
    int icon = 0;
    // A press that hits no icon leaves the window open, so the user can try again.
    if (!IconAtlas::TryGetIconAtPoint(*atlas_, game_, point, icon)) return;
    result_ = icon;
    accept();
}

}  // namespace tw
