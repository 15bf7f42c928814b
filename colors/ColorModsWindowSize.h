// The colour-mods window's remembered size: "color_mods_window_size.txt" in
// the data folder's "ColorMods", one line "width;height;state" with the
// state "2" for maximised and "0" otherwise. A missing, unreadable or
// malformed file restores nothing and a failed write is lost; neither is
// reported. Reads follow the settings-file rule, writes are atomic.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "colors/ColorModsStores.h"

namespace tw {

struct RestoredWindowSize {
    std::optional<double> Width;  // set together with Height
    std::optional<double> Height;
    bool Maximized = false;

    bool operator==(const RestoredWindowSize&) const = default;
};

class ColorModsWindowSize {
public:
    static constexpr const char* WindowSizeFileName = "color_mods_window_size.txt";

    explicit ColorModsWindowSize(DataFolderFunction dataFolder) : dataFolder_(std::move(dataFolder)) {}

    std::filesystem::path WindowSizeFilePath() const;

    // Fields split at ";" with empty ones dropped and each trimmed. The size
    // counts when both numbers parse (invariant, point as decimal separator)
    // and reach the minimum; a third field of 2 or "Maximized" maximises.
    static RestoredWindowSize Parse(std::string_view text, double minWidth, double minHeight);
    // "1300;760;0": the shortest forms that read back the same values.
    static std::string Format(double width, double height, bool maximized);

    RestoredWindowSize Load(double minWidth, double minHeight) const noexcept;
    // Nothing is written for a width or height of 0 or less. True when written.
    bool Save(double width, double height, bool maximized) const noexcept;

private:
    DataFolderFunction dataFolder_;
};

}  // namespace tw
