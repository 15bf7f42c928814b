/*
 * Keeps an archive tree in memory whose file nodes count their reads and writes and can be told to
 * fail. FakeTree turns a flat list of paths into nested folders, and FindFakeFile walks such a
 * tree to get back to one node and its counters.
 */
#include "tests/support/colors/FakeTreeNodes.h"

#include <stdexcept>


namespace twtest {

std::vector<std::uint8_t> FakeFileNode::Read() const {
    // Counted before the failure check, so failed reads count too. Write differs: a failed one
    // changes neither the counter nor the bytes.
    ++reads_;
    if (failReads_) throw std::runtime_error("injected read failure of " + path_);
    return bytes_;
}

void FakeFileNode::Write(std::span<const std::uint8_t> content, bool saveImmediately) {
    if (failWrites_) throw std::runtime_error("injected write failure of " + path_);
    ++writes_;
    lastSaveImmediately_ = saveImmediately;
    bytes_.assign(content.begin(), content.end());
}

void FakeFileNode::Write(std::int32_t length, const VuVereZaz::TwCoreFileFiller& filler, bool saveImmediately) {
    std::vector<std::uint8_t> buffer(std::size_t(length < 0 ? 0 : length));
    // A negative length gives an empty buffer, but the filler still receives the length as passed.
    // It runs even when writes are set to fail, because that check is in the other Write, which
    // also does the counting.
    filler(buffer, length);
    Write(buffer, saveImmediately);
}

std::shared_ptr<FakeDirectoryNode> FakeTree(const std::vector<FakeFile>& files) {
    auto root = std::make_shared<FakeDirectoryNode>("", "");
    for (const FakeFile& file : files) {
        FakeDirectoryNode* folder = root.get();
        std::size_t start = 0;
        // Makes or finds one folder per slash. For "metadata/x/a.txt" the folders are "metadata"
        // and "metadata/x", and start ends at 11, leaving "a.txt" as the file name.
        for (std::size_t slash = file.path.find('/'); slash != std::string::npos;
             start = slash + 1, slash = file.path.find('/', start)) {
            const std::string name = file.path.substr(start, slash - start);
            const std::string path = file.path.substr(0, slash);
            FakeDirectoryNode* next = nullptr;
            for (const auto& child : folder->Children()) {
                auto* dir = dynamic_cast<FakeDirectoryNode*>(child.get());
                if (dir && dir->Path() == path) next = dir;
            }
            if (!next) {
                auto created = std::make_shared<FakeDirectoryNode>(name, path);
                // The raw pointer is taken before the move; the parent's child list then keeps the
                // folder alive.
                next = created.get();
                folder->Add(std::move(created));
            }
            folder = next;
        }
        // Files are not checked for duplicates: the same path twice gives two nodes, and
        // FindFakeFile returns the first.
        folder->Add(std::make_shared<FakeFileNode>(file.path.substr(start), file.path, file.bytes));
    }
    return root;
}

// Searches depth first for an exact, case-sensitive path and returns null if there is none. The
// tree owns the node, so the pointer is valid only while the tree lives.
FakeFileNode* FindFakeFile(const VuVereZaz::ITwCoreDirectoryNode& root, std::string_view path) {
    for (const auto& child : root.Children()) {
        if (auto* file = dynamic_cast<FakeFileNode*>(child.get()); file && file->Path() == path) return file;
        if (auto* dir = dynamic_cast<const VuVereZaz::ITwCoreDirectoryNode*>(child.get())) {
            if (FakeFileNode* found = FindFakeFile(*dir, path)) return found;
        }
    }
    return nullptr;
}

}  // namespace twtest
