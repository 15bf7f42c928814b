// The ignore-list editor: the whole list in one text box, saved on every
// change, with its own top bar. OK hands the active entries back; closing
// any other way gives none. Every close saves the text and the window size.
// UI thread only.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/BarDrag.h"

class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace tw {

class VectorPath;

class IgnoreListWindow : public QDialog {
    Q_OBJECT
public:
    inline static const QString kPage = QStringLiteral("avares://Tarnwick1/IgnoreListWindow.axaml");
    static constexpr int kDefaultWidth = 700;
    static constexpr int kDefaultHeight = 700;
    static constexpr int kMinimumWidth = 400;
    static constexpr int kMinimumHeight = 300;
    static constexpr const char* kMaximisedGlyph = "M 3.5,1.5 L 8.5,1.5 L 8.5,6.5 M 1.5,3.5 L 6.5,3.5 L 6.5,8.5 L 1.5,8.5 Z";
    static constexpr const char* kNormalGlyph = "M 1.5,1.5 L 8.5,1.5 L 8.5,8.5 L 1.5,8.5 Z";

    explicit IgnoreListWindow(int language = 0, QWidget* parent = nullptr);

    // The title by interface language, the index clamped into 0 to 4.
    static QString GetTitle(int language);
    static std::filesystem::path WindowSizeFilePath();
    static std::filesystem::path LegacyWindowSizeFilePath();
    static void EnsureDefaultIgnoreListExists();
    static std::vector<std::string> LoadActiveIgnoreList();

    // The active entries when the window closed through OK; none otherwise.
    const std::optional<std::vector<std::string>>& Result() const { return result_; }

    // The controls by their layout names.
    QWidget* TopBar = nullptr;
    QPushButton* MinimizeButton = nullptr;
    QPushButton* MaxRestoreButton = nullptr;
    QPushButton* CloseButton = nullptr;
    VectorPath* MaxRestoreGlyph = nullptr;
    QPlainTextEdit* content = nullptr;
    QPushButton* button = nullptr;
    // The text box's context menu.
    QMenu* DefaultTextBoxContextFlyout = nullptr;

    void SaveContent();
    void SaveWindowSize();

protected:
    void done(int result) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Button_Click();
    void MinimizeButton_Click();
    void MaxRestoreButton_Click();
    void CloseButton_Click();
    void RestoreWindowSize();
    void UpdateMaxRestoreGlyph();
    QPushButton* WindowButton(const char* name, const char* toolTip, const char* glyph, VectorPath** path);
    void BuildContextMenu();

    VectorPath* normalGlyph_ = nullptr;
    VectorPath* maximisedGlyph_ = nullptr;
    bool loading_ = false;
    std::optional<std::vector<std::string>> result_;
    BarDrag barDrag_;
};

// "avares://Tarnwick1/IgnoreListWindow.axaml": a window in English.
void RegisterIgnoreListWindowPage();

}  // namespace tw
