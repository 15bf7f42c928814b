// "icons": every kind of the icon table plus an unknown one, at its default
// size and at 48, on the dark default look and on Atom One Light.
// "message-box", "message-box-cancel", "message-box-long": the shared box.
#include <QGridLayout>
#include <QLabel>

#include "app/ui/ColorConvert.h"
#include "app/ui/MessageBox.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/TtwIcon.h"
#include "tests/gallery/Gallery.h"
#include "themes/TwThemeManager.h"

namespace tw::gallery {
namespace {

// Without a palette the panel keeps the look it inherits, so one function serves both halves of
// the entry. The panel is returned with no parent; the layout that takes it must give it one.
QWidget* IconPanel(const std::optional<TwThemePalette>& palette) {
    auto* panel = new QWidget;
    panel->setAttribute(Qt::WA_StyledBackground);
    if (palette) {
        panel->setStyleSheet(QStringLiteral("QWidget{background-color:%1;} QLabel{color:%2;}")
                                 .arg(ToStyleColor(palette->WindowBackground), ToStyleColor(palette->Text)));
    }
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    std::vector<QString> kinds;
    for (const auto& [kind, definition] : TtwIcon::Icons()) kinds.push_back(kind);
    // The unknown kind goes through the same loop as the real ones, so its cells show what an icon
    // does when its name is not in the table.
    kinds.push_back(QStringLiteral("NoSuchKind"));
    constexpr int kColumns = 6;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // A kind takes two grid rows, icons above the name, and three columns, the third left
        // empty as a gap. For i = 8, row is 8 / 6 * 2 = 2 and column is 8 % 6 * 3 = 6, so the
        // icons land at (2, 6) and (2, 7) and the name spans both at (3, 6).
        const int row = static_cast<int>(i / kColumns) * 2;
        const int column = static_cast<int>(i % kColumns) * 3;
        auto* small = new TtwIcon(kinds[i]);
        auto* large = new TtwIcon(kinds[i]);
        large->SetIconSize(48);
        // The style sheet's text colour rule names only QLabel, so the icons get the same colour
        // by a direct call.
        if (palette) {
            small->SetForeground(ToQColor(palette->Text));
            large->SetForeground(ToQColor(palette->Text));
        }
        grid->addWidget(small, row, column, Qt::AlignCenter);
        grid->addWidget(large, row, column + 1, Qt::AlignCenter);
        auto* name = new QLabel(kinds[i]);
        grid->addWidget(name, row + 1, column, 1, 2, Qt::AlignCenter);
    }
    return panel;
}

std::unique_ptr<QWidget> BuildIcons(int) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(window.get());
    layout->addWidget(IconPanel(std::nullopt));
    // The window's layout makes both panels children of the window, which then deletes them.
    layout->addWidget(IconPanel(TwThemeManager::GetPalette(TwThemeKind::AtomOneLight)));
    return window;
}

std::unique_ptr<QWidget> Box(const QString& text, bool cancel) {
    return std::make_unique<MessageBox>(text, QStringLiteral("Tarnwick1"), cancel);
}

TW_GALLERY_ENTRY("icons", BuildIcons);
TW_GALLERY_ENTRY("message-box", [](int) { return Box(QStringLiteral("The archive was loaded."), false); });
TW_GALLERY_ENTRY("message-box-cancel", [](int) {
    return Box(QStringLiteral("Restore the unpatched index now?\nAll patches will be undone."), true);
});
TW_GALLERY_ENTRY("message-box-long", [](int) {
    QString text;
    for (int i = 0; i < 60; ++i) {
        // The number runs from 1 to 60, and each piece ends in a line break, the last one too.
        text += QStringLiteral("Line %1 of a long message that wraps inside the box and scrolls when it is taller "
                               "than the box may be.\n")
                    .arg(i + 1);
    }
    return Box(text, true);
});

}  // namespace
}  // namespace tw::gallery

#include "app/FailureBox.h"

namespace tw::gallery {
namespace {

// "failure-box": the generic failure box in the language of --lang.
std::unique_ptr<QWidget> BuildFailureBox(int language) {
    static const char* const kCodes[] = {"en", "zh", "ko", "pt", "ru"};
    // The clamp keeps the index inside the five codes: -1 gives "en" and 9 gives "ru". Its upper
    // bound of 4 must grow with the table, or a new last code stays out of reach.
    const QString code = QString::fromLatin1(kCodes[std::clamp(language, 0, 4)]);
    return std::make_unique<MessageBox>(FailureBox::PublicErrorMessage(code), QStringLiteral("Error"), false);
}

TW_GALLERY_ENTRY("failure-box", BuildFailureBox);

}  // namespace
}  // namespace tw::gallery
