// The one-way include rule of the source folders, checked file by file: which
// folder may include which, where QtWidgets may appear and where no Qt at all.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace twlayering {

// What the tool folders and the main window's logic may use of the engine:
// its interfaces (engine/I*.h) and these headers. Add a header here when a
// window needs another part of the engine's surface.
inline constexpr std::string_view kEngineInterfaceHeaders[] = {
    "engine/ErrorMessages.h", "engine/MainWindowStatics.h", "engine/OperationStatusDisplay.h",
    "engine/StatusFooter.h",  "engine/StatusTexts.h",     "engine/ReplacementMap.h",
    "engine/SharedBytes.h",  // the replacement map's bytes
    // The apply run's seams that the minimap-icons and beasts generators implement.
    "engine/LocalGenerators.h",
};

struct Include {
    std::string Target;  // as written between the quotes or angle brackets
    bool Angled = false;
    int Line = 0;
};

struct Violation {
    std::string File;  // relative to the checked root
    int Line = 0;
    std::string Message;

    // "core/package/Bad.cpp:3: core/ may not include "engine/StatusTexts.h""
    std::string Text() const { return File + ":" + std::to_string(Line) + ": " + Message; }
};

class IncludeRules {
public:
    // widgetHeaders: the names of the QtWidgets module's headers ("QWidget", "qwidget.h").
    explicit IncludeRules(std::set<std::string> widgetHeaders) : widgetHeaders_(std::move(widgetHeaders)) {}

    // The header names found in the QtWidgets include folder.
    static std::set<std::string> WidgetHeadersIn(const std::filesystem::path& folder);

    // Why `file` (relative to the root, "core/package/X.cpp") may not include
    // `target` (a root-relative path for a quoted include); nothing when it may.
    std::optional<std::string> Check(std::string_view file, std::string_view target, bool angled) const;

    // Every violation in the source folders under root, in path and line order.
    std::vector<Violation> CheckTree(const std::filesystem::path& root) const;

private:
    std::set<std::string> widgetHeaders_;
};

// The #include lines of a source text.
std::vector<Include> ReadIncludes(std::string_view text);

}  // namespace twlayering
