/*
 * Builds two parts for frameless dialogs, a frame that fills the window and a close button with a
 * drawn cross, whose bound colours follow the theme. The parent passed in owns them; the frame
 * comes back without a layout and the button without a click handler, both left to the caller.
 */
#include "app/ui/DialogChrome.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/TtwIcon.h"
#include "themes/ThemeResources.h"

namespace tw {

QWidget* AddDialogFrame(QWidget* window, const QString& name, std::string_view background, std::string_view border) {
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(window);
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(frame, QStringLiteral("background-color"), background);
    if (border.empty()) {
        ResourceBinding::SetStyle(frame, QStringLiteral("border"), QStringLiteral("1px solid #000000"));
    } else {
        // The binding supplies a colour only, so width and style are set as separate properties.
        ResourceBinding::BindStyle(frame, QStringLiteral("border-color"), border);
        ResourceBinding::SetStyle(frame, QStringLiteral("border-width"), QStringLiteral("1px"));
        ResourceBinding::SetStyle(frame, QStringLiteral("border-style"), QStringLiteral("solid"));
    }
    outer->addWidget(frame);
    return frame;
}

QPushButton* DialogCloseButton(QWidget* bar) {
    auto* button = new QPushButton(bar);
    button->setObjectName(QStringLiteral("CloseButton"));
    SetStyleClasses(button, {QStringLiteral("window-control"), QStringLiteral("close")});
    button->setAutoDefault(false);
    // The strokes run from 1 to 9 in a 10×10 box, which leaves room for half of the 1.2 width,
    // 0.6, at the edges.
    auto* cross = new VectorPath("M 1,1 L 9,9 M 9,1 L 1,9", QSize(10, 10), button);
    cross->BindStroke(ResourceKeys::Text);
    cross->SetStrokeThickness(1.2);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cross, 0, Qt::AlignCenter);
    return button;
}

}  // namespace tw
