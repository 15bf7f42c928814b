// "colormods-load-profile", "colormods-apply-profile": the two profile
// pickers, in the gallery's language, with three names and one selected.
#include <QListWidget>

#include "colors/ColorModsTexts.h"
#include "colors/ui/ProfilePickerWindows.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

const QStringList kNames = {QStringLiteral("Alpha"), QStringLiteral("Endgame mapping"), QStringLiteral("beta")};

std::unique_ptr<QWidget> BuildLoad(int language) {
    const ColorModsTranslations t = ColorModsTranslationCatalog::Get(language).T;
    auto window = std::make_unique<LoadProfileWindow>(kNames, t.DialogLoadProfileTitle, t.DialogLoadPrimary,
                                                      t.TextLoadStandardProfile, t.DialogCancel, nullptr, nullptr);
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

}  // namespace

TW_GALLERY_ENTRY("colormods-load-profile", BuildLoad);
TW_GALLERY_ENTRY("colormods-apply-profile", BuildApply);

}  // namespace tw::gallery
