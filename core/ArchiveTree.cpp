#include "core/ArchiveTree.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <typeinfo>

#include "core/BundleFileMaps.h"
#include "core/TwError.h"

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

// The directory node for the directory part of a path, created as needed;
// null when the part is unsafe (then nothing is created).
TwCoreDirectoryNode* ResolveDirectory(TwCoreDirectoryNode& root, TwCoreDirectoryMap& directories,
                                      std::string_view directory, std::vector<std::string_view>& segments) {
    if (directory.empty()) return &root;
    // Known directories were checked when they were created.
    if (IsNormalDirectoryPath(directory))
        if (const auto it = directories.find(directory); it != directories.end()) return it->second;
    if (!SplitDirectory(directory, segments)) return nullptr;
    TwCoreDirectoryNode* current = &root;
    std::string childPath;
    for (const std::string_view segment : segments) {
        if (current->Path().empty()) {
            childPath.assign(segment);
        } else {
            childPath.assign(current->Path());
            childPath += '/';
            childPath += segment;
        }
        auto it = directories.find(std::string_view(childPath));
        if (it == directories.end()) {
            auto node = std::make_shared<TwCoreDirectoryNode>(std::string(segment), childPath);
            it = directories.emplace(childPath, node.get()).first;
            current->Add(std::move(node));
        }
        current = it->second;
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
    if (length < 0)
        Throw(ErrorKind::ArgumentOutOfRange,
              "length ('" + std::to_string(length) + "') must be a non-negative value.", "length");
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
    TwCoreDirectoryNode* directory = ResolveDirectory(root, directories, DirectoryPart(file.Path()), segments);
    if (directory == nullptr) return false;
    directory->Add(std::make_shared<TwCoreFileNode>(session, file));
    return true;
}

std::shared_ptr<TwCoreDirectoryNode> TwCoreTreeBuilder::Build(const std::shared_ptr<VuZuviRireZorariv>& session) {
    if (!session) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "session");
    auto root = std::make_shared<TwCoreDirectoryNode>(std::string(), std::string());
    TwCoreDirectoryMap directories;
    directories.emplace(std::string(), root.get());
    std::size_t unsafe = 0;
    {
        const auto lock = session->LockShared();
        const BundleFilesByPath& files = session->Index().FilesByPath();

        // A directory takes its spelling from the first path below it in
        // sorted order. Paths are unique without regard to case, so that is
        // the first file of the first group (files of one exact directory
        // text) in that order: sorting the groups by their smallest path gives
        // the same tree as sorting every path.
        struct Group {
            std::string_view directory;
            BundleFile* first;
            std::uint32_t count;
        };
        std::vector<Group> groups;
        std::vector<std::uint32_t> groupOfFile;
        std::vector<BundleFile*> listed;
        groupOfFile.reserve(files.Size());
        listed.reserve(files.Size());
        std::unordered_map<std::string_view, std::uint32_t, AsciiCaseInsensitiveHash> groupByDirectory;
        std::string_view lastDirectory;
        std::uint32_t lastGroup = UINT32_MAX;
        for (BundleFile* file : files) {
            const std::string_view path = file->Path();
            const auto slash = path.rfind('/');
            const std::string_view directory = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
            const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
            if (IsUnsafeName(name)) {
                ++unsafe;
                continue;
            }
            // Files of one folder are mostly listed together.
            if (lastGroup == UINT32_MAX || directory != lastDirectory) {
                const auto [it, added] = groupByDirectory.try_emplace(directory, std::uint32_t(groups.size()));
                if (added) groups.push_back(Group{directory, file, 0});
                lastGroup = it->second;
                lastDirectory = directory;
            }
            Group& group = groups[lastGroup];
            ++group.count;
            if (CompareNamesIgnoreCase(name, group.first->Name()) < 0) group.first = file;
            groupOfFile.push_back(lastGroup);
            listed.push_back(file);
        }

        std::vector<std::uint32_t> startOf(groups.size() + 1, 0);
        for (std::size_t g = 0; g < groups.size(); ++g) startOf[g + 1] = startOf[g] + groups[g].count;
        std::vector<BundleFile*> byGroup(listed.size());
        {
            std::vector<std::uint32_t> next(startOf.begin(), startOf.end() - 1);
            for (std::size_t i = 0; i < listed.size(); ++i) byGroup[next[groupOfFile[i]]++] = listed[i];
        }

        std::vector<std::uint32_t> groupOrder(groups.size());
        std::iota(groupOrder.begin(), groupOrder.end(), 0u);
        std::sort(groupOrder.begin(), groupOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            return CompareNamesIgnoreCase(groups[a].first->Path(), groups[b].first->Path()) < 0;
        });

        std::vector<std::string_view> segments;
        for (const std::uint32_t g : groupOrder) {
            TwCoreDirectoryNode* directory = ResolveDirectory(*root, directories, groups[g].directory, segments);
            if (directory == nullptr) {
                unsafe += groups[g].count;
                continue;
            }
            directory->Reserve(directory->Children().size() + groups[g].count);
            // One allocation for the nodes of a group; each node shares the block's ownership.
            auto block = std::make_shared<std::vector<TwCoreFileNode>>();
            block->reserve(groups[g].count);
            for (std::uint32_t i = startOf[g]; i < startOf[g + 1]; ++i) {
                TwCoreFileNode& node = block->emplace_back(session, *byGroup[i]);
                directory->Add(std::shared_ptr<ITwCoreTreeNode>(block, &node));
            }
        }
    }
    root->SortChildrenRecursive();
    if (unsafe != 0) session->Log("Tree build | skipped unsafe paths=" + std::to_string(unsafe));
    return root;
}

}  // namespace VuVereZaz
