// The patterns that choose the second edition's objects that never carry a
// rarity marker (bells, ground effects, frost walls and the like): an
// optional file below the executable's folder, then 27 built-in patterns.
// Patterns are '/'-separated paths compared without regard to case: a
// folder followed by "/*.ot" (every .ot below it), a path ending in ".ot"
// (that file), or anything else (the path itself and every .ot below it).
#pragma once

#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {

class MinimapIconSkipRules {
public:
    MinimapIconSkipRules() = delete;

    static constexpr std::string_view Poe2MinimapIconsIniRelativePath = "PoE2/ActiveEffects/minimap_icons.ini";

    static const std::vector<QString>& BuiltInPoe2Patterns();

    // A pattern list prepared once: each pattern's normalised form and kind.
    class PatternSet {
    public:
        explicit PatternSet(const std::vector<QString>& patterns);
        bool MatchesNormalized(const QString& normalizedPath) const;

    private:
        struct Compiled {
            QString normalized;
            QString prefix;      // empty for a file pattern
            bool matchesItself;  // the path equal to the pattern matches
        };
        std::vector<Compiled> compiled_;
    };


    // One line of the pattern file: the pattern, or the empty text for a
    // blank or comment line ("#" and ";" start a comment anywhere).
    static QString ParseLine(const QString& line);
    // The file's patterns, then the built-in ones, repeats dropped (the first
    // stays); the built-in ones alone when there is no file. The file is read
    // under the settings-file rule (regular, at most 1 MiB); its failures throw.
    static std::vector<QString> LoadPoe2Patterns(const std::filesystem::path& baseFolder, std::string_view relativePath);

    static bool MatchesPattern(const QString& normalizedPath, const QString& pattern);
    static bool MatchesAny(const QString& path, const std::vector<QString>& patterns);
    static bool MatchesAny(const QString& path, const PatternSet& patterns);

    // The patterns that are no folder wildcard, then the index paths that
    // match any pattern, in order, repeats dropped. Paths is any range of
    // UTF-8 string views, such as BundleIndex::FilePaths().
    template <class PathRange>
    static std::vector<QString> EnumerateMatchedPaths(const PathRange& paths, const std::vector<QString>& patterns);

    static bool IsFolderWildcard(const QString& pattern);
};

// The generator's pattern list: loaded once per process, on first use, from
// the executable's folder. A failed load fails this use and every later one.
const std::vector<QString>& Poe2GlobalMarkerSkipPatterns();

// A value loaded once on first use, however many threads ask at once; a
// failure is kept and thrown to every caller.
template <class T>
class LoadOnce {
public:
    explicit LoadOnce(std::function<T()> load) : load_(std::move(load)) {}
    const T& Get() {
        std::call_once(once_, [this] {
            try {
                value_ = load_();
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
        if (failure_) std::rethrow_exception(failure_);
        return value_;
    }

private:
    std::function<T()> load_;
    std::once_flag once_;
    T value_{};
    std::exception_ptr failure_;
};

template <class PathRange>
std::vector<QString> MinimapIconSkipRules::EnumerateMatchedPaths(const PathRange& paths,
                                                                 const std::vector<QString>& patterns) {
    std::vector<QString> out;
    std::unordered_set<QString, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> seen;
    const auto add = [&](QString path) {
        if (seen.insert(path).second) out.push_back(std::move(path));
    };
    for (const QString& pattern : patterns)
        if (!IsFolderWildcard(pattern)) add(pattern);
    const PatternSet set(patterns);
    for (const auto& path : paths) {
        const std::string_view utf8(path);
        QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        if (MatchesAny(text, set)) add(std::move(text));
    }
    return out;
}

}  // namespace tw
