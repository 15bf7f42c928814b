#include "core/session/ArchiveTree.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <typeinfo>

#include "core/index/BundleFileMaps.h"
#include "core/base/RangeChecks.h"
#include "core/base/TwError.h"

namespace VuVereZaz {
namespace {

constexpr unsigned char AsciiUpper(unsigned char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// Eight bytes at once with 'a'..'z' turned into 'A'..'Z'; other bytes unchanged.
inline std::uint64_t AsciiUpper8(std::uint64_t x) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t low7 = x & (0x7F * ones);
    const std::uint64_t abovez = low7 + (0x7F - 'z') * ones;  // high bit set for > 'z'
    const std::uint64_t froma = low7 + (0x80 - 'a') * ones;   // high bit set for >= 'a'
    const std::uint64_t lower = (froma ^ abovez) & ~x & (0x80 * ones);
    return x & ~(lower >> 2);
}

// A name that extraction could turn into a path outside its folder, or that
// names no file at all.
bool IsUnsafeName(std::string_view name) noexcept {
    return name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos ||
           name.find('\0') != std::string_view::npos;
}

std::string_view DirectoryPart(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The directory's segments, or false when one of them is unsafe or there are too many.
bool SplitDirectory(std::string_view directory, std::vector<std::string_view>& segments) {
    segments.clear();
    std::size_t at = 0;
    while (at <= directory.size()) {
        auto slash = directory.find('/', at);
        if (slash == std::string_view::npos) slash = directory.size();
        const std::string_view segment = directory.substr(at, slash - at);
        at = slash + 1;
        if (segment.empty()) continue;
        if (IsUnsafeName(segment) || segments.size() == TwCoreTreeBuilder::kMaxDirectoryDepth) return false;
        segments.push_back(segment);
    }
    return true;
}

bool IsNormalDirectoryPath(std::string_view directory) noexcept {
    return directory.empty() ||
           (directory.front() != '/' && directory.back() != '/' && directory.find("//") == std::string_view::npos);
}

// The public map, keyed by its own copies of the paths.
struct MapDirectories {
    TwCoreDirectoryMap& map;
    TwCoreDirectoryNode* Find(std::string_view path) const {
        const auto it = map.find(path);
        return it == map.end() ? nullptr : it->second;
    }
    void Insert(TwCoreDirectoryNode* node) { map.emplace(std::string(node->Path()), node); }
};

// Build's own lookup: open addressing keyed by views of the nodes' own paths
// (a node never moves), without an allocation per folder, seeded like the
// index's maps so that crafted paths cannot collide on purpose. On 1,000,000
// files in about 50,000 folders this took folder creation from 72 to 50 ms.
class DirectoryTable {
public:
    explicit DirectoryTable(std::size_t expected) {
        std::size_t slots = 16;
        while (slots < 2 * expected) slots *= 2;
        Grow(slots);
        nodes_.reserve(expected);
    }
    TwCoreDirectoryNode* Find(std::string_view path) const {
        const std::uint64_t h = detail::PathKeyTraits::Hash(path);
        const auto tag = std::uint32_t(h >> 32);
        for (std::size_t i = std::size_t(h) & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.node == kEmpty) return nullptr;
            if (s.tag == tag && AsciiEqualsIgnoreCase(nodes_[s.node]->Path(), path)) return nodes_[s.node];
        }
    }
    // The node's path must be new to the table.
    void Insert(TwCoreDirectoryNode* node) {
        const std::uint64_t h = detail::PathKeyTraits::Hash(node->Path());
        nodes_.push_back(node);
        hashes_.push_back(h);
        Place(h, std::uint32_t(nodes_.size() - 1));
        if (nodes_.size() * 2 > slots_.size()) Grow(slots_.size() * 2);
    }
    const std::vector<TwCoreDirectoryNode*>& Nodes() const noexcept { return nodes_; }

private:
    struct Slot {
        std::uint32_t tag;
        std::uint32_t node;
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    void Place(std::uint64_t h, std::uint32_t node) {
        std::size_t i = std::size_t(h) & mask_;
        while (slots_[i].node != kEmpty) i = (i + 1) & mask_;
        slots_[i] = Slot{std::uint32_t(h >> 32), node};
    }
    void Grow(std::size_t count) {
        slots_.assign(count, Slot{0, kEmpty});
        mask_ = count - 1;
        for (std::uint32_t n = 0; n < nodes_.size(); ++n) Place(hashes_[n], n);
    }
    std::vector<TwCoreDirectoryNode*> nodes_;
    std::vector<std::uint64_t> hashes_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// The directory node for the directory part of a path, created as needed;
// null when the part is unsafe (then nothing is created).
template <typename Directories>
TwCoreDirectoryNode* ResolveDirectory(TwCoreDirectoryNode& root, Directories& directories,
                                      std::string_view directory, std::vector<std::string_view>& segments) {
    if (directory.empty()) return &root;
    // Known directories were checked when they were created.
    if (IsNormalDirectoryPath(directory))
        if (TwCoreDirectoryNode* known = directories.Find(directory)) return known;
    if (!SplitDirectory(directory, segments)) return nullptr;
    TwCoreDirectoryNode* current = &root;
    std::size_t known = 0;
    // The deepest known ancestor, longest first: a new folder's parent
    // usually exists. The text up to a segment is that ancestor's path only
    // in a normal path.
    if (IsNormalDirectoryPath(directory))
        for (std::size_t k = segments.size() - 1; k > 0; --k) {
            const std::string_view segment = segments[k - 1];
            const std::size_t length = std::size_t(segment.data() + segment.size() - directory.data());
            if (TwCoreDirectoryNode* ancestor = directories.Find(directory.substr(0, length))) {
                current = ancestor;
                known = k;
                break;
            }
        }
    std::string childPath;
    for (std::size_t s = known; s < segments.size(); ++s) {
        const std::string_view segment = segments[s];
        if (current->Path().empty()) {
            childPath.assign(segment);
        } else {
            childPath.assign(current->Path());
            childPath += '/';
            childPath += segment;
        }
        TwCoreDirectoryNode* child = directories.Find(childPath);
        if (child == nullptr) {
            auto node = std::make_shared<TwCoreDirectoryNode>(std::string(segment), childPath);
            child = node.get();
            directories.Insert(child);
            current->Add(std::move(node));
        }
        current = child;
    }
    return current;
}

}  // namespace

int CompareNamesIgnoreCase(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Eight bytes at a time: sorted paths share long prefixes.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x == y) continue;
        x = AsciiUpper8(x);
        y = AsciiUpper8(y);
        if (x == y) continue;
        const int shift = __builtin_ctzll(x ^ y) & ~7;  // the first differing byte (little-endian)
        return ((x >> shift) & 0xFF) < ((y >> shift) & 0xFF) ? -1 : 1;
    }
    for (; i < n; ++i) {
        const unsigned char x = AsciiUpper(static_cast<unsigned char>(a[i]));
        const unsigned char y = AsciiUpper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::size_t AsciiCaseInsensitiveHash::operator()(std::string_view text) const noexcept {
    // Seeded per process like the index's own maps: crafted paths cannot collide on purpose.
    return std::size_t(detail::PathKeyTraits::Hash(text));
}

// --- nodes ---------------------------------------------------------------------

TwCoreDirectoryNode::TwCoreDirectoryNode(std::string name, std::string path)
    : name_(std::move(name)), path_(std::move(path)) {}

void TwCoreDirectoryNode::Add(std::shared_ptr<ITwCoreTreeNode> node) {
    if (!node) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "node");
    children_.push_back(std::move(node));
}

void TwCoreDirectoryNode::SortChildrenRecursive() {
    struct Key {
        bool directory;
        std::string_view name;
        TwCoreDirectoryNode* own;  // to descend into
        std::uint32_t index;
    };
    std::vector<Key> keys;
    std::vector<std::shared_ptr<ITwCoreTreeNode>> sorted;
    // Depth first with an explicit stack: depth costs no call frames.
    std::vector<TwCoreDirectoryNode*> pending{this};
    while (!pending.empty()) {
        TwCoreDirectoryNode* node = pending.back();
        pending.pop_back();
        auto& children = node->children_;
        keys.clear();
        for (std::size_t i = 0; i < children.size(); ++i) {
            ITwCoreTreeNode* child = children[i].get();
            // Our own two node types without a cast search: a tree holds a million of them.
            const std::type_info& type = typeid(*child);
            if (type == typeid(TwCoreFileNode))
                keys.push_back(Key{false, static_cast<TwCoreFileNode*>(child)->Name(), nullptr, std::uint32_t(i)});
            else if (type == typeid(TwCoreDirectoryNode))
                keys.push_back(Key{true, child->Name(), static_cast<TwCoreDirectoryNode*>(child), std::uint32_t(i)});
            else
                keys.push_back(Key{dynamic_cast<ITwCoreDirectoryNode*>(child) != nullptr, child->Name(), nullptr,
                                   std::uint32_t(i)});
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.directory != b.directory) return a.directory;
            return CompareNamesIgnoreCase(a.name, b.name) < 0;
        });
        sorted.clear();
        sorted.reserve(children.size());
        for (const Key& key : keys) {
            sorted.push_back(std::move(children[key.index]));
            if (key.own != nullptr) pending.push_back(key.own);
        }
        children.swap(sorted);
    }
}

TwCoreFileNode::TwCoreFileNode(std::shared_ptr<VuZuviRireZorariv> session, BundleFile& file)
    : session_(std::move(session)), file_(&file) {
    if (!session_) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "session");
}

std::int64_t TwCoreFileNode::Size() const {
    // Writers move records while they hold the session alone.
    const auto lock = session_->LockShared();
    return file_->Size;
}

std::vector<std::uint8_t> TwCoreFileNode::Read() const { return session_->ReadBundleFile(*file_); }

void TwCoreFileNode::Write(std::span<const std::uint8_t> content, bool saveImmediately) {
    session_->QueueBundleFileWrite(*file_, std::vector<std::uint8_t>(content.begin(), content.end()),
                                   saveImmediately);
}

void TwCoreFileNode::Write(std::int32_t length, const TwCoreFileFiller& filler, bool saveImmediately) {
    CheckNonNegative(length, "length");
    if (!filler) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "filler");
    // The filled buffer is the queued content itself: no second copy of a large file.
    std::vector<std::uint8_t> content(static_cast<std::size_t>(length));
    filler(std::span<std::uint8_t>(content), length);
    session_->QueueBundleFileWrite(*file_, std::move(content), saveImmediately);
}

// --- building ------------------------------------------------------------------

bool TwCoreTreeBuilder::AddFile(const std::shared_ptr<VuZuviRireZorariv>& session, TwCoreDirectoryNode& root,
                                TwCoreDirectoryMap& directories, BundleFile& file) {
    if (IsUnsafeName(file.Name())) return false;
    std::vector<std::string_view> segments;
    MapDirectories map{directories};
    TwCoreDirectoryNode* directory = ResolveDirectory(root, map, DirectoryPart(file.Path()), segments);
    if (directory == nullptr) return false;
    directory->Add(std::make_shared<TwCoreFileNode>(session, file));
    return true;
}

namespace {

// A name's first eight bytes folded to upper case, most significant first:
// unequal keys order two names as CompareNamesIgnoreCase does, equal ones
// need the full comparison.
std::uint64_t FoldedPrefix(std::string_view name) noexcept {
    std::uint64_t x = 0;
    std::memcpy(&x, name.data(), std::min<std::size_t>(name.size(), 8));
    return __builtin_bswap64(AsciiUpper8(x));
}

// The name is kept beside its key: ties are common (shared prefixes), and
// reaching the name through the record made the sorts of 1,000,000 files
// take 110 ms instead of 34.
struct FileEntry {
    std::uint64_t key;  // FoldedPrefix of the name
    const char* name;
    std::uint32_t nameSize;
    std::uint32_t group;
    BundleFile* file;
};

bool EntryLess(const FileEntry& a, const FileEntry& b) noexcept {
    if (a.key != b.key) return a.key < b.key;
    return CompareNamesIgnoreCase({a.name, a.nameSize}, {b.name, b.nameSize}) < 0;
}

// Files of one exact directory text.
struct Group {
    std::string_view directory;
    std::uint64_t hash;
    std::uint32_t count = 0;
    std::uint32_t start = 0;
    TwCoreDirectoryNode* node = nullptr;
};

// Open addressing from directory text (exact) to its group; the hash is the
// index's seeded one, so crafted paths cannot collide on purpose.
class GroupTable {
public:
    explicit GroupTable(std::vector<Group>& groups) : groups_(groups) { Grow(1u << 12); }

    std::uint32_t Find(std::string_view directory) {
        const std::uint64_t h = detail::PathKeyTraits::Hash(directory);
        const auto tag = std::uint32_t(h >> 32);
        std::size_t i = std::size_t(h) & mask_;
        for (;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.group == kEmpty) break;
            if (s.tag == tag && groups_[s.group].directory == directory) return s.group;
        }
        const auto g = std::uint32_t(groups_.size());
        groups_.push_back(Group{directory, h});
        slots_[i] = Slot{tag, g};
        if (groups_.size() * 2 > slots_.size()) Grow(slots_.size() * 2);
        return g;
    }

private:
    struct Slot {
        std::uint32_t tag;
        std::uint32_t group;
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    void Grow(std::size_t count) {
        slots_.assign(count, Slot{0, kEmpty});
        mask_ = count - 1;
        for (std::uint32_t g = 0; g < groups_.size(); ++g) {
            std::size_t i = std::size_t(groups_[g].hash) & mask_;
            while (slots_[i].group != kEmpty) i = (i + 1) & mask_;
            slots_[i] = Slot{std::uint32_t(groups_[g].hash >> 32), g};
        }
    }

    std::vector<Group>& groups_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

}  // namespace

std::shared_ptr<TwCoreDirectoryNode> TwCoreTreeBuilder::Build(const std::shared_ptr<VuZuviRireZorariv>& session) {
    if (!session) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "session");
    auto root = std::make_shared<TwCoreDirectoryNode>(std::string(), std::string());
    std::size_t unsafe = 0;
    {
        const auto lock = session->LockShared();
        const BundleFilesByPath& files = session->Index().FilesByPath();

        std::vector<BundleFile*> listed;
        listed.reserve(files.Size());
        for (BundleFile* file : files) listed.push_back(file);

        // Group the files by their exact directory text. The records lie in
        // memory in another order than they are listed, so each one is a
        // memory wait: fetch a few ahead (on 1,000,000 files, 130 ms down to 85).
        std::vector<Group> groups;
        GroupTable table(groups);
        std::vector<FileEntry> entries;
        entries.reserve(listed.size());
        constexpr std::size_t kAhead = 16;
        std::string_view lastDirectory;
        std::uint32_t lastGroup = UINT32_MAX;
        std::size_t runs = 0;
        for (std::size_t f = 0; f < listed.size(); ++f) {
            // The record two steps ahead, then the path of the one fetched a step ago.
            if (f + 2 * kAhead < listed.size()) __builtin_prefetch(listed[f + 2 * kAhead]);
            if (f + kAhead < listed.size()) __builtin_prefetch(listed[f + kAhead]->Path().data());
            BundleFile* file = listed[f];
            const std::string_view path = file->Path();
            const auto slash = path.rfind('/');
            const std::string_view directory =
                slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
            const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
            if (IsUnsafeName(name)) {
                ++unsafe;
                continue;
            }
            if (lastGroup == UINT32_MAX || directory != lastDirectory) {
                ++runs;
                lastGroup = table.Find(directory);
                lastDirectory = directory;
            }
            ++groups[lastGroup].count;
            entries.push_back(FileEntry{FoldedPrefix(name), name.data(), std::uint32_t(name.size()), lastGroup, file});
        }

        // Each group's files together, sorted by name.
        std::uint32_t total = 0;
        for (Group& group : groups) {
            group.start = total;
            total += group.count;
        }
        std::vector<FileEntry> byGroup;
        if (runs == groups.size()) {
            // Each folder's files were listed together: already in group order.
            byGroup.swap(entries);
        } else {
            byGroup.resize(entries.size());
            std::vector<std::uint32_t> next(groups.size());
            for (std::size_t g = 0; g < groups.size(); ++g) next[g] = groups[g].start;
            for (const FileEntry& entry : entries) byGroup[next[entry.group]++] = entry;
        }
        std::vector<FileEntry>().swap(entries);
        for (const Group& group : groups)
            std::sort(byGroup.begin() + group.start, byGroup.begin() + group.start + group.count, EntryLess);

        // A directory takes its spelling from the first path below it in
        // sorted order. Paths are unique without regard to case, so that is
        // the first file of the first group in that order: creating the
        // directories group by group, groups sorted by their smallest path,
        // gives the same tree as adding every path in sorted order. The
        // smallest paths are compared folded, from one buffer.
        std::string folded;
        std::vector<std::uint32_t> foldedAt(groups.size() + 1, 0);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const std::string_view path = byGroup[groups[g].start].file->Path();
            const std::size_t at = folded.size();
            folded.resize(at + path.size());
            std::size_t i = 0;
            for (; i + 8 <= path.size(); i += 8) {
                std::uint64_t x;
                std::memcpy(&x, path.data() + i, 8);
                x = AsciiUpper8(x);
                std::memcpy(folded.data() + at + i, &x, 8);
            }
            for (; i < path.size(); ++i) folded[at + i] = char(AsciiUpper(static_cast<unsigned char>(path[i])));
            foldedAt[g + 1] = std::uint32_t(folded.size());
        }
        std::vector<std::uint32_t> groupOrder(groups.size());
        std::iota(groupOrder.begin(), groupOrder.end(), 0u);
        std::sort(groupOrder.begin(), groupOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::string_view x(folded.data() + foldedAt[a], foldedAt[a + 1] - foldedAt[a]);
            const std::string_view y(folded.data() + foldedAt[b], foldedAt[b + 1] - foldedAt[b]);
            return x < y;
        });

        // Every directory first, so that each child list holds its folders
        // (sorted below) before its files are appended.
        DirectoryTable directories(groups.size() + groups.size() / 2);
        directories.Insert(root.get());
        std::vector<std::string_view> segments;
        for (const std::uint32_t g : groupOrder) {
            groups[g].node = ResolveDirectory(*root, directories, groups[g].directory, segments);
            if (groups[g].node == nullptr) unsafe += groups[g].count;
        }
        SortDirectoriesOnly(directories.Nodes());

        // One allocation for every file node; each node shares its ownership.
        auto block = std::make_shared<std::vector<TwCoreFileNode>>();
        block->reserve(total);
        const TwCoreFileNode* blockStart = block->data();
        const auto isFileNode = [&](const ITwCoreTreeNode* node) {
            const auto at = reinterpret_cast<std::uintptr_t>(node);
            return at >= reinterpret_cast<std::uintptr_t>(blockStart) &&
                   at < reinterpret_cast<std::uintptr_t>(blockStart + total);
        };
        std::vector<TwCoreDirectoryNode*> merged;  // files from more than one group: sorted again
        for (const Group& group : groups) {
            TwCoreDirectoryNode* directory = group.node;
            if (directory == nullptr) continue;
            auto& children = directory->children_;
            if (!children.empty() && isFileNode(children.back().get())) merged.push_back(directory);
            // Doubling at least: a tampered index may spell one folder in very many ways.
            if (children.size() + group.count > children.capacity())
                children.reserve(std::max(children.size() + group.count, 2 * children.capacity()));
            for (std::uint32_t i = group.start; i < group.start + group.count; ++i) {
                TwCoreFileNode& node = block->emplace_back(session, *byGroup[i].file);
                children.emplace_back(block, &node);
            }
        }
        std::sort(merged.begin(), merged.end());
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        for (TwCoreDirectoryNode* directory : merged) {
            auto& children = directory->children_;
            const auto firstFile = std::find_if(children.begin(), children.end(),
                                                [&](const auto& child) { return isFileNode(child.get()); });
            std::sort(firstFile, children.end(), [](const auto& a, const auto& b) {
                return CompareNamesIgnoreCase(a->Name(), b->Name()) < 0;
            });
        }
    }
    if (unsafe != 0) session->Log("Tree build | skipped unsafe paths=" + std::to_string(unsafe));
    return root;
}

void TwCoreTreeBuilder::SortDirectoriesOnly(const std::vector<TwCoreDirectoryNode*>& directories) {
    // Only folders so far, all our own nodes, each sorted once: no recursion.
    for (TwCoreDirectoryNode* directory : directories) {
        auto& children = directory->children_;
        if (children.size() < 2) continue;
        std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
            return CompareNamesIgnoreCase(static_cast<const TwCoreDirectoryNode&>(*a).name_,
                                          static_cast<const TwCoreDirectoryNode&>(*b).name_) < 0;
        });
    }
}

}  // namespace VuVereZaz
