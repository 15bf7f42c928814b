/*
 * Wraps folders of the archive tree so that a narrowed view can show fewer children, and compares,
 * sorts and finds nodes by name or path. A wrapper shares ownership of its folder and is itself a
 * directory node, so sorting and lookup take wrapped and plain nodes in the same list.
 */
#include "editor/EditorTree.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

#include "common/strings/OrdinalIgnoreCase.h"
#include "core/base/AsciiCase.h"
#include "core/base/ThrowHelper.h"

namespace tw {

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// The cast reads original_ because the parameter has been moved from by then, so original_ must
// stay declared before originalDirectory_.
FilteredDirectoryNode::FilteredDirectoryNode(TreeNodePtr originalNode, TreeNodeList children, bool isDirectMatch)
    : original_(std::move(originalNode)),
      originalDirectory_(original_ ? AsDirectory(*original_) : nullptr),
      children_(std::move(children)),
      isDirectMatch_(isDirectMatch) {
    // A null node and a node that is no folder both leave the cast null and end here, so the other
    // methods use the pointer without a test.
    if (originalDirectory_ == nullptr) VuVereZaz::ThrowHelper::ThrowKind(VuVereZaz::ErrorKind::ArgumentNull, "originalNode");
}

FilteredDirectoryNode::FilteredDirectoryNode(TreeNodePtr originalNode)
    : FilteredDirectoryNode(std::move(originalNode), {}, true) {}

std::span<const TreeNodePtr> FilteredDirectoryNode::Children() const {
    // An empty list means "show everything" only for a direct match; any other wrapper without
    // children shows none.
    if (isDirectMatch_ && children_.empty()) return originalDirectory_->Children();
    return children_;
}

std::string FilteredDirectoryNode::ToString() const {
    std::string text = "Filtered: " + std::string(Name()) + " (" + std::to_string(Children().size()) + " items)";
    if (isDirectMatch_) text += " [Match]";
    return text;
}

bool FilteredDirectoryNode::operator==(const FilteredDirectoryNode& other) const {
    if (this == &other) return true;
    if (original_ != other.original_ || isDirectMatch_ != other.isDirectMatch_) return false;
    // Comparing the shown children makes a direct match with an empty list equal to one that was
    // given the folder's own children.
    const auto mine = Children();
    const auto theirs = other.Children();
    return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(), [](const TreeNodePtr& a, const TreeNodePtr& b) {
        if (a == b) return true;
        const auto* fa = dynamic_cast<const FilteredDirectoryNode*>(a.get());
        const auto* fb = dynamic_cast<const FilteredDirectoryNode*>(b.get());
        // Separate objects are equal only when both are wrappers, compared in depth; two distinct
        // plain nodes differ even with the same path.
        return fa != nullptr && fb != nullptr && *fa == *fb;
    });
}

std::size_t FilteredDirectoryNode::Hash() const noexcept {
    // Children are left out, so equal wrappers hash alike, while wrappers of one folder with
    // different children may collide and are told apart by operator==.
    return std::hash<const void*>()(original_.get()) * 31 + (isDirectMatch_ ? 1 : 0);
}

bool NameEqualsIgnoreCase(std::string_view a, std::string_view b) {
    // A non-ASCII unit never upper-cases to an ASCII one, so two ASCII texts
    // can be compared byte by byte.
    if (IsAscii(a) && IsAscii(b)) return VuVereZaz::AsciiEqualsIgnoreCase(a, b);
    return EqualsOrdinalIgnoreCase(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                   QString::fromUtf8(b.data(), qsizetype(b.size())));
}

void SortDirectoryFirstInPlace(TreeNodeList& nodes) {
    // Both nodes are dereferenced, so the list must hold no null entries.
    const auto before = [](const TreeNodePtr& a, const TreeNodePtr& b) {
        const bool aDir = IsDirectoryNode(*a);
        const bool bDir = IsDirectoryNode(*b);
        if (aDir != bDir) return aDir;
        return VuVereZaz::CompareNamesIgnoreCase(a->Name(), b->Name()) < 0;
    };
    // Narrowed lists mostly keep the tree's order; a stable sort leaves a sorted list as it is.
    if (std::is_sorted(nodes.begin(), nodes.end(), before)) return;
    std::stable_sort(nodes.begin(), nodes.end(), before);
}

TreeNodeList SortDirectoryFirst(std::span<const TreeNodePtr> nodes) {
    TreeNodeList sorted(nodes.begin(), nodes.end());
    SortDirectoryFirstInPlace(sorted);
    return sorted;
}

TreeNodePtr FindNodeByPath(std::span<const TreeNodePtr> nodes, std::string_view path) {
    for (const auto& node : nodes) {
        if (!node) continue;
        if (NameEqualsIgnoreCase(node->Path(), path)) return node;
        if (const auto* directory = AsDirectory(*node)) {
            // A wrapper offers only the children it shows, so a search of a narrowed list does not
            // find what was filtered out.
            if (auto found = FindNodeByPath(directory->Children(), path)) return found;
        }
    }
    return nullptr;
}

std::string FormatTreeLoadElapsed(std::chrono::milliseconds elapsed) {
    // Negative times count as 0. For 65900 ms this gives 65 seconds, then 1 minute and 5 seconds,
    // written "1:05".
    const std::int64_t totalSeconds = std::max<std::int64_t>(0, elapsed.count() / 1000);
    const std::int64_t minutes = std::min<std::int64_t>(totalSeconds / 60, std::numeric_limits<std::int32_t>::max());
    const int seconds = int(totalSeconds % 60);
    std::string text = std::to_string(minutes) + ":";
    if (seconds < 10) text += '0';
    text += std::to_string(seconds);
    return text;
}

}  // namespace tw
