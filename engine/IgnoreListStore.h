// The ignore list: archive paths, or parts of paths, that no apply may write.
// The store owns the file "IgnoreList/ignoreList.txt" in the data folder, its
// default text (embedded), the translation of its instruction lines ("•")
// into the interface language and the extraction of the active entries.
// It keeps no state; every call reads or writes the file. UI thread.
//
// Line kinds, after trimming: empty lines are skipped, "•" starts an
// instruction, "#" a commented-out entry, anything else is an active entry
// (lower-cased, '\' turned into '/').
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

class IgnoreListStore {
public:
    static constexpr int kLanguages = 5;
    using CommentGroup = std::array<std::string_view, kLanguages>;

    // The known instruction lines, one group per instruction, by language index.
    static const std::array<CommentGroup, 8> DefaultCommentLineGroups;
    // Earlier wordings that count as a group.
    static const std::array<std::pair<std::string_view, int>, 5> DefaultCommentAliases;
    // Lines of earlier default texts, removed wherever they stand.
    static const std::array<std::string_view, 11> RetiredDefaultLines;

    static std::filesystem::path DirectoryPath();
    static std::filesystem::path FilePath();
    static std::filesystem::path LegacyFilePath();

    // Moves the legacy file into the folder unless a file is there already.
    static void EnsureMigrated();
    // The embedded default text; empty when it is missing or unreadable.
    static std::string LoadDefaultText();
    // The file exists, with its instruction lines in the given language.
    // Creating it passes failures on.
    static void EnsureDefaultExists(int language);
    // Rewrites the file's instruction lines when they change; failures are ignored.
    static void EnsureSelectedLanguageInstructions(int language);
    static std::string LocalizeDefaultText(const std::string& text, int language);
    static std::optional<int> TryFindDefaultCommentGroup(std::string_view line);

    // The whole text after EnsureDefaultExists; an unreadable file fails as I/O.
    static std::string LoadText(int language);
    // Replaces the whole file (temporary file and rename).
    static void SaveText(const std::string& text);
    static std::vector<std::string> LoadActiveEntries();
    // The active entries of a text, by the rule above.
    static std::vector<std::string> ActiveEntriesOf(std::string_view text);

    // Moves legacy to target when target does not exist; never overwrites.
    // Failures are ignored.
    static void MoveLegacyFile(const std::filesystem::path& legacy, const std::filesystem::path& target);

    // Test seam: the Qt resource the default text is read from (none: the
    // built-in one).
    static void SetDefaultResourceForTesting(std::optional<std::string> resourcePath);
};

// The ignore-list window's size file, "width;height" in invariant numbers.
struct IgnoreListWindowSize {
    // Exactly two numbers (pieces trimmed, empty ones dropped), each at least
    // its minimum; otherwise none.
    static std::optional<std::pair<double, double>> Parse(std::string_view text, double minimumWidth,
                                                          double minimumHeight);
    // Each number in the shortest form that reads back the same.
    static std::string Format(double width, double height);
};

}  // namespace tw
