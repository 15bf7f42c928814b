/*
 * Builds a small dialog that lays out tier colours as swatches in a grid, with a separate button
 * for no colour, and keeps what was clicked. The constructor gets the tiers, their colours, the
 * current choice and the translated texts from its caller, so the dialog needs no access to the
 * settings being edited. A click stores result_ and then accepts; Escape or the close button
 * leaves result_ empty, which a caller of Result() reads as no choice.
 */
#include "beasts/ui/BeastTierPickerWindow.h"

#include "app/ui/ColorConvert.h"
#include "beasts/ui/BeastsConfigWindow.h"
#include "themes/TwThemeManager.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tw {

// Without a tier the text after "Tier = " is empty: the no-color button's result reads
// "BeastTierPickResult { Tier = , NoColor = True }".
QString BeastTierPickResult::ToString() const {
    return QStringLiteral("BeastTierPickResult { Tier = %1, NoColor = %2 }")
        .arg(Tier ? BeastTierName(*Tier) : QString(), NoColor ? QStringLiteral("True") : QStringLiteral("False"));
}

BeastTierPickerWindow::BeastTierPickerWindow(const std::vector<BeastTier>& tiers,
                                             const std::array<BeastRgbColor, kBeastTierCount>& colors,
                                             std::optional<BeastTier> selectedTier, const QString& title,
                                             const QString& prompt, const QString& noColorText,
                                             const std::function<QString(BeastTier)>& getTierDisplayName,
                                             QWidget* owner)
    : QDialog(owner) {
    const TwThemePalette& theme = TwThemeManager::Current();
    setObjectName(QStringLiteral("BeastTierPickerWindow"));
    setWindowTitle(title);
    resize(230, 130);
    setMinimumSize(230, 130);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ToQColor(theme.WindowBackground));
    setPalette(colours);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(8);
    auto* text = new QLabel(prompt, this);
    text->setObjectName(QStringLiteral("Prompt"));
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ToStyleColor(theme.Text)));
    stack->addWidget(text);

    auto* panel = new QWidget(this);
    auto* cells = new QGridLayout(panel);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(0);
    const int perLine = 6;  // 34-pixel cells in the 210-pixel content width
    for (std::size_t i = 0; i < tiers.size(); ++i) {
        const BeastTier tier = tiers[i];
        auto* swatch = new QPushButton(panel);
        swatch->setObjectName(QStringLiteral("Swatch") + BeastTierName(tier));
        swatch->setProperty("twTier", static_cast<int>(tier));
        swatch->setFixedSize(28, 20);
        swatch->setToolTip(getTierDisplayName(tier));
        const bool chosen = selectedTier && *selectedTier == tier;
        // The tier's number is the index into colors, so a value outside the defined tiers takes a
        // default colour instead of reading past the array.
        const BeastRgbColor colour = IsDefinedTier(tier) ? colors[static_cast<std::size_t>(tier)] : BeastRgbColor{};
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2; padding: 0px; }")
                                  .arg(BeastsConfigWindow::BuildColorBrush(colour).name(),
                                       chosen ? QStringLiteral("2px solid black")
                                              : QStringLiteral("1px solid %1").arg(ToStyleColor(theme.Border))));
        swatch->setProperty("twChosen", chosen);
        // tier is captured by value because the loop variable is gone when the click comes.
        // result_ is set before accept() so that it is there once the dialog has finished.
        connect(swatch, &QPushButton::clicked, this, [this, tier] {
            result_ = BeastTierPickResult{tier, false};
            accept();
        });
        auto* cell = new QWidget(panel);
        cell->setFixedSize(34, 28);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(3, 3, 3, 3);
        cellLayout->addWidget(swatch);
        swatch->setParent(cell);
        // Row and column follow from the index: with six cells per line, index 5 lands in row 0,
        // column 5 and index 6 in row 1, column 0.
        cells->addWidget(cell, static_cast<int>(i) / perLine, static_cast<int>(i) % perLine, Qt::AlignLeft | Qt::AlignTop);
    }
    // The empty column after the last cell takes the spare width, so the cells stay packed at the
    // left.
    cells->setColumnStretch(perLine, 1);
    stack->addWidget(panel);

    auto* none = new QPushButton(noColorText, this);
    none->setObjectName(QStringLiteral("NoColorButton"));
    none->setFixedSize(92, 26);
    // An empty selectedTier means that no color is the current choice, so this button gets the
    // black frame and no swatch does.
    none->setProperty("twChosen", !selectedTier.has_value());
    none->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 10px; border: %1; }")
                            .arg(!selectedTier ? QStringLiteral("2px solid black")
                                               : QStringLiteral("1px solid %1").arg(ToStyleColor(theme.Border))));
    connect(none, &QPushButton::clicked, this, [this] {
        result_ = BeastTierPickResult{std::nullopt, true};
        accept();
    });
    stack->addWidget(none, 0, Qt::AlignHCenter);
    stack->addStretch();
}

}  // namespace tw
