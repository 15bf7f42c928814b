// The ignore test of an apply run: a game path is ignored when it contains one
// of the entries as a substring, compared without regard to case. Entries are
// folded once when the matcher is built and every path is folded once and
// scanned in one pass against all entries (an automaton over the folded
// bytes), since protected skills alone bring hundreds of entries. Immutable
// after construction, so any thread may test paths.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class IgnoreMatcher {
public:
    IgnoreMatcher() = default;
    // Empty and white-space-only entries are left out: an empty entry would
    // otherwise be found in every path.
    explicit IgnoreMatcher(std::span<const std::string> entries);

    bool IsIgnored(std::string_view path) const;
    bool Empty() const noexcept { return entryCount_ == 0; }
    std::size_t EntryCount() const noexcept { return entryCount_; }

private:
    void AddPattern(std::string_view folded);
    void BuildTransitions();
    bool Scan(std::string_view folded) const;

    std::size_t entryCount_ = 0;
    std::uint8_t classOf_[256] = {};   // byte -> column; 0 for bytes no entry holds
    std::int32_t classCount_ = 1;
    std::vector<std::int32_t> next_;   // node * classCount_ + class -> node
    std::vector<std::uint8_t> accepts_;
};

// True when path contains at least one of matcher's entries; false without entries.
inline bool IsIgnoredPath(std::string_view path, const IgnoreMatcher& matcher) {
    return matcher.IsIgnored(path);
}

// True when s holds nothing but white space (or nothing at all).
bool IsBlank(std::string_view s);

}  // namespace tw
