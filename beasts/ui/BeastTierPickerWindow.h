// The small "Pick color" window of a beast row: seven tier swatches and a
// "No color" button, the current choice framed in black. A swatch or the
// button closes it with a result; any other close gives none.
#pragma once

#include "beasts/BeastSettings.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tw {

struct BeastTierPickResult {
    std::optional<BeastTier> Tier;
    bool NoColor = false;

    // "BeastTierPickResult { Tier = Cyan, NoColor = False }"
    QString ToString() const;
    bool operator==(const BeastTierPickResult&) const = default;
};

class BeastTierPickerWindow final : public QDialog {
    Q_OBJECT
public:
    BeastTierPickerWindow(const std::vector<BeastTier>& tiers, const std::array<BeastRgbColor, kBeastTierCount>& colors,
                          std::optional<BeastTier> selectedTier, const QString& title, const QString& prompt,
                          const QString& noColorText, const std::function<QString(BeastTier)>& getTierDisplayName,
                          QWidget* owner = nullptr);

    const std::optional<BeastTierPickResult>& Result() const { return result_; }

private:
    std::optional<BeastTierPickResult> result_;
};

}  // namespace tw
