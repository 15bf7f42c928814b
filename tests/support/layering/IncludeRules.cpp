/*
 * Judges includes by the top folders of the including file and of its target. CheckTree gathers
 * the sources, ReadIncludes extracts their include lines, and Check returns a message for a
 * forbidden one or nothing. Angled includes are tested only against the Qt rules, quoted ones
 * against the folder rules. Paths must be root-relative with forward slashes, since PlaceOf splits
 * them at '/'.
 */
#include "tests/support/layering/IncludeRules.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace twlayering {

namespace {

namespace fs = std::filesystem;

// The folders the rule covers, lowest layer first.
const std::vector<std::string> kLayers = {"codec", "core", "common", "service", "engine"};
// Outside ui/, a folder listed here may include itself and the shared layers but none of the
// others; mainwindow may include them all.
const std::vector<std::string> kTools = {"themes", "colors", "editor", "minimapicons", "beasts", "skills"};
const std::vector<std::string> kOthers = {"mainwindow", "app", "tests", "bench", "assets", "scripts"};

bool Contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool IsProductFolder(std::string_view top) {
    return Contains(kLayers, top) || Contains(kTools, top) || top == "mainwindow" || top == "app";
}

// A root-relative path split into its top folder and whether it lies in
// that folder's ui/.
struct Place {
    std::string Top;
    bool Ui = false;
};

Place PlaceOf(std::string_view path) {
    Place place;
    const auto slash = path.find('/');
    place.Top = std::string(path.substr(0, slash));
    // Only a ui folder directly below the top one counts: "skills/ui/A.cpp" gives Ui true,
    // "skills/list/ui/A.cpp" gives false.
    if (slash != std::string_view::npos) place.Ui = path.substr(slash + 1).starts_with("ui/");
    return place;
}

std::string Folder(const Place& place) { return place.Top + (place.Ui ? "/ui/" : "/"); }

bool IsEngineInterface(std::string_view target) {
    if (std::find(std::begin(kEngineInterfaceHeaders), std::end(kEngineInterfaceHeaders), target) !=
        std::end(kEngineInterfaceHeaders))
        return true;
    // engine/IName.h directly in the folder.
    if (!target.starts_with("engine/I") || !target.ends_with(".h")) return false;
    // Cuts off the seven characters of "engine/". "IView.h" passes, while "Items.h" fails because
    // its second letter is not a capital; the size test keeps out a bare "I.h".
    const std::string_view name = target.substr(7);
    return name.find('/') == std::string_view::npos && name.size() > 3 && name[1] >= 'A' && name[1] <= 'Z';
}

bool IsQtHeader(std::string_view target) {
    if (target.empty()) return false;
    if (target[0] == 'Q') return true;                                   // QString, QtCore/qstring.h
    return target[0] == 'q' && target.ends_with(".h") && target.find('/') == std::string_view::npos;  // qglobal.h
}

// Which logic a folder's own files may include (quoted includes only).
bool LogicMayInclude(const Place& from, const Place& to, std::string_view target) {
    const std::string& f = from.Top;
    const std::string& t = to.Top;
    // Stands before the folder tests, so logic may not include even its own folder's ui/.
    if (to.Ui) return false;
    if (f == "codec") return t == "codec";
    if (f == "core") return t == "core" || t == "codec";
    // Rights do not chain: common may include core, yet not the codec folder that core itself may
    // use.
    if (f == "common") return t == "common" || t == "core";
    if (f == "service") return t == "service" || t == "common" || t == "core";
    if (f == "engine") return t == "engine" || t == "common" || t == "core" || t == "service";
    // For the tool folders and mainwindow the engine is open only through its interface:
    // "engine/StatusFooter.h" passes, "engine/MainWindowEngine.h" does not.
    const bool shared = t == "service" || t == "common" || t == "core" || (t == "engine" && IsEngineInterface(target));
    if (Contains(kTools, f)) return shared || t == f;
    if (f == "mainwindow") return shared || t == f || Contains(kTools, t);
    return false;
}

}  // namespace

std::set<std::string> IncludeRules::WidgetHeadersIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // A folder that cannot be opened yields an empty set instead of an exception; the command-line
    // check treats that as a usage error.
    for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
    return names;
}

std::optional<std::string> IncludeRules::Check(std::string_view file, std::string_view target, bool angled) const {
    const Place from = PlaceOf(file);
    if (!IsProductFolder(from.Top)) return std::nullopt;
    const bool appFolder = from.Top == "app";
    if (angled) {
        if ((from.Top == "codec" || from.Top == "core") && IsQtHeader(target))
            return Folder(from) + " may not include a Qt header: <" + std::string(target) + ">";
        // Catches <QtWidgets/QLabel> by its prefix and a bare <QLabel> through the header names
        // given to the constructor.
        const bool widgets = target.starts_with("QtWidgets") || widgetHeaders_.contains(std::string(target));
        if (widgets && !from.Ui && !appFolder)
            return "QtWidgets only in */ui/ and app/: " + Folder(from) + " includes <" + std::string(target) + ">";
        return std::nullopt;
    }
    const Place to = PlaceOf(target);
    if (target.find('/') == std::string_view::npos) return std::nullopt;  // a generated or same-folder file
    // Any other top folder is taken as outside the rule, so "assets/x.h" passes.
    if (!IsProductFolder(to.Top) && to.Top != "tests" && to.Top != "bench") return std::nullopt;
    // Decided by where the including file lies. For example, "skills/ui/A.cpp" may include
    // "engine/MainWindowEngine.h" and "service/ui/B.h", but not "beasts/ui/C.h"; from app/ it may
    // only include headers in app/ui/.
    bool allowed;
    if (appFolder) {
        allowed = to.Top != "tests" && to.Top != "bench";
    } else if (from.Ui) {
        // Windows: every logic folder, their own ui/, and the shared window pieces.
        allowed = IsProductFolder(to.Top) && to.Top != "app"
                      ? (!to.Ui || to.Top == from.Top || to.Top == "service" ||
                         (from.Top == "beasts" && to.Top == "minimapicons"))  // the shared icon picker
                      : (to.Top == "app" && to.Ui);
    } else {
        allowed = LogicMayInclude(from, to, target);
    }
    if (allowed) return std::nullopt;
    return Folder(from) + " may not include \"" + std::string(target) + "\"";
}

// Scans line by line without preprocessing. An include inside an inactive #if or a block comment
// still counts, while one behind "//" does not, because '#' must be the first non-blank character.
std::vector<Include> ReadIncludes(std::string_view text) {
    std::vector<Include> includes;
    int line = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        // Clamping npos to the size lets a last line without a newline be read; `at` then becomes
        // size + 1 and ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view row = text.substr(at, end - at);
        ++line;
        at = end + 1;
        const auto hash = row.find_first_not_of(" \t");
        if (hash == std::string_view::npos || row[hash] != '#') continue;
        row.remove_prefix(hash + 1);
        // When only blanks are left the search gives npos, and removing more than the row holds is
        // undefined, hence the min.
        row.remove_prefix(std::min(row.find_first_not_of(" \t"), row.size()));
        if (!row.starts_with("include")) continue;
        row.remove_prefix(7);
        row.remove_prefix(std::min(row.find_first_not_of(" \t"), row.size()));
        // Also skips #include_next and includes through a macro, where neither a quote nor a
        // bracket follows.
        if (row.empty() || (row[0] != '"' && row[0] != '<')) continue;
        const char close = row[0] == '"' ? '"' : '>';
        const auto stop = row.find(close, 1);
        if (stop == std::string_view::npos) continue;
        includes.push_back({std::string(row.substr(1, stop - 1)), row[0] == '<', line});
    }
    return includes;
}

std::vector<Violation> IncludeRules::CheckTree(const fs::path& root) const {
    std::vector<fs::path> files;
    for (const auto& top : fs::directory_iterator(root)) {
        if (!top.is_directory() || !IsProductFolder(top.path().filename().string())) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc"))
                files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting keeps the report the same from run to
    // run.
    std::sort(files.begin(), files.end());
    std::vector<Violation> violations;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string file = path.lexically_relative(root).generic_string();
        for (const auto& include : ReadIncludes(text)) {
            std::string target = include.Target;
            // A path relative to the including file counts as the file it names.
            if (!include.Angled && fs::exists(path.parent_path() / target))
                target = (path.parent_path() / target).lexically_normal().lexically_relative(root).generic_string();
            // A quoted target found beside the including file is root-relative by now:
            // "../core/X.h" in "engine/E.cpp" has become "core/X.h". A same-folder name has gained
            // its folder too, so it no longer passes merely for lacking a slash.
            if (auto message = Check(file, target, include.Angled))
                violations.push_back({file, include.Line, *message});
        }
    }
    return violations;
}

}  // namespace twlayering
