// Writes small synthetic package files for tests and benchmarks: directories
// and files by path, either name width (version 4 stores UTF-32 names, any
// other version UTF-16), and FREE records, listed in a directory or not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace twtest {

// Path (as stored, '/' separated) to content.
using GgpkFileMap = std::map<std::string, std::vector<std::uint8_t>>;

class GgpkBuilder {
public:
    explicit GgpkBuilder(std::uint32_t version = 3) : version_(version) {}

    // Creates the directory and any missing parents ("a/b" makes "a" too).
    GgpkBuilder& AddDirectory(const std::string& path);
    // Creates missing parent directories; a second call for a path replaces
    // the content. Paths are case-sensitive here, so "Foo" and "foo" can be siblings.
    GgpkBuilder& AddFile(const std::string& path, std::vector<std::uint8_t> content);
    GgpkBuilder& AddFile(const std::string& path, const std::string& text);
    // A FREE record of `length` bytes (at least 16) at this point of the file;
    // with `listedIn`, that directory ("" for the root) has an entry pointing at it.
    GgpkBuilder& AddFreeRecord(std::uint32_t length = 32,
                               std::optional<std::string> listedIn = std::nullopt);

    struct Image {
        std::vector<std::uint8_t> Bytes;
        // Record offset of every directory ("" is the root), file and listed FREE
        // record (key "free:" + index).
        std::map<std::string, std::int64_t> RecordOffsets;
        // Position of the 8-byte offset field of each node's entry in its parent.
        std::map<std::string, std::int64_t> EntryPositions;
    };
    // Layout: header, root record, then every other record in the order added.
    Image Build() const;
    Image WriteTo(const std::filesystem::path& path) const;

    // What a reader should find: every file's path and content.
    const GgpkFileMap& Files() const { return files_; }

private:
    struct Node {
        enum class Kind { Directory, File, Free } kind;
        std::string name;
        std::string path;
        std::vector<std::uint8_t> content;  // files
        std::uint32_t freeLength = 0;
        std::vector<std::size_t> children;  // directories
    };
    std::size_t EnsureDirectory(const std::string& path);

    std::uint32_t version_;
    std::vector<Node> nodes_{Node{Node::Kind::Directory, "", "", {}, 0, {}}};
    std::map<std::string, std::size_t> byPath_{{"", 0}};
    std::size_t freeCount_ = 0;
    GgpkFileMap files_;
};

// Reads every file of a package by walking its whole tree (so files whose
// paths differ only in case are all seen).
GgpkFileMap ReadGgpkFiles(const std::filesystem::path& path);

}  // namespace twtest
