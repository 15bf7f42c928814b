// The theme list: built-ins, the editable templates and the theme files of
// the "Themes" folder, with the imports that add to it.
#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/InvariantText.h"
#include "core/base/TwError.h"
#include "themes/ThemeJson.h"
#include "themes/ThemeNameText.h"
#include "themes/TwThemeFile.h"
#include "themes/TwThemeManager.h"
#include "themes/TwVsCodeThemeImporter.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;

// The cached theme list and the lock that guards it. Methods that build, drop or extend the list
// take the lock first.
struct Catalogue {
    // Recursive: the imports look up and rebuild while holding it.
    std::recursive_mutex Lock;
    // Null means not built yet or dropped by ReloadThemes; the next GetThemeOptions then builds
    // it.
    TwThemeManager::ThemeList Options;
};

// A function-local static is built on first use, so the list can be asked for during another
// file's static initialisation.
Catalogue& State() {
    static Catalogue catalogue;
    return catalogue;
}

// Used for ids and display names alike; "Nord" and "nord" are the same theme.
bool SameIgnoringCase(std::string_view a, std::string_view b) { return VuVereZaz::FoldCase(a) == VuVereZaz::FoldCase(b); }

// A view of the string's own memory, so the string must outlive it.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Writes the theme's normalised text unless the file already holds exactly
// those bytes, so an unchanged folder is never rewritten.
void WriteIfChanged(const std::filesystem::path& path, const std::string& text,
                    const std::vector<std::uint8_t>* current = nullptr) {
    std::vector<std::uint8_t> existing;
    // A caller that has already read the file passes its bytes and saves a second read. Otherwise
    // the file is read here; one that is missing or cannot be read leaves current null, and the
    // text is written.
    if (!current) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            try {
                existing = ReadThemeFileBytes(path);
                current = &existing;
            } catch (const VuVereZaz::TwError&) {
            }
        }
    }
    // Sizes are compared first because std::equal with three iterators would run past the end of a
    // shorter text.
    if (current && current->size() == text.size() && std::equal(current->begin(), current->end(), text.begin()))
        return;
    VuVereZaz::WriteFileAtomically(path, AsBytes(text));
}

// Going through the palette fills in fallback colours and gives each colour its standard spelling,
// so "#fff" becomes "#FFFFFF". It throws when the theme lacks a required colour.
std::string NormalisedText(const TwThemeFile& file) { return TwThemeFile::FromPalette(file.Id, file.ToPalette()).ToJsonText(); }

// The two palettes handed to the editor theme importer as its light and dark base.
const TwThemePalette& LightBase() { return TwThemeManager::GetPalette(TwThemeKind::AtomOneLight); }
const TwThemePalette& DarkBase() { return TwThemeManager::GetPalette(TwThemeKind::TarnwickDark); }

// Regular files directly in the folder whose names end in ".json", hidden
// ones included, in file-name order: Linux file systems list in no useful
// order, and the selector's order and which of two equal ids wins must not
// differ between machines.
std::vector<std::filesystem::path> ThemeFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error-code forms end the walk on a failure and keep the files found so far, so one bad
    // entry does not empty the list. A missing folder gives an empty result.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.ends_with(".json") && it->is_regular_file(typeError)) files.push_back(it->path());
    }
    // By name without ".json", so "x.json" comes before "x-2.json" ('-' sorts before '.').
    const auto stem = [](const std::filesystem::path& p) {
        const std::string name = p.filename().string();
        // Five is the length of ".json", which every name collected above ends with.
        return name.substr(0, name.size() - 5);
    };
    std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) { return stem(a) < stem(b); });
    return files;
}

// Collects options in the order they are added and keeps ids unique ignoring case. The first
// option with an id wins, so the order of the Add calls decides between duplicates.
class ListBuilder {
public:
    void Add(std::string id, TwThemePalette palette) {
        if (!ids_.insert(VuVereZaz::FoldCase(id)).second) return;  // a later option with a taken id is dropped
        options_.push_back({std::move(id), std::move(palette)});
    }
    // Moves the options out, so the builder is finished after this call.
    std::vector<TwThemeManager::ThemeOption> Take() { return std::move(options_); }

private:
    std::vector<TwThemeManager::ThemeOption> options_;
    std::set<std::string> ids_;
};

// Tries the bytes as a theme file first and as an editor colour theme second. A theme file is also
// rewritten in normal form; a mapped editor theme is listed but its file stays as it is. A file
// that fits neither form adds nothing, and the others are still listed.
void AddThemeFile(ListBuilder& list, const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadThemeFileBytes(path);
    } catch (const VuVereZaz::TwError&) {
        return;  // unreadable: left out, listing goes on
    }
    std::optional<TwThemeFile> file;
    std::optional<TwThemePalette> palette;
    try {
        file = TwThemeFile::FromJsonBytes(bytes);
        // A file with this id is skipped whole: it is neither listed nor rewritten, nor tried as
        // an editor theme. The saved form of the id is mapped to OneDarkPro by LoadSavedThemeId.
        if (file->Id && SameIgnoringCase(*file->Id, TwThemeManager::LegacyOneDarkProCustomId)) return;
        palette = file->ToPalette();
    } catch (const VuVereZaz::TwError&) {
        // The file may have parsed before ToPalette failed, so it is cleared and the importer
        // below gets its turn.
        file.reset();
    }
    if (file && palette) {
        try {
            // The bytes just read are passed along for the comparison, so a file already in normal
            // form costs no write.
            WriteIfChanged(path, TwThemeFile::FromPalette(file->Id, *palette).ToJsonText(), &bytes);
        } catch (const VuVereZaz::TwError&) {
            // Not normalised this time (a read-only folder, a full disk); still a good theme.
        }
        list.Add(file->Id.value_or(std::string()), std::move(*palette));
        return;
    }
    try {
        const TwThemeFile mapped =
            TwVsCodeThemeImporter::ImportBytes(bytes, path.stem().string(), LightBase(), DarkBase());
        list.Add(mapped.Id.value_or(std::string()), mapped.ToPalette());
    } catch (const VuVereZaz::TwError&) {
        // Neither a theme file nor an editor colour theme: left out, untouched.
    }
}

// Runs under the catalogue lock, from GetThemeOptions. The built-ins go in first, so a theme file
// that carries the id of one of them is dropped.
TwThemeManager::ThemeList BuildList() {
    ListBuilder list;
    for (TwThemeKind kind : TwThemeManager::VisibleBuiltInThemes()) list.Add(ToString(kind), TwThemeManager::GetPalette(kind));
    // Must come before the folder is read, so templates created in this pass are listed at once.
    TwThemeManager::EnsureEditableBuiltInThemeTemplates();
    const std::filesystem::path folder = TwThemeManager::CustomThemesPath();
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        for (const auto& path : ThemeFilesIn(folder)) AddThemeFile(list, path);
    return std::make_shared<const std::vector<TwThemeManager::ThemeOption>>(list.Take());
}

// "<stem>.json", or the first of "<stem>-2.json", "-3", … that no file holds.
std::filesystem::path FreeThemeFilePath(const std::string& stem) {
    const std::filesystem::path folder = TwThemeManager::CustomThemesPath();
    std::filesystem::path path = folder / (stem + ".json");
    std::error_code error;
    // An error also enters the loop, where it is thrown; otherwise a folder that cannot be
    // inspected would look like a free name.
    for (int n = 2; std::filesystem::exists(path, error) || error; ++n) {
        if (error) VuVereZaz::Throw(ErrorKind::IO, "Cannot inspect '" + path.string() + "': " + error.message());
        path = folder / (stem + "-" + std::to_string(n) + ".json");
    }
    return path;
}

// An existing folder is no error for create_directories, so this can run before each write.
void CreateThemesFolder() {
    std::error_code error;
    std::filesystem::create_directories(TwThemeManager::CustomThemesPath(), error);
    if (error)
        VuVereZaz::Throw(ErrorKind::IO, "Cannot create the folder '" + TwThemeManager::CustomThemesPath().string() +
                                            "': " + error.message());
}

// Matches ids alone, unlike FindThemeOption, so a theme whose display name happens to equal the id
// is not returned.
std::optional<TwThemeManager::ThemeOption> FindById(std::string_view id) {
    for (const auto& option : *TwThemeManager::GetThemeOptions())
        if (SameIgnoringCase(option.Id, id)) return option;
    return std::nullopt;
}

// Stores a theme under an id no option uses, in a file of its own.
TwThemeManager::ThemeOption Store(const OptionalText& wantedId, const TwThemePalette& palette) {
    CreateThemesFolder();
    // The id is settled before the file name, which is made from it. The two are made unique
    // separately: a free id can still meet an existing file, and then the file name alone gets a
    // number.
    const std::string id = TwThemeManager::EnsureUniqueId(wantedId.value_or(std::string()));
    TwThemeFile::FromPalette(id, palette).Save(FreeThemeFilePath(TwThemeManager::MakeFileName(id)));
    // The cached list was built before the file existed, so it must be dropped before the id is
    // looked up.
    TwThemeManager::ReloadThemes();
    if (auto option = FindById(id)) return *option;
    // Reached when the rebuilt list does not hold the new file; the caller still gets the theme it
    // stored.
    return {id, palette};
}

}  // namespace

std::filesystem::path TwThemeManager::CustomThemesPath() {
    return VuVereZaz::DataFolderPath() / std::string(ThemesFolderName);
}

// Builds the list on the first call and after ReloadThemes, and otherwise returns the cached one.
// A caller that keeps the pointer keeps its list even after a reload.
TwThemeManager::ThemeList TwThemeManager::GetThemeOptions() {
    Catalogue& state = State();
    std::lock_guard lock(state.Lock);
    if (!state.Options) state.Options = BuildList();
    return state.Options;
}

// Drops the list without reading anything; the disk work happens at the next GetThemeOptions.
void TwThemeManager::ReloadThemes() {
    Catalogue& state = State();
    std::lock_guard lock(state.Lock);
    state.Options.reset();
}

std::vector<TwThemePalette> TwThemeManager::AllThemes() {
    std::vector<TwThemePalette> palettes;
    for (const auto& option : *GetThemeOptions()) palettes.push_back(option.Palette);
    return palettes;
}

std::vector<std::string> TwThemeManager::ThemeDisplayNames() {
    std::vector<std::string> names;
    for (const auto& option : *GetThemeOptions()) names.push_back(option.Palette.DisplayName);
    return names;
}

// Returns the first option whose id or display name matches. Built-ins stand first in the list, so
// they win over a theme file with the same display name.
std::optional<TwThemeManager::ThemeOption> TwThemeManager::FindThemeOption(std::string_view text) {
    for (const auto& option : *GetThemeOptions())
        if (SameIgnoringCase(option.Id, text) || SameIgnoringCase(option.Palette.DisplayName, text)) return option;
    return std::nullopt;
}

// A kind's own name is accepted beside the display name. Palettes read from theme files have the
// kind Custom, so their display names give Custom and not the particular theme. Without a match,
// kind is still set, to Nord.
bool TwThemeManager::TryParseDisplayName(std::string_view name, TwThemeKind& kind) {
    for (const auto& option : *GetThemeOptions()) {
        if (SameIgnoringCase(option.Palette.DisplayName, name) || SameIgnoringCase(ToString(option.Palette.Kind), name)) {
            kind = option.Palette.Kind;
            return true;
        }
    }
    kind = TwThemeKind::Nord;
    return false;
}

// BuildList calls this while the list is still empty, so it must not ask for the theme options:
// that would start another build, and so on without end.
void TwThemeManager::EnsureEditableBuiltInThemeTemplates() {
    std::lock_guard lock(State().Lock);
    try {
        CreateThemesFolder();
        for (const EditableTemplate& t : EditableBuiltInThemeTemplates()) {
            const std::filesystem::path path = CustomThemesPath() / (MakeFileName(t.Id) + ".json");
            const TwThemePalette palette = GetPalette(t.Kind).WithDisplayName(std::string(t.DisplayName));
            std::error_code error;
            const bool present = std::filesystem::exists(path, error);
            // The VisualStudioLight template is brought back to the built-in colours on each pass.
            // The others are written from the built-in palette when absent and otherwise just
            // normalised.
            if (t.Kind == TwThemeKind::VisualStudioLight || !present)
                WriteIfChanged(path, TwThemeFile::FromPalette(std::string(t.Id), palette).ToJsonText());
            else
                WriteIfChanged(path, NormalisedText(TwThemeFile::Load(path)));  // the user's colours, name and id stay
        }
    } catch (const VuVereZaz::TwError&) {
        // The templates not yet handled wait for the next pass.
    }
}

// Returns the id unchanged when it is free, else with the first free number: with "mine" and
// "Mine-2" taken, "mine" gives "mine-3". The id is not reserved; the import methods hold the lock
// until the theme is stored.
std::string TwThemeManager::EnsureUniqueId(std::string_view id) {
    std::lock_guard lock(State().Lock);
    std::set<std::string> taken;
    for (const auto& option : *GetThemeOptions()) taken.insert(VuVereZaz::FoldCase(option.Id));
    if (!taken.count(VuVereZaz::FoldCase(id))) return std::string(id);
    // The set of taken ids is finite, so some number is free and the loop ends.
    for (int n = 2;; ++n) {
        std::string candidate = std::string(id) + "-" + std::to_string(n);
        if (!taken.count(VuVereZaz::FoldCase(candidate))) return candidate;
    }
}

std::string TwThemeManager::MakeFileName(std::string_view id) { return ThemeFileStem(id); }

bool TwThemeManager::IsInCustomThemesFolder(const std::filesystem::path& path) {
    // Exact comparison: Linux names are case-sensitive, so ".../themes" is another folder.
    std::error_code error;
    // Resolves symbolic links and "..", and accepts a folder that does not exist yet.
    const auto folder = std::filesystem::weakly_canonical(CustomThemesPath(), error);
    if (error) return false;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) return false;
    // Just the parent is resolved, not the file itself, so a link placed in the folder counts as
    // inside it wherever it points.
    const auto parent = std::filesystem::weakly_canonical(absolute.parent_path(), error);
    if (error) return false;
    return !folder.empty() && parent == folder;
}

// Reads the file as a theme file and, when that fails, as an editor colour theme, whose error is
// then the one the caller sees. The lock is held throughout, so the id chosen in Store stays free
// until its file is written.
TwThemeManager::ThemeOption TwThemeManager::ImportThemeFile(const std::filesystem::path& path) {
    std::lock_guard lock(State().Lock);
    std::optional<ThemeOption> imported;
    try {
        const TwThemeFile file = TwThemeFile::Load(path);
        const TwThemePalette palette = file.ToPalette();
        CreateThemesFolder();
        // A file already in the folder is not copied, since that would list the theme twice under
        // two ids. Dropping the list is enough for it to be read.
        if (IsInCustomThemesFolder(path)) {
            ReloadThemes();
            const std::string id = file.Id.value_or(std::string());
            if (auto option = FindById(id)) return *option;
            return {id, palette};
        }
        imported = Store(file.Id, palette);
    } catch (const VuVereZaz::TwError&) {
        return ImportVsCodeTheme(path);
    }
    return *imported;
}

TwThemeManager::ThemeOption TwThemeManager::ImportVsCodeTheme(const std::filesystem::path& path) {
    std::lock_guard lock(State().Lock);
    const TwThemeFile mapped = TwVsCodeThemeImporter::Import(path, LightBase(), DarkBase());
    return Store(mapped.Id, mapped.ToPalette());
}

}  // namespace tw
