// "colormods-applying": the window colouring two selected rows, the overlay
// with its count. "colormods-spinner": one selected row in the colour being
// applied, a spinner frame after its text. "colormods-confirm-delete",
// "colormods-new-list": the delete question and the three-way question of a
// new list, in the gallery's language. Their lists go to a folder of their
// own, not the user's.
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

#include "app/ui/App.h"
#include "app/ui/ContentDialog.h"
#include "colors/ColorModsStores.h"
#include "colors/ColorModsTexts.h"
#include "colors/ui/ColorModsApplyUiHelpers.h"
#include "colors/ui/ColorModsWindow.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

// Saves a small colour list, opens the real window on it and puts that window into a state worth a
// picture, or fills the one shared dialog and hands out the window it builds. WindowWithList
// prepares the list, the window and its language, and RowOf then finds the rows to select by their
// text. The dialog builders go through Question, which sets every field they use, so the order of
// the entries does not matter. No apply or delete is started: overlay, spinner and questions are
// set up directly.
std::unique_ptr<ColorMods> WindowWithList(int language) {
    static QTemporaryDir folder;
    // Set on each call and before the store asks for its path, since other entries of the same
    // process point this variable at folders of their own.
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    // The list is saved before the window is constructed. The lines come from two description
    // files, and the builders below find them again by their exact text.
    ColorModsStore([] { return App::DataPath(); })
        .Save({ColorModEntry("+{0} to maximum Life", 220, 60, 60, "stat_descriptions.txt", false, "base_maximum_life", ""),
               ColorModEntry("{0}% increased Attack Speed", 255, 255, 255, "stat_descriptions.txt", false, "", ""),
               ColorModEntry("Adds {0} to {1} Fire Damage", 255, 150, 30, "stat_descriptions.txt", false, "", ""),
               ColorModEntry("{0}% increased Movement Speed", 255, 255, 255, "flask_stat_descriptions.txt", false, "",
                             "")});
    auto window = std::make_unique<ColorMods>();
    window->show();
    while (window->LanguageStep() != language) window->ColorModsLanguage_Click();
    return window;
}

// The index counts all rows, also those that are no items (AsItem() gives null for them), because
// the callers use it as a row of the list box. The first match wins, and 0 is also the answer when
// no line matches.
int RowOf(const ColorMods& window, const char* line) {
    const auto& rows = window.ModsRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const ModsRow::Item* item = rows[i].AsItem(); item && item->Entry.Line == QString::fromUtf8(line))
            return int(i);
    }
    return 0;
}

// The 2 given to the overlay is the number of rows selected here by hand; change both together.
std::unique_ptr<QWidget> BuildApplying(int language) {
    auto window = WindowWithList(language);
    window->ModsListBox->item(RowOf(*window, "{0}% increased Attack Speed"))->setSelected(true);
    window->ModsListBox->item(RowOf(*window, "{0}% increased Movement Speed"))->setSelected(true);
    ColorModsApplyUiHelpers::ShowApplyOverlayAsync(window->ProgressOverlay, window->ProgressStatusText, 2);
    return window;
}

std::unique_ptr<QWidget> BuildSpinner(int language) {
    auto window = WindowWithList(language);
    window->ModsListBox->item(RowOf(*window, "{0}% increased Attack Speed"))->setSelected(true);
    QLabel* block = nullptr;
    QString text;
    // Both block and text are filled by this call, which wants a single selected row. If it fails,
    // the window is still returned, only without a spinner.
    if (ColorModsApplyUiHelpers::TryGetSingleSelectedItemTextBlock(window->ModsListBox, block, text)) {
        block->setStyleSheet(QStringLiteral("color:#3399FF;background:transparent;"));
        // A fixed frame, 3, instead of a running timer keeps the picture the same on each run. The
        // frame is added to the text read above.
        block->setText(ColorModsApplyUiHelpers::SpinnerText(text, 3));
    }
    return window;
}

// The dialog objects outlive the windows they build for the render.
ContentDialog& KeptDialog() {
    // Never deleted, so a window built from it cannot outlive it, and no destructor runs for it
    // after main has ended.
    static ContentDialog* dialog = new ContentDialog;
    return *dialog;
}

// The dialog is shared, so all texts are assigned, also the empty ones; a field left out would
// keep the value of the question built before. The window has no parent, and the caller owns it.
std::unique_ptr<QWidget> Question(const QString& title, const QString& content, const QString& primary,
                                  const QString& secondary, const QString& close, ContentDialogButton defaultButton) {
    ContentDialog& dialog = KeptDialog();
    dialog.Title = title;
    dialog.Content = content;
    dialog.PrimaryButtonText = primary;
    dialog.SecondaryButtonText = secondary;
    dialog.CloseButtonText = close;
    dialog.DefaultButton = defaultButton;
    return std::unique_ptr<QWidget>(dialog.BuildWindow(nullptr));
}

// The empty secondary text clears what "colormods-new-list" may have left there. The default is
// Close, the button that deletes nothing.
std::unique_ptr<QWidget> BuildConfirmDelete(int language) {
    const ColorModsTranslations t = ColorModsTranslationCatalog::Get(language).T;
    return Question(t.DialogConfirmDeleteTitle,
                    t.DialogConfirmDeleteContentPrefix + QStringLiteral("\n\n{0}% increased Attack Speed..."),
                    t.DialogConfirmDeletePrimary, {}, t.DialogConfirmDeleteCancel, ContentDialogButton::Close);
}

// Only the prefix is translated. The count of 12 and the closing question are fixed English text
// in each language.
std::unique_ptr<QWidget> BuildNewList(int language) {
    const ColorModsTranslations t = ColorModsTranslationCatalog::Get(language).T;
    return Question(t.DialogCurrentListNotEmptyTitle,
                    t.DialogCurrentListNotEmptyContentPrefix +
                        QStringLiteral(" 12 mod(s) in your current list.\n\nWhat would you like to do?"),
                    t.DialogSaveAndStartNew, t.DialogDiscardAndStartNew, t.DialogCancel, ContentDialogButton::Primary);
}

}  // namespace

// Each entry is a static object that registers itself before main runs. Its name is made from the
// line number, so two entries cannot share a line.
TW_GALLERY_ENTRY("colormods-applying", BuildApplying);
TW_GALLERY_ENTRY("colormods-spinner", BuildSpinner);
TW_GALLERY_ENTRY("colormods-confirm-delete", BuildConfirmDelete);
TW_GALLERY_ENTRY("colormods-new-list", BuildNewList);

}  // namespace tw::gallery
