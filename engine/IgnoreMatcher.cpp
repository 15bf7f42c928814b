/*
 * Finds out whether a path contains one of many entries by walking a single table once.
 * Construction folds the entries, numbers the bytes they use, builds a trie and completes it into
 * an automaton; the order matters, since the table's row width must be final before the first node
 * is added. A query folds the path the same way and follows one transition per byte until a node
 * accepts.
 */
#include "engine/IgnoreMatcher.h"

#include <deque>

#include "core/base/InvariantText.h"

namespace tw {

bool IsBlank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    return true;
}

IgnoreMatcher::IgnoreMatcher(std::span<const std::string> entries) {
    std::vector<std::string> folded;
    folded.reserve(entries.size());
    for (const auto& entry : entries) {
        if (IsBlank(entry)) continue;
        folded.push_back(VuVereZaz::FoldCase(entry));
        // Bytes get columns from 1 upwards as they first appear; all others share column 0, which
        // keeps rows narrower than 256.
        for (unsigned char c : folded.back())
            if (classOf_[c] == 0) classOf_[c] = std::uint8_t(classCount_++);
    }
    if (folded.empty()) return;
    entryCount_ = folded.size();
    next_.assign(std::size_t(classCount_), -1);
    accepts_.assign(1, 0);
    for (const auto& pattern : folded) AddPattern(pattern);
    BuildTransitions();
}

void IgnoreMatcher::AddPattern(std::string_view folded) {
    std::int32_t node = 0;
    for (unsigned char c : folded) {
        auto& slot = next_[std::size_t(node) * std::size_t(classCount_) + classOf_[c]];
        if (slot < 0) {
            slot = std::int32_t(accepts_.size());
            accepts_.push_back(0);
            next_.resize(next_.size() + std::size_t(classCount_), -1);
        }
        // Read again by index, because the resize may have moved the table and left slot dangling.
        node = next_[std::size_t(node) * std::size_t(classCount_) + classOf_[c]];
    }
    accepts_[std::size_t(node)] = 1;
}

// Completes the trie into a DFA (Aho-Corasick): every missing edge points where
// the longest proper suffix would go, and a node accepts when a suffix does.
void IgnoreMatcher::BuildTransitions() {
    const auto width = std::size_t(classCount_);
    std::vector<std::int32_t> fail(accepts_.size(), 0);
    std::deque<std::int32_t> queue;
    for (std::size_t c = 0; c < width; ++c) {
        auto& slot = next_[c];
        if (slot < 0) {
            slot = 0;
        } else {
            fail[std::size_t(slot)] = 0;
            queue.push_back(slot);
        }
    }
    // Breadth-first order guarantees that a fail node, being shallower, already has its row and
    // accept flag complete. With "abd" and "bc", the node for "ab" falls back to "b", so "abc"
    // reaches the end of "bc" and matches.
    while (!queue.empty()) {
        const auto node = std::size_t(queue.front());
        queue.pop_front();
        accepts_[node] |= accepts_[std::size_t(fail[node])];
        for (std::size_t c = 0; c < width; ++c) {
            auto& slot = next_[node * width + c];
            const auto viaFail = next_[std::size_t(fail[node]) * width + c];
            if (slot < 0) {
                slot = viaFail;
            } else {
                fail[std::size_t(slot)] = viaFail;
                queue.push_back(slot);
            }
        }
    }
}

bool IgnoreMatcher::Scan(std::string_view folded) const {
    const auto width = std::size_t(classCount_);
    std::size_t node = 0;
    for (unsigned char c : folded) {
        node = std::size_t(next_[node * width + classOf_[c]]);
        if (accepts_[node]) return true;
    }
    return false;
}

bool IgnoreMatcher::IsIgnored(std::string_view path) const {
    if (entryCount_ == 0) return false;
    return Scan(VuVereZaz::FoldCase(path));
}

}  // namespace tw
