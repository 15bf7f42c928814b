// The beasts editor: without an atlas, and over the synthetic atlas with a
// custom beast, a switched-off row, a selected row and a pinned tier.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/ui/ContentDialog.h"

#include "beasts/BeastSettingsStore.h"
#include "beasts/ui/BeastTierPickerWindow.h"
#include "beasts/ui/BeastsConfigWindow.h"
#include "minimapicons/IconAtlas.h"
#include "tests/gallery/Gallery.h"
#include "tests/support/dds/DdsBuilder.h"

namespace tw::gallery {
namespace {

// The empty vectors stand for no known monster paths and no atlas bytes.
std::unique_ptr<QWidget> Plain(int language) {
    return std::make_unique<BeastsConfigWindow>(BeastSettingsStore::Default(), language, std::vector<QString>{},
                                                std::vector<std::uint8_t>{});
}

// Changes go straight to the window's editor rather than through its controls. The ids are taken
// once, before the reordering, so each change stays with its beast whatever its later rank.
// Indexing up to ids[4] needs at least five ranked beasts.
std::unique_ptr<QWidget> WithAtlas(int language) {
    BeastSettings settings = BeastSettingsStore::Default();
    settings.CustomBeasts = std::vector<CustomBeastDefinition>{
        {QStringLiteral("mine"), QStringLiteral("My Rhex"),
         std::vector<QString>{QStringLiteral("metadata/monsters/rhex/rhexbeast.ot")}, true}};
    auto window = std::make_unique<BeastsConfigWindow>(
        settings, language, std::vector<QString>{},
        testing::NumberedAtlasDds(16, IconAtlas::GetIconNumberForGridCell));
    BeastsEditor& editor = window->Editor();
    const std::vector<QString> ids = editor.RankedBeastIds();
    editor.SetEnabled(ids[1], false);
    editor.Select(ids[2]);
    // The two overrides show partial settings: ids[3] fixes a tier and a number and leaves the
    // last value unset, while ids[4] sets only that last value.
    editor.SetAppearanceOverride(ids[3], BeastTier::Cyan, 77, std::nullopt);
    editor.SetAppearanceOverride(ids[4], std::nullopt, std::nullopt, true);
    // The custom beast moved up to be seen without scrolling.
    for (int i = static_cast<int>(editor.RankedBeastIds().size()) - 1; i > 5; --i) editor.Move(i, -1);
    // The loop above starts at the last rank and stops at index 5: with 20 beasts it makes 14
    // moves, from index 19 down to 6. The rows are refreshed after that, so they show the final
    // order and every change.
    window->RefreshRows();
    return window;
}

std::unique_ptr<QWidget> Picker(int language, std::optional<BeastTier> selected) {
    std::array<BeastRgbColor, kBeastTierCount> colors{};
    // The array is indexed by tier value, so it is filled for every tier, not just for the visible
    // ones passed beside it.
    for (int i = 0; i < kBeastTierCount; ++i) {
        colors[static_cast<std::size_t>(i)] =
            BeastSettingsStore::GetTierColor(BeastSettingsStore::Default(), static_cast<BeastTier>(i));
    }
    // The callback captures the language by value because the window keeps running after this
    // function has returned.
    return std::make_unique<BeastTierPickerWindow>(
        BeastsEditor::VisibleTiers(), colors, selected, BeastsText(BeastText::PickColor, language),
        BeastsText(BeastText::ChooseBeastColor, language), BeastsText(BeastText::NoColor, language),
        [language](BeastTier tier) { return GetTierDisplayName(tier, language); });
}

// Gallery entries take only a language, so these two fix the picker's other argument: a chosen
// tier, and none.
std::unique_ptr<QWidget> PickerCyan(int language) { return Picker(language, BeastTier::Cyan); }
std::unique_ptr<QWidget> PickerNone(int language) { return Picker(language, std::nullopt); }

// The path search with its results shown.
std::unique_ptr<QWidget> Search(int language) {
    // Forty paths that differ only in their number give the search a long list. The query's two
    // words both occur in each path, but separated by a slash rather than a space.
    std::vector<QString> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(QStringLiteral("metadata/monsters/beasts/rhex/rhexbeast%1.ot").arg(i));
    auto window = std::make_unique<BeastsConfigWindow>(BeastSettingsStore::Default(), language, paths,
                                                       std::vector<std::uint8_t>{});
    // Setting the text emits textChanged just as typing would. If the box is not found, the window
    // is returned without a search.
    if (auto* box = window->findChild<QLineEdit*>(QStringLiteral("_customPathText"))) box->setText(QStringLiteral("beasts rhex"));
    return window;
}

// The dialog object outlives the windows it builds for the render.
ContentDialog& KeptDialog() {
    // Created on first use and deliberately never deleted, so no widget-related destructor runs
    // during static teardown, when the application object may already be gone.
    static ContentDialog* dialog = new ContentDialog;
    return *dialog;
}

// All dialog entries share one object, so every field used here is assigned on each call and
// nothing carries over from the previous entry. The caller owns the returned window; the QPointer
// does not own the content and turns null once that widget is destroyed.
std::unique_ptr<QWidget> DialogWindow(const QString& title, QWidget* content, const QString& primary,
                                      const QString& close) {
    ContentDialog& dialog = KeptDialog();
    dialog.Title = title;
    dialog.Content = QPointer<QWidget>(content);
    dialog.PrimaryButtonText = primary;
    dialog.CloseButtonText = close;
    dialog.DefaultButton = ContentDialogButton::Primary;
    return std::unique_ptr<QWidget>(dialog.BuildWindow(nullptr));
}

const std::vector<QString> kProfileNames = {QStringLiteral("Blight"), QStringLiteral("Maps"), QStringLiteral("Red only")};

// "Save as..." over three existing profiles, the second one picked.
std::unique_ptr<QWidget> SaveProfile(int language) {
    QWidget* content = BeastsConfigWindow::BuildSaveProfileContent(kProfileNames, language);
    // The click runs the button's own handler, so the pick happens as it would for a user. Index 1
    // is "Maps" and relies on kProfileNames holding at least two names.
    content->findChildren<QPushButton*>(QStringLiteral("ProfileButton"))[1]->click();
    return DialogWindow(BeastsText(BeastText::SaveBeastsProfile, language), content, BeastsText(BeastText::Save, language),
                        BeastsText(BeastText::Cancel, language));
}

// Nothing is clicked here, so the list appears as it first opens. Its content takes no language
// because it is built from the profile names alone.
std::unique_ptr<QWidget> LoadProfile(int language) {
    return DialogWindow(BeastsText(BeastText::LoadBeastsProfile, language),
                        BeastsConfigWindow::BuildLoadProfileContent(kProfileNames),
                        BeastsText(BeastText::Load, language), BeastsText(BeastText::Cancel, language));
}

TW_GALLERY_ENTRY("beasts-config", Plain);
TW_GALLERY_ENTRY("beasts-config-search", Search);
TW_GALLERY_ENTRY("beasts-tier-picker", PickerCyan);
TW_GALLERY_ENTRY("beasts-tier-picker-none", PickerNone);
TW_GALLERY_ENTRY("beasts-config-atlas", WithAtlas);
TW_GALLERY_ENTRY("beasts-save-profile", SaveProfile);
TW_GALLERY_ENTRY("beasts-load-profile", LoadProfile);

}  // namespace
}  // namespace tw::gallery
