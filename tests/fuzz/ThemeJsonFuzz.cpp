// Theme-file bytes from arbitrary input: the tolerant JSON step, the member
// rules and the conversion to a palette (a theme that loads must write and
// read back to the same value), and the same bytes as an editor colour theme.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/base/TwError.h"
#include "themes/TwThemeFile.h"
#include "themes/TwThemeManager.h"
#include "themes/TwVsCodeThemeImporter.h"

namespace {

void AsThemeFile(std::span<const std::uint8_t> bytes) {
    try {
        const tw::TwThemeFile file = tw::TwThemeFile::FromJsonBytes(bytes);
        const std::string text = file.ToJsonText();
        const tw::TwThemeFile again = tw::TwThemeFile::FromJsonBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        if (!(again == file)) std::abort();
        file.ToPalette();
    } catch (const VuVereZaz::TwError&) {
    }
}

void AsEditorTheme(std::span<const std::uint8_t> bytes) {
    try {
        const tw::TwThemeFile file = tw::TwVsCodeThemeImporter::ImportBytes(
            bytes, "fuzz", tw::TwThemeManager::GetPalette(tw::TwThemeKind::AtomOneLight),
            tw::TwThemeManager::GetPalette(tw::TwThemeKind::TarnwickDark));
        // Every member is present: a mapped theme never lacks a colour.
        if (!file.Id || !file.DisplayName || !file.WindowBackground || !file.Syntax || !file.Syntax->Constant)
            std::abort();
        file.ToPalette();
    } catch (const VuVereZaz::TwError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    AsThemeFile(bytes);
    AsEditorTheme(bytes);
    return 0;
}
