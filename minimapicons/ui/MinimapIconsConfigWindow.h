// The modal editor of the minimap icon settings: the rarity rows and the
// custom objects in a sidebar, the atlas with a status line, and the object
// search. It edits copies held by MinimapIconsEditor; "Save" closes it with
// the built settings, any other close with nothing. The only file it writes
// is its bounds file, on every close.
#pragma once

#include "minimapicons/MinimapIconsEditor.h"
#include "minimapicons/MinimapIconsTexts.h"
#include "minimapicons/ui/IconPreview.h"

#include <QDialog>
#include <QImage>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace tw {

class MinimapIconsConfigWindow final : public QDialog {
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 1080;
    static constexpr int DefaultHeight = 700;
    static constexpr int MinWidth = 980;
    static constexpr int MinHeight = 620;

    MinimapIconsConfigWindow(const MinimapIconSettings& settings, std::vector<QString> otPaths,
                             std::span<const std::uint8_t> playerDdsBytes, int languageStep, MinimapIconGame game,
                             QWidget* owner = nullptr);

    static std::filesystem::path WindowBoundsPath();

    // The settings "Save" built, or nothing.
    const std::optional<MinimapIconSettings>& Result() const { return result_; }
    MinimapIconsEditor& Editor() { return editor_; }
    const std::optional<QImage>& AtlasBitmap() const { return atlas_; }
    bool PlacedFromBounds() const { return placedFromBounds_; }

    void done(int result) override;

private:
    struct RarityControls {
        QFrame* Row = nullptr;
        QCheckBox* Check = nullptr;
        IconPreview* Preview = nullptr;
        QPushButton* Pick = nullptr;
    };

    QWidget* BuildLayout();
    QWidget* BuildSidebar();
    QWidget* BuildAtlasPanel();
    QWidget* BuildSearchPanel();
    QWidget* CreateHeader(const QString& text);
    QWidget* CreateRarityRow(RarityKind rarity, const QString& label);
    void RefreshCustomRows();
    void Sync();
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString T(MinimapText text) const;

    std::optional<QImage> atlas_;
    MinimapIconsEditor editor_;
    MinimapIconGame game_;
    std::optional<MinimapIconSettings> result_;
    std::array<RarityControls, 4> rarityControls_{};
    QLabel* hoverText_ = nullptr;
    QLabel* selectedPathText_ = nullptr;
    QPushButton* addCustomButton_ = nullptr;
    QListWidget* searchResults_ = nullptr;
    IconPreview* customPreview_ = nullptr;
    QVBoxLayout* customMarkerPanel_ = nullptr;
    bool placedFromBounds_ = false;
    bool syncing_ = false;
};

// The main window's edit step: loads the first edition's settings, shows the
// editor modally over owner, and stores a saved result. True when saved; a
// failed store throws to the caller.
bool EditMinimapIconSettings(QWidget* owner, std::vector<QString> otPaths,
                             std::span<const std::uint8_t> playerDdsBytes, int languageStep);

}  // namespace tw
