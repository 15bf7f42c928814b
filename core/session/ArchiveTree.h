// The archive browser tree: folders built from the index's file paths, and
// file nodes that read and write their file through the archive session.
// A tree is a snapshot of the paths when it was built; its nodes keep their
// session alive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/session/ArchiveSession.h"
#include "core/base/AsciiCase.h"
#include "core/index/BundleRecords.h"

namespace VuVereZaz {

class ITwCoreTreeNode {
public:
    virtual ~ITwCoreTreeNode() = default;
    virtual std::string_view Name() const = 0;
    virtual std::string_view Path() const = 0;
};

class ITwCoreDirectoryNode : public ITwCoreTreeNode {
public:
    virtual std::span<const std::shared_ptr<ITwCoreTreeNode>> Children() const = 0;
};

// Writes exactly destination.size() bytes (== length) of a file's new content.
using TwCoreFileFiller = std::function<void(std::span<std::uint8_t> destination, std::int32_t length)>;

class ITwCoreFileNode : public ITwCoreTreeNode {
public:
    virtual std::int64_t Size() const = 0;
    // The current content; a queued, not yet flushed write is returned as its bytes.
    virtual std::vector<std::uint8_t> Read() const = 0;
    // Queues a copy of content; with saveImmediately every queued write is flushed.
    virtual void Write(std::span<const std::uint8_t> content, bool saveImmediately) = 0;
    // Queues length bytes that the filler writes.
    virtual void Write(std::int32_t length, const TwCoreFileFiller& filler, bool saveImmediately) = 0;
};

class TwCoreDirectoryNode final : public ITwCoreDirectoryNode {
public:
    TwCoreDirectoryNode(std::string name, std::string path);

    std::string_view Name() const override { return name_; }
    std::string_view Path() const override { return path_; }
    std::span<const std::shared_ptr<ITwCoreTreeNode>> Children() const override { return children_; }

    void Add(std::shared_ptr<ITwCoreTreeNode> node);
    void Reserve(std::size_t count) { children_.reserve(count); }
    // Directories (anything that is an ITwCoreDirectoryNode) before files,
    // then by name without regard to case; sub-directories likewise.
    void SortChildrenRecursive();

private:
    friend class TwCoreTreeBuilder;
    std::string name_;
    std::string path_;
    std::vector<std::shared_ptr<ITwCoreTreeNode>> children_;
};

class TwCoreFileNode final : public ITwCoreFileNode {
public:
    TwCoreFileNode(std::shared_ptr<VuZuviRireZorariv> session, BundleFile& file);

    std::string_view Name() const override { return file_->Name(); }
    std::string_view Path() const override { return file_->Path(); }
    std::int64_t Size() const override;
    std::vector<std::uint8_t> Read() const override;
    void Write(std::span<const std::uint8_t> content, bool saveImmediately) override;
    void Write(std::int32_t length, const TwCoreFileFiller& filler, bool saveImmediately) override;

    const BundleFile& File() const noexcept { return *file_; }
    const std::shared_ptr<VuZuviRireZorariv>& Session() const noexcept { return session_; }

private:
    std::shared_ptr<VuZuviRireZorariv> session_;
    BundleFile* file_;
};

// Names ordered as the tree shows them: ordinal, ASCII letters compared as
// upper case (so '_' sorts after every letter). <0, 0 or >0.
int CompareNamesIgnoreCase(std::string_view a, std::string_view b) noexcept;

struct AsciiCaseInsensitiveHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
};
struct AsciiCaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return AsciiEqualsIgnoreCase(a, b);
    }
};
// Directory path (without regard to case) to its node; the root under "".
using TwCoreDirectoryMap =
    std::unordered_map<std::string, TwCoreDirectoryNode*, AsciiCaseInsensitiveHash, AsciiCaseInsensitiveEqual>;

class TwCoreTreeBuilder {
public:
    // Directories deeper than this come only from a tampered index.
    static constexpr std::size_t kMaxDirectoryDepth = 64;

    // The tree of every file whose path the session's index knows. Paths that
    // could escape a folder on extraction ("." or ".." segments, a '\' or NUL
    // in a name, an empty file name, directories nested beyond
    // kMaxDirectoryDepth) get no node; their count is logged.
    static std::shared_ptr<TwCoreDirectoryNode> Build(const std::shared_ptr<VuZuviRireZorariv>& session);

    // Places one file below root, creating missing directories (entered in
    // directories). False, and nothing created, for a path Build would skip.
    static bool AddFile(const std::shared_ptr<VuZuviRireZorariv>& session, TwCoreDirectoryNode& root,
                        TwCoreDirectoryMap& directories, BundleFile& file);

private:
    static void SortDirectoriesOnly(const std::vector<TwCoreDirectoryNode*>& directories);
};

}  // namespace VuVereZaz
