// The small modal dialog in which the user pastes a theme link or picks a
// theme file. It imports nothing: it finishes with a ThemeImportRequest that
// the main window hands to the import service, or with none. The file picker,
// the browser and the window move are seams (defaults: a QFileDialog opened
// without a nested event loop, the shared OpenURL, which opens https links
// only, the platform's interactive move); tests pass fakes. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "themes/ThemeImportRequest.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWindow;

namespace tw {

inline constexpr std::string_view ThemeGalleryAddress = "https://vscodethemes.com/";
inline constexpr std::string_view ThemeLinkPlaceholder =
    "https://vscode.dev/editor/theme/publisher.extension/Theme%20Name";

struct ThemeImportTranslations {
    std::string Title;
    std::string Instructions;
    std::string OpenThemes;
    std::string FileHint;
    std::string ImportFile;
    std::string ImportLink;
    std::string Cancel;
    std::string Close;
    std::string ThemeFiles;

    // 1 Chinese, 2 Korean, 3 Portuguese, 4 Russian, anything else English.
    static ThemeImportTranslations ForLanguage(int steps);
    bool operator==(const ThemeImportTranslations&) const = default;
};

class ThemeImportWindow : public QDialog {
    Q_OBJECT
public:
    inline static const QString kPage = QStringLiteral("avares://Tarnwick1/ThemeImportWindow.axaml");
    static constexpr int kWidth = 560;

    struct FilePickRequest {
        QString Title;
        QString StartFolder;
        QString FilterName;
        QStringList Patterns;    // "*.json", "*.vsix", "*.zip"
        QStringList MediaTypes;  // "application/json", "application/zip"
        bool SingleSelection = true;
    };
    // Calls `done` once: the chosen local path, or nothing when cancelled.
    using FilePicker = std::function<void(QWidget& window, const FilePickRequest& request,
                                          std::function<void(std::optional<QString> path)> done)>;
    using Browser = std::function<void(const QString& address)>;
    using WindowMove = std::function<void(QWindow* window)>;
    struct Seams {
        FilePicker PickFile;  // empty: a QFileDialog
        Browser OpenUrl;      // empty: the shared OpenURL (https only)
        WindowMove StartMove; // empty: QWindow::startSystemMove
    };

    ThemeImportWindow();  // English
    explicit ThemeImportWindow(int steps, QWidget* owner = nullptr, Seams seams = {});

    // Set when the dialog finishes with a request; none for Cancel, the close
    // button or any other close.
    const std::optional<ThemeImportRequest>& Result() const { return result_; }
    const ThemeImportTranslations& Texts() const { return _text; }

    // The named parts.
    QWidget* TopBar = nullptr;
    QLabel* TitleText = nullptr;
    QPushButton* CloseButton = nullptr;
    QLabel* InstructionsText = nullptr;
    QPushButton* OpenThemesButton = nullptr;
    QLineEdit* ThemeLinkTextBox = nullptr;
    QLabel* FileHintText = nullptr;
    QPushButton* ImportFileButton = nullptr;
    QPushButton* ImportLinkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void ImportLinkButton_Click();
    void ImportFileButton_Click();
    void OpenVsCodeThemesButton_Click();
    void CancelButton_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void InitializeComponent();
    void ApplyTranslations();
    void Finish(ThemeImportRequest request);

    ThemeImportTranslations _text;
    Seams seams_;
    std::optional<ThemeImportRequest> result_;
    bool picking_ = false;
};

// The page "avares://Tarnwick1/ThemeImportWindow.axaml": a new English window.
void RegisterThemeImportWindowPage();

}  // namespace tw
