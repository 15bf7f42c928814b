// The colour-mods window: a resizable tool window with its own title bar in
// which the user keeps, searches, colours and restores mod lines. It owns its
// stores and services, remembers its size and its own language, and closes
// with the main window. Without a host (the page's parameterless form) the
// archive actions report that no archive is loaded. UI thread only.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "colors/ColorModsGgpkService.h"
#include "colors/ColorModsRows.h"
#include "colors/ColorModsSearch.h"
#include "colors/ColorModsStores.h"
#include "colors/ColorModsTexts.h"
#include "colors/ColorModsApplyController.h"
#include "colors/ColorModsRestoreController.h"
#include "colors/ui/ColorModsDialogs.h"
#include "colors/ui/ColorModsProfilesUiService.h"
#include "colors/ui/ColorModsSearchService.h"

class QFrame;
class QKeyEvent;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace tw {

class ColorModsSpectrum;
class ColorModsUiBridge;
class IColorModsHost;
class ToolWindowFrame;
class VectorPath;

class ColorMods : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kPage = "avares://Tarnwick1/Colors/ColorMods.axaml";
    static constexpr const char* StatDescriptionsPath = "metadata/statdescriptions";
    static constexpr const char* StatDescriptionsExtension = ".txt";
    static constexpr const char* ColorModsFolderName = "ColorMods";
    static constexpr const char* WindowSizeFileName = "color_mods_window_size.txt";
    static constexpr int TotalColorModsLanguages = 5;
    static constexpr int kWidth = 1220;
    static constexpr int kHeight = 700;

    // The page's form: no main window.
    ColorMods();
    // `host` reaches the main window's archive session; `mainWindow` is
    // watched so this window closes with it. Either may be null. `dialogs`
    // replaces the shell's dialogs (tests); it must outlive the window.
    ColorMods(IColorModsHost* host, QWidget* mainWindow, IColorModsDialogs* dialogs = nullptr);
    ~ColorMods() override;

    static std::filesystem::path ColorModsDirectoryPath();
    static std::filesystem::path WindowSizeFilePath();

    void LoadColorModsSettings();
    void SaveColorModsSettings();
    void LoadWindowSize();
    void SaveWindowSize();
    void UpdateMaxRestoreGlyph();
    void ApplyColorModsTranslation();
    void ColorModsLanguage_Click();
    // Replaces the panel's children by one message in the theme's danger colour.
    static void DisplayMessage(QWidget* panel, const QString& message);

    void MinimizeButton_Click();
    void MaxRestoreButton_Click();
    void CloseButton_Click();

    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildGgpkTree();

    // The mod list and the search view.
    void InitializeModsListBox();
    void ReloadModsRows();
    void RefreshViewList_Click() { ReloadModsRows(); }
    void ViewModeToggle_Click();
    void ShowViewListContextMenu(QWidget* target, int x, int y);
    void CloseViewListContextMenu();
    void SearchBox_TextChanged(QObject* sender);
    void SearchBox_KeyDown(QObject* sender, QKeyEvent* event);
    void SearchButton_Click();
    // Starts one search run and returns without waiting for it.
    void SearchGgpkView(const QString& searchText, QWidget* modsPanel);
    void RenderSearchResults(QWidget* panel, const std::vector<ColorModsSearchResult>& results);
    void LogSearchResults(const QStringList&) {}
    const std::vector<ModsRow>& ModsRows() const { return _modsRows; }
    QWidget* ViewListContextPopup() const { return _viewListContextPopup; }
    const std::vector<ColorModsSearchResult>& SearchResultsWithFiles() const { return _searchResultsWithFiles; }

    // Colour choosing.
    void ToggleColorPicker_Click();
    void ColorPicker_ColorChanged(const QColor& newColor);
    void RgbInput_TextChanged();
    void UpdateColorDisplay();
    void PredefinedColor_Click(QObject* sender);
    void InitializeRecentColorsButtons();
    void UpdateRecentColorsUI();
    void RecentColor_Click(QObject* sender);
    // The content grid's column definitions: "*,330" with the picker, "*,0" without.
    QString ContentColumns() const;
    QColor CurrentColor() const { return QColor(red, green, blue); }
    std::vector<ColorValue> RecentColors() const { return _recentColorsController->GetColors(); }

    // The list's actions. The asynchronous ones return a future that
    // completes once the action has ended on this thread.
    void AddModLine_Click(const QString& modLine, const QString& fileName);
    // The pressed row's entry: its line and file name decide what goes.
    QFuture<void> DeleteModLine_Click(const ColorModEntry& entry);
    // Ignored while a colour operation runs.
    QFuture<void> ApplyColor_Click();
    QFuture<void> ApplyFullProfile_Click(QObject* sender);
    QFuture<void> RestoreModLine_Click(const ColorModEntry& entry);
    QFuture<void> NewListButton_Click();
    // True when there was nothing to keep or the backup was written.
    QFuture<bool> SaveCurrentListAsBackup();
    QFuture<void> SaveProfileButton_Click();
    QFuture<void> LoadProfileButton_Click(QObject* sender);
    QFuture<void> DeleteProfileButton_Click(QObject* sender);
    void LoadProfile(const QString& name);
    void OpenColorModsJson_Click();
    std::vector<ColorModEntry> GetAddedModLines() const { return _colorModsStore.Load(); }
    std::vector<ColorModEntry> LoadColorMods() const { return GetAddedModLines(); }
    bool IsApplyingColor() const { return _isApplyingColor; }
    static constexpr const char* kAlreadyAddedSuffix = "  (... this mod is already added!)";
    static constexpr int kAlreadyAddedMilliseconds = 2500;
    // A failure the actions do not handle themselves: the shell's failure handler.
    static void ReportFailure(std::exception_ptr failure);
    // Runs a slot's work; nothing it throws leaves the slot.
    static void RunGuarded(const std::function<void()>& action);

    // Test seams: the clock of the backup name, and the controllers' closing pause.
    void SetClockForTesting(std::function<QDateTime()> now) { now_ = std::move(now); }
    void SetPauseForTesting(std::function<void(std::chrono::milliseconds, std::stop_token)> pause) {
        pause_ = std::move(pause);
    }

    std::int32_t LanguageStep() const { return _colorModsLanguageStep; }
    const ColorModsTranslations& Texts() const { return _t; }
    bool IsViewingList() const { return _isViewingList; }
    ToolWindowFrame* Frame() const { return frame_; }
    IColorModsHost* Host() const { return _host; }

    // The named controls.
    QWidget* ProgressOverlay = nullptr;
    QProgressBar* SpinningProgressRing = nullptr;
    QLabel* ProgressStatusText = nullptr;
    QFrame* HeaderBar = nullptr;
    QPushButton* MaxRestoreButton = nullptr;
    VectorPath* MaxRestoreGlyph = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* LanguageButton = nullptr;
    QPushButton* SaveProfileButton = nullptr;
    QLabel* SaveProfileLabel = nullptr;
    QPushButton* LoadProfileButton = nullptr;
    QLabel* LoadProfileLabel = nullptr;
    QPushButton* NewListButton = nullptr;
    QLabel* NewListLabel = nullptr;
    QPushButton* DeleteProfileButton = nullptr;
    QLabel* DeleteProfileLabel = nullptr;
    QPushButton* ToggleColorPickerButton = nullptr;
    QWidget* ContentGrid = nullptr;
    QListWidget* ModsListBox = nullptr;
    QScrollArea* ModsScrollViewer = nullptr;
    QWidget* Mods = nullptr;
    QFrame* ColorPickerColumn = nullptr;
    QWidget* ColorPickerPanel = nullptr;
    QLabel* ColorPickerTitle = nullptr;
    ColorModsSpectrum* AvaloniaColorPicker = nullptr;
    QLineEdit* RedInput = nullptr;
    QLineEdit* GreenInput = nullptr;
    QLineEdit* BlueInput = nullptr;
    QFrame* ColorPreview = nullptr;
    QLabel* RecentColorsLabel = nullptr;
    QWidget* RecentColorsPanel = nullptr;
    QPushButton* ApplyColorButton = nullptr;
    QPushButton* ViewModeToggleButton = nullptr;
    QLineEdit* SearchBox = nullptr;
    QPushButton* SearchButton = nullptr;
    QPushButton* OpenJsonButton = nullptr;
    QLabel* EditJsonLabel = nullptr;
    QPushButton* ApplyFullProfileButton = nullptr;
    QLabel* ApplyProfileLabel = nullptr;

    // The sixteen predefined colours, left to right.
    static const std::vector<QString>& PredefinedColorTags();
    std::vector<QPushButton*> PredefinedColorButtons;
    std::vector<QPushButton*> RecentColorButtons;

signals:
    // After colours were written into the archive.
    void CustomColorModsApplied();
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitializeComponent();
    void BuildStyles();
    void OnLoaded();
    void OnUnloaded();
    void CenterOnScreen();
    QWidget* BuildItemRow(const ColorModEntry& entry);
    void ConnectActions();
    void SetProgressStatus(const QString& text, int fontSize);
    void SwitchToListView();
    void SelectEntryRow(const ColorModEntry& entry);
    void StopInlineSpinner();
    void ShowAlreadyAddedNotice(const ColorModEntry& entry);
    void ToggleModLineEnabled(const ColorModEntry& entry);

    // State.
    std::uint8_t red = 49, green = 51, blue = 56;
    bool isInitialized = false;
    bool _isViewingList = true;
    bool _isApplyingColor = false;
    std::int32_t _colorModsLanguageStep = 0;
    ColorModsTranslations _t = ColorModsTranslations::Default();
    QString _listViewFilterText;
    std::vector<ColorModsSearchResult> _searchResultsWithFiles;
    std::vector<ModsRow> _modsRows;
    QPointer<QWidget> _viewListContextPopup;
    std::optional<BackgroundTask> searchTask_;

    IColorModsHost* _host = nullptr;
    QPointer<QWidget> _mainWindow;

    ColorModsSearchState _searchState;
    ColorModsSearchService _searchService;
    ColorModsGgpkService _ggpkService;
    ColorModsStore _colorModsStore;
    RecentColorsStore _recentColorsStore;
    ProfilesStore _profilesStore;
    ColorModsSettingsStore _settingsStore;
    std::unique_ptr<RecentColorsController> _recentColorsController;
    ColorModsTranslationProvider _translationProvider;
    std::unique_ptr<ColorModsApplyController> _applyController;
    std::unique_ptr<ColorModsRestoreController> _restoreController;
    std::unique_ptr<IColorModsDialogs> ownDialogs_;
    IColorModsDialogs* dialogs_ = nullptr;
    std::unique_ptr<ColorModsProfilesUiService> _profilesUi;
    std::optional<std::stop_source> _inlineSpinnerCts;
    std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTime(); };
    std::function<void(std::chrono::milliseconds, std::stop_token)> pause_ = &PauseUnlessStopped;
    // Closed first in the destructor, which then waits for the running workers.
    std::shared_ptr<ColorModsUiBridge> uiBridge_;
    // The actions' workers, stopped when the window goes.
    std::vector<BackgroundTask> actionTasks_;

    ToolWindowFrame* frame_ = nullptr;
    bool loaded_ = false;
    bool shownOnce_ = false;
    bool closed_ = false;
    bool updatingInputs_ = false;
};

void RegisterColorModsPage();

}  // namespace tw
