/*
 * Hands finished texts to the header's controls and keeps no state, so it can run again after each
 * change of language or view. Texts come two ways: the header lambda looks them up by language
 * number, while the others arrive ready in the result. A null control is passed over on its own
 * and does not stop the rest.
 */
#include "colors/ui/ColorModsTranslationBinder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace tw {

void ColorModsTranslationBinder::Apply(bool isListView, bool isColorPickerShown,
                                       const ColorModsTranslationResult& texts,
                                       const ColorModsHeaderControls& c) {
    // The button names the view it leads to, so in the list view it shows ViewSearch.
    if (c.ViewModeToggleButton) c.ViewModeToggleButton->setText(isListView ? texts.ViewSearch : texts.ViewList);
    if (c.ToggleColorPickerButton) {
        c.ToggleColorPickerButton->setToolTip(isColorPickerShown ? texts.HidePicker : texts.ShowPicker);
    }
    // The number goes through Clamp once, and each header lookup below uses that result.
    const std::int32_t language = ColorModsTranslationCatalog::Clamp(texts.Language);
    const auto header = [language](ColorModsHeaderText text) { return ColorModsHeaderTextFor(text, language); };
    using H = ColorModsHeaderText;
    if (c.SaveProfileLabel) c.SaveProfileLabel->setText(header(H::SaveProfileLabel));
    if (c.LoadProfileLabel) c.LoadProfileLabel->setText(header(H::LoadProfileLabel));
    if (c.NewListLabel) c.NewListLabel->setText(header(H::NewListLabel));
    if (c.DeleteProfileLabel) c.DeleteProfileLabel->setText(header(H::DeleteProfileLabel));
    if (c.EditJsonLabel) c.EditJsonLabel->setText(header(H::EditJsonLabel));
    if (c.ApplyProfileLabel) c.ApplyProfileLabel->setText(header(H::ApplyProfileLabel));
    if (c.ApplyColorButton) c.ApplyColorButton->setText(header(H::ApplyColorButton));
    if (c.SearchBox) c.SearchBox->setPlaceholderText(header(H::SearchBox));
    if (c.ProgressStatusText) c.ProgressStatusText->setText(header(H::ProgressStatusText));
    if (c.ColorPickerTitle) c.ColorPickerTitle->setText(header(H::ColorPickerTitle));
    // From here on the texts come straight from the result's T, not from the lookup by language.
    if (c.RecentColorsLabel) c.RecentColorsLabel->setText(texts.T.TextRecentColorsLabel);
    if (c.SaveProfileButton) c.SaveProfileButton->setToolTip(texts.T.TipSaveCurrentListAsProfile);
    if (c.LoadProfileButton) c.LoadProfileButton->setToolTip(texts.T.TipLoadSavedProfile);
    if (c.NewListButton) c.NewListButton->setToolTip(texts.T.TipCreateNewEmptyModList);
    if (c.DeleteProfileButton) c.DeleteProfileButton->setToolTip(texts.T.TipDeleteProfile);
}

}  // namespace tw
