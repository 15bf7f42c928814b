// "colormods-load-profile", "colormods-apply-profile": the two profile
// pickers, in the gallery's language, with three names and one selected.
// "colormods-search-results": 60 results of three files, 50 rows and the
// count line; one line holds "<b>", which must show as typed.
// "colormods-save-profile", "colormods-delete-profile": the profile dialogs,
// the name box with three names (one clicked), and the list to delete from.
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/ContentDialog.h"
#include "app/ui/ColorConvert.h"
#include "themes/TwThemeManager.h"
#include "colors/ui/ColorModsProfilesUiService.h"
#include "colors/ui/ColorModsSearchService.h"

#include "colors/ColorModsTexts.h"
#include "colors/ui/ProfilePickerWindows.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

// Builds the profile pickers, the profile dialogs and a page of search results from fixed data,
// with no profile read from disk. The three names here feed four of the five entries, which select
// or click by position, so their order matters. The two dialogs get their content from the profile
// service and pass it through DialogWindow to one kept dialog. The search page stands alone: it
// makes its own panel and lets the search service fill it.
const QStringList kNames = {QStringLiteral("Alpha"), QStringLiteral("Endgame mapping"), QStringLiteral("beta")};

std::unique_ptr<QWidget> BuildLoad(int language) {
    const ColorModsTranslations t = ColorModsTranslationCatalog::Get(language).T;
    auto window = std::make_unique<LoadProfileWindow>(kNames, t.DialogLoadProfileTitle, t.DialogLoadPrimary,
                                                      t.TextLoadStandardProfile, t.DialogCancel, nullptr, nullptr);
    // Row 1 is "Endgame mapping", the middle name, so the picture shows unselected rows on both
    // sides of it.
    window->ProfileListBox->setCurrentRow(1);
    return window;
}

std::unique_ptr<QWidget> BuildApply(int language) {
    const ColorModsTranslations t = ColorModsTranslationCatalog::Get(language).T;
    auto window = std::make_unique<ApplyProfileWindow>(kNames, t.DialogApplyFullProfileTitle, t.DialogApplyPrimary,
                                                       t.DialogCancel, nullptr, nullptr);
    window->ProfileListBox->setCurrentRow(0);
    return window;
}

std::unique_ptr<QWidget> BuildSearchResults(int language) {
    const ColorModsTranslations t = ColorModsTranslationCatalog::Get(language).T;
    auto window = std::make_unique<QWidget>();
    // Lets the plain widget paint the background colour that its style sheet gives.
    window->setAttribute(Qt::WA_StyledBackground);
    window->setStyleSheet(QStringLiteral("background-color:%1;").arg(ToStyleColor(TwThemeManager::Current().PanelBackground)));
    // With the width fixed, adjustSize() at the end changes only the height, to fit the rows.
    window->setFixedWidth(640);
    auto* panel = new QWidget(window.get());
    panel->setObjectName(QStringLiteral("Mods"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    std::vector<ColorModsSearchResult> results;
    const char* files[] = {"stat_descriptions.txt", "skill_stat_descriptions.txt", "monster_stat_descriptions.txt"};
    // The files take turns, so each gets 20 of the 60 results. Result 3 holds the markup and
    // belongs to files[0], as 3 % 3 is 0.
    for (int i = 0; i < 60; ++i) {
        // arg() replaces only the %1 at the end; the percent sign after {0} is followed by a space
        // and stays. For i = 7 the line ends in "#7".
        const QString text = i == 3 ? QStringLiteral("<b>not bold</b> {0}% increased Attack Speed")
                                    : QStringLiteral("{0}% increased Damage with Hits against Enemies #%1").arg(i);
        results.push_back({text, QString::fromLatin1(files[i % 3])});
    }
    // The service takes the state by reference; static storage keeps it alive longer than this
    // function and the window it returns.
    static ColorModsSearchState state;
    ColorModsSearchService().RenderSearchResults(
        state, panel, results,
        {[t] { return t.TextNoResultsTryDifferentSearchTerms; }, [t] { return t.TextMoreResultsAvailableSuffix; },
         [t] { return t.TipClickToEditColor; }, [t] { return t.TipAddThisLine; }, [](const QString&, const QString&) {},
         [](const QStringList&) {}});
    // Has to come after the rows are rendered, or the height would be that of an empty panel.
    window->adjustSize();
    return window;
}

// The dialog objects outlive the windows they build for the render.
ContentDialog& KeptDialog() {
    // This dialog belongs to this file alone; the function of the same name in the other entry
    // file keeps a different one.
    static ContentDialog* dialog = new ContentDialog;
    return *dialog;
}

// The content is held by a QPointer, which becomes null when the widget is destroyed, so the
// longer-lived dialog keeps no dangling pointer. The secondary text is not assigned, as no entry
// here uses that button.
std::unique_ptr<QWidget> DialogWindow(const QString& title, QWidget* content, const QString& primary,
                                      const QString& close, ContentDialogButton defaultButton) {
    ContentDialog& dialog = KeptDialog();
    dialog.Title = title;
    dialog.Content = QPointer<QWidget>(content);
    dialog.PrimaryButtonText = primary;
    dialog.CloseButtonText = close;
    dialog.DefaultButton = defaultButton;
    return std::unique_ptr<QWidget>(dialog.BuildWindow(nullptr));
}

std::unique_ptr<QWidget> BuildSaveProfile(int language) {
    const ColorModsTranslations t = ColorModsTranslationCatalog::Get(language).T;
    QWidget* content = ColorModsProfilesUiService::BuildSaveProfileContent(t, kNames);
    // The buttons are found through the object name of their list, so that name must stay the same
    // in the profile service. Index 1 needs at least two profile names.
    const auto buttons = content->findChild<QWidget*>(QStringLiteral("ExistingProfilesList"))->findChildren<QPushButton*>();
    // click() runs its handlers at once, so the name is taken over before the dialog window is
    // built.
    buttons[1]->click();
    return DialogWindow(t.DialogSaveProfileTitle, content, t.DialogSavePrimary, t.DialogCancel,
                        ContentDialogButton::Primary);
}

std::unique_ptr<QWidget> BuildDeleteProfile(int language) {
    const ColorModsTranslations t = ColorModsTranslationCatalog::Get(language).T;
    QListWidget* list = ColorModsProfilesUiService::BuildDeleteProfileList(kNames);
    // Row 2 is "beta", the last name.
    list->setCurrentRow(2);
    return DialogWindow(t.DialogDeleteProfileTitle, list, t.DialogDeletePrimary, t.DialogCancel,
                        ContentDialogButton::Close);
}

}  // namespace

// The gallery destroys each widget before it builds the next, so the shared dialog has one window
// at a time.
TW_GALLERY_ENTRY("colormods-save-profile", BuildSaveProfile);
TW_GALLERY_ENTRY("colormods-delete-profile", BuildDeleteProfile);
TW_GALLERY_ENTRY("colormods-search-results", BuildSearchResults);
TW_GALLERY_ENTRY("colormods-load-profile", BuildLoad);
TW_GALLERY_ENTRY("colormods-apply-profile", BuildApply);

}  // namespace tw::gallery
