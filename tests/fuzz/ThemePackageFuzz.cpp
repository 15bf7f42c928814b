// An extension package from arbitrary bytes: the manifest and its theme list,
// then the whole import through a real file (as a downloaded package is),
// storing into a throwaway data folder that is emptied after each input.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "core/base/TwError.h"
#include "themes/ThemePackage.h"
#include "themes/TwThemeImportService.h"
#include "themes/TwThemeManager.h"

namespace {

struct InputFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tw-fuzz-package-" + std::to_string(::getpid()) + ".vsix");
    ~InputFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    try {
        const tw::ThemePackage package(std::span<const std::uint8_t>(data, size));
        for (const auto& theme : tw::TwThemeImportService::ReadPackageThemes(package))
            if (const auto entry = package.FindEntry(theme.Path)) package.ReadEntry(*entry);
    } catch (const VuVereZaz::TwError&) {
    }
    {
        std::ofstream out(input.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        tw::TwThemeImportService::ImportPackage(input.path, std::nullopt);
    } catch (const VuVereZaz::TwError&) {
    }
    std::error_code ec;
    std::filesystem::remove_all(tw::TwThemeManager::CustomThemesPath(), ec);
    tw::TwThemeManager::ReloadThemes();
    return 0;
}
