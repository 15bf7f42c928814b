// Theme-file bytes from arbitrary input: the tolerant JSON step, the member
// rules and the conversion to a palette; a theme that converts must write
// and read back to the same value.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/base/TwError.h"
#include "themes/TwThemeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const tw::TwThemeFile file = tw::TwThemeFile::FromJsonBytes(bytes);
        const std::string text = file.ToJsonText();
        const tw::TwThemeFile again = tw::TwThemeFile::FromJsonBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        if (!(again == file)) std::abort();
        file.ToPalette();
    } catch (const VuVereZaz::TwError&) {
    }
    return 0;
}
