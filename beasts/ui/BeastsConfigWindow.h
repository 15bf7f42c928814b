// The modal editor of the beast settings: one row per beast (tick, icon,
// rank, name, tier colour, Up, Down, remove) and a footer with "Reset" and
// "Save". It edits copies held by BeastsEditor; "Save" closes it with the
// built settings, any other close with nothing. The only file it writes is
// its bounds file, on every close.
#pragma once

#include "beasts/BeastsEditor.h"
#include "beasts/BeastsTexts.h"
#include "beasts/ui/BeastsDialogs.h"

#include <QColor>
#include <QDialog>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace tw {

class BeastsConfigWindow final : public QDialog {
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 680;
    static constexpr int DefaultHeight = 560;
    static constexpr int MinWidth = 580;
    static constexpr int MinHeight = 460;

    // dialogs: null for the shared message box and picker.
    BeastsConfigWindow(const BeastSettings& settings, int languageStep, std::vector<QString> otPaths,
                       std::vector<std::uint8_t> playerDdsBytes, QWidget* owner = nullptr,
                       std::shared_ptr<IBeastsDialogs> dialogs = nullptr);

    static std::filesystem::path WindowBoundsPath();

    const std::optional<BeastSettings>& Result() const { return result_; }
    BeastsEditor& Editor() { return editor_; }
    bool PlacedFromBounds() const { return placedFromBounds_; }

    void RefreshRows();
    void done(int result) override;

    // "Save as..." and "Load": each asks through the dialogs and ends when they close.
    void SaveProfileAsync();
    void LoadProfileAsync();
    // The dialogs' contents: a name box "ProfileNameText" with one button per
    // existing name, and a list "ProfileList" with the first name selected.
    static QWidget* BuildSaveProfileContent(const std::vector<QString>& names, int languageStep);
    static QWidget* BuildLoadProfileContent(const std::vector<QString>& names);

    // An opaque colour of components 0 to 1: ×255 in single precision, halves to even.
    static QColor BuildColorBrush(const BeastRgbColor& color);

private:
    QWidget* BuildCustomEditor();
    void CustomPathText_TextChanged(const QString& text);
    void SearchResults_SelectionChanged();
    void AddCustomButton_Click();
    void ClearCustomEditor();
    QWidget* BuildRow(const BeastRank& beast, int index);
    QWidget* BuildTierColorButton(const BeastRank& beast);
    QString T(BeastText text) const { return BeastsText(text, editor_.LanguageStep()); }
    void ResetClicked();
    void PickIconFor(const QString& beastId);
    void PickTierFor(const QString& beastId, std::optional<BeastTier> selectedTier);

    BeastsEditor editor_;
    std::vector<QString> otPaths_;
    std::vector<std::uint8_t> playerDdsBytes_;
    std::optional<QImage> atlas_;
    std::shared_ptr<IBeastsDialogs> dialogs_;
    std::optional<BeastSettings> result_;
    QVBoxLayout* rowsPanel_ = nullptr;
    QListWidget* searchResults_ = nullptr;
    QLineEdit* customNameText_ = nullptr;
    QLineEdit* customPathText_ = nullptr;
    QPushButton* addCustomButton_ = nullptr;
    bool placedFromBounds_ = false;
};

// The main window's edit step: loads the beast settings, shows the editor
// modally over owner and stores a saved result. True when saved; a failed
// store throws to the caller.
bool EditBeastSettings(QWidget* owner, std::vector<QString> otPaths, std::vector<std::uint8_t> playerDdsBytes,
                       int languageStep);

}  // namespace tw
