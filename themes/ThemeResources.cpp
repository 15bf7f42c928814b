/*
 * Holds the list of theme keys, the insertion-ordered dictionary behind the resources, and the
 * pointer to the registered application. The dictionary keeps its values in a vector and finds
 * them through a map from key to vector position.
 */
#include "themes/ThemeResources.h"

namespace tw {

namespace K = ResourceKeys;

// The size is fixed at 49: one key too many fails to compile, but one too few would leave an empty
// key at the end. CheckMarkStrokeThickness is the one number among the brushes.
const std::array<std::string_view, 49> kThemeResourceKeys{
    K::WindowBackground, K::SurfaceBackground, K::HeaderBackground, K::PanelBackground, K::ControlBackground,
    K::ControlHoverBackground, K::ControlPressedBackground, K::ControlForeground, K::Text, K::MutedText,
    K::DisabledText, K::Border, K::FocusBorder, K::Accent, K::AccentSecondary, K::Danger, K::SelectionBackground,
    K::SelectionForeground, K::InputPlaceholder, K::ButtonBackground, K::ButtonForeground, K::ButtonHoverBackground,
    K::ButtonPressedBackground, K::ButtonPressedBorder, K::SelectedButtonForeground, K::CheckBackground,
    K::CheckMark, K::CompactCheckBoxBackground, K::CompactCheckBoxPressedBackground, K::CompactCheckBoxBorder,
    K::CompactCheckBoxHoverBorder, K::CompactCheckBoxCheckedBackground, K::CompactCheckBoxCheckedBorder,
    K::CompactCheckBoxDisabledBackground, K::CompactCheckBoxDisabledBorder, K::CompactCheckBoxGlyph,
    K::CheckMarkStrokeThickness, K::CompactCheckBoxForegroundDisabled, K::ProgressTrack, K::ProgressValue,
    K::ProgressForeground, K::ListHoverBackground, K::ListSelectedBackground, K::ListSelectedForeground,
    K::ScrollbarThumb, K::ScrollbarThumbHover, K::EditorBackground, K::EditorForeground, K::EditorLineNumber,
};

void ResourceDictionary::Set(std::string_view key, ResourceValue value) {
    // The current size is the position a new key will get; an existing key keeps its old one.
    // After setting A, B and A again, A is still at position 0. Positions stay valid because
    // entries are never removed.
    auto [it, inserted] = index_.try_emplace(std::string(key), entries_.size());
    if (inserted) {
        entries_.emplace_back(std::string(key), value);
    } else {
        entries_[it->second].second = value;
    }
}

std::optional<ResourceValue> ResourceDictionary::Find(std::string_view key) const {
    const auto it = index_.find(std::string(key));
    if (it == index_.end()) return std::nullopt;
    return entries_[it->second].second;
}

std::optional<TwColor> ResourceDictionary::FindColor(std::string_view key) const {
    const auto value = Find(key);
    // A key that holds a number gives the same empty result as a missing key, so callers cannot
    // tell the two apart.
    if (!value || !std::holds_alternative<TwColor>(*value)) return std::nullopt;
    return std::get<TwColor>(*value);
}

std::optional<double> ResourceDictionary::FindNumber(std::string_view key) const {
    const auto value = Find(key);
    if (!value || !std::holds_alternative<double>(*value)) return std::nullopt;
    return std::get<double>(*value);
}

namespace {
// Not owned: the registered object must outlive its use here or be replaced first, with null to
// clear it.
IThemeApplication* currentApplication = nullptr;
}

IThemeApplication* IThemeApplication::Current() { return currentApplication; }
void IThemeApplication::SetCurrent(IThemeApplication* application) { currentApplication = application; }

}  // namespace tw
