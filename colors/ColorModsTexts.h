// The colour-mods window's own texts in its five languages: the record of 60
// texts its parts read (the window keeps the current one), five window texts
// that depend on the view, and the ten header texts the binder writes. A
// language step outside 0..4 is clamped: -1 reads English, 7 Russian.
#pragma once

#include <array>
#include <cstdint>

#include <QString>

namespace tw {

enum class ColorModsTranslationLanguage : std::int32_t {
    English = 0,
    Chinese = 1,
    Korean = 2,
    Portuguese = 3,
    Russian = 4,
};

// The record's texts, in their order.
#define TW_COLOR_MODS_TEXTS(X)                                                                              \
    X(TipRemoveFromList) X(TipRestoreFormatting) X(TipToggleEnableOn) X(TipToggleEnableOff)                \
    X(TipClickToEditColor) X(TipAddThisLine) X(DialogConfirmDeleteTitle) X(DialogConfirmDeleteContentPrefix) \
    X(DialogConfirmDeletePrimary) X(DialogConfirmDeleteCancel) X(TextNoSavedColorMods)                     \
    X(TextNoSavedModsFound) X(TextNoModsFoundMatchingPrefix) X(TextEnterSearchTermPrompt)                  \
    X(TextSearchingPleaseWait) X(TextNoResultsTryDifferentSearchTerms) X(TextMoreResultsAvailableSuffix)   \
    X(DialogSaveProfileTitle) X(DialogProfileNameLabel) X(WatermarkEnterProfileName)                       \
    X(DialogExistingProfilesLabel) X(DialogSavePrimary) X(DialogCancel) X(DialogProfileAlreadyExistsTitle) \
    X(DialogProfileAlreadyExistsContentPrefix) X(DialogOverwrite) X(DialogLoadProfileTitle)                \
    X(DialogLoadPrimary) X(DialogNoProfilesTitle) X(DialogNoProfilesContent) X(DialogDeleteProfileTitle)   \
    X(DialogDeleteProfileContentPrefix) X(DialogDeletePrimary) X(DialogApplyFullProfileTitle)              \
    X(DialogApplyPrimary) X(DialogConfirmRestoreTitle) X(DialogConfirmRestoreContentPrefix)                \
    X(DialogConfirmRestorePrimary) X(DialogCurrentListNotEmptyTitle) X(DialogCurrentListNotEmptyContentPrefix) \
    X(DialogSaveAndStartNew) X(DialogDiscardAndStartNew) X(TextFreshStartMessage) X(ContextRefresh)        \
    X(ContextOpenLocation) X(TextGgpkIndexNotLoaded) X(TextErrorPrefix) X(TipNoColorUsedYet)              \
    X(TextApplyingProfile) X(TextProfileApplied) X(TextColorApplied) X(TextRecentColorsLabel)              \
    X(TipSaveCurrentListAsProfile) X(TipLoadSavedProfile) X(TipCreateNewEmptyModList) X(TipDeleteProfile)  \
    X(TextCurrentListSaved) X(TextLoadStandardProfile) X(TextRestoringColorMod) X(TextColorModRestored)

// A value: a holder keeps its texts when the window later changes language.
struct ColorModsTranslations {
    static constexpr std::size_t Count = 60;

#define TW_DECLARE_TEXT(name) QString name;
    TW_COLOR_MODS_TEXTS(TW_DECLARE_TEXT)
#undef TW_DECLARE_TEXT

    // The texts in the record's order.
    explicit ColorModsTranslations(const std::array<QString, Count>& texts);
    std::array<QString, Count> Texts() const;

    // The English texts.
    static const ColorModsTranslations& Default();

    friend bool operator==(const ColorModsTranslations&, const ColorModsTranslations&) = default;
};

struct ColorModsTranslationResult {
    std::int32_t Language = 0;
    QString WindowTitle;
    QString ViewSearch;
    QString ViewList;
    QString ShowPicker;
    QString HidePicker;
    ColorModsTranslations T;

    friend bool operator==(const ColorModsTranslationResult&, const ColorModsTranslationResult&) = default;
};

class ColorModsTranslationCatalog {
public:
    static std::int32_t Clamp(std::int32_t step);
    static ColorModsTranslationResult Get(std::int32_t step);
};

class IColorModsTranslationProvider {
public:
    virtual ~IColorModsTranslationProvider() = default;
    virtual ColorModsTranslationResult Get(std::int32_t step) const = 0;
};

class ColorModsTranslationProvider final : public IColorModsTranslationProvider {
public:
    ColorModsTranslationResult Get(std::int32_t step) const override { return ColorModsTranslationCatalog::Get(step); }
};

// The header and side-panel texts the binder writes, by the control they go to.
enum class ColorModsHeaderText {
    SaveProfileLabel,
    LoadProfileLabel,
    NewListLabel,
    DeleteProfileLabel,
    EditJsonLabel,
    ApplyProfileLabel,
    ApplyColorButton,
    SearchBox,
    ProgressStatusText,
    ColorPickerTitle,
};
inline constexpr std::size_t kColorModsHeaderTextCount = 10;

// In the language Clamp(step).
QString ColorModsHeaderTextFor(ColorModsHeaderText text, std::int32_t step);

}  // namespace tw
