// Archive tree nodes for tests: folders and files held in memory, with read
// and write counters and an injectable failure, so a test can tell how often
// a tool touched each file and what it wrote.
//
//   auto root = twtest::FakeTree({{"metadata/statdescriptions/a.txt", bytes}});
//   auto* file = twtest::FindFakeFile(*root, "metadata/statdescriptions/a.txt");
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/session/ArchiveTree.h"

namespace twtest {

class FakeDirectoryNode final : public VuVereZaz::ITwCoreDirectoryNode {
public:
    FakeDirectoryNode(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}
    std::string_view Name() const override { return name_; }
    std::string_view Path() const override { return path_; }
    std::span<const std::shared_ptr<VuVereZaz::ITwCoreTreeNode>> Children() const override { return children_; }
    void Add(std::shared_ptr<VuVereZaz::ITwCoreTreeNode> node) { children_.push_back(std::move(node)); }

private:
    std::string name_;
    std::string path_;
    std::vector<std::shared_ptr<VuVereZaz::ITwCoreTreeNode>> children_;
};

class FakeFileNode final : public VuVereZaz::ITwCoreFileNode {
public:
    FakeFileNode(std::string name, std::string path, std::vector<std::uint8_t> bytes)
        : name_(std::move(name)), path_(std::move(path)), bytes_(std::move(bytes)) {}

    std::string_view Name() const override { return name_; }
    std::string_view Path() const override { return path_; }
    std::int64_t Size() const override { return std::int64_t(bytes_.size()); }
    std::vector<std::uint8_t> Read() const override;
    void Write(std::span<const std::uint8_t> content, bool saveImmediately) override;
    void Write(std::int32_t length, const VuVereZaz::TwCoreFileFiller& filler, bool saveImmediately) override;

    const std::vector<std::uint8_t>& Bytes() const noexcept { return bytes_; }
    int ReadCount() const noexcept { return reads_; }
    int WriteCount() const noexcept { return writes_; }
    bool LastSaveImmediately() const noexcept { return lastSaveImmediately_; }
    // Thrown by the next reads or writes while set.
    void FailReads(bool fail) { failReads_ = fail; }
    void FailWrites(bool fail) { failWrites_ = fail; }

private:
    std::string name_;
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    mutable int reads_ = 0;
    int writes_ = 0;
    bool lastSaveImmediately_ = false;
    bool failReads_ = false;
    bool failWrites_ = false;
};

struct FakeFile {
    std::string path;  // '/' separated, no leading slash
    std::vector<std::uint8_t> bytes;
};

// A root folder (name and path "") with every file below its folders, folders
// and files in the order given (a folder where its first file names it).
std::shared_ptr<FakeDirectoryNode> FakeTree(const std::vector<FakeFile>& files);
FakeFileNode* FindFakeFile(const VuVereZaz::ITwCoreDirectoryNode& root, std::string_view path);

}  // namespace twtest
