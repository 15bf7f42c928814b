// The bundle index's records. The index owns them and never moves them:
// writers, the browser tree and the per-bundle file lists hold plain pointers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/GameEntries.h"

namespace VuVereZaz {

class BundleIndex;
class BundleFile;

struct BundleRecord {
    std::string Name;  // relative to the bundle folder, without extension
    std::string Path;  // Name + ".bundle.bin"
    std::int32_t UncompressedSize = 0;
    std::int32_t Index = 0;  // position in the index's bundle list
    // Records loaded into or placed in this bundle. After writes it may still
    // list a record that moved on: a record's own bundle is always its Bundle.
    std::vector<BundleFile*> Files;
};

class BundleFile : public IGameFile {
public:
    BundleIndex* Owner = nullptr;
    BundleRecord* Bundle = nullptr;
    std::uint64_t PathHash = 0;
    std::int64_t Size = 0;
    std::int32_t Offset = 0;  // start inside the bundle's decompressed content

    // The game path once resolved, else the path hash as 16 upper-case hex
    // digits. The bytes are the index's own and may be anything but a
    // well-formed path: consumers that build file names must check them.
    std::string_view Path() const noexcept { return {pathData_, pathSize_}; }
    // The part of Path after its last '/'.
    std::string_view Name() const noexcept {
        const std::string_view path = Path();
        const auto slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }
    // Sets Path and Name; the text is stored by the owning index.
    void SetPath(std::string_view path);

private:
    friend class BundleIndex;
    bool HasPath() const noexcept { return pathData_ != nullptr; }
    void AdoptPath(std::string_view stored) noexcept {
        pathData_ = stored.data();
        pathSize_ = std::uint32_t(stored.size());
    }
    // A view into the owner's path storage, split so that it packs beside
    // Offset: a million records load.
    std::uint32_t pathSize_ = 0;
    const char* pathData_ = nullptr;
};

// The directory abstraction of the index; only the empty root is ever built.
struct BundleDirectory : IGameDirectory {
    std::string Name;
    std::string Path;
    std::vector<BundleDirectory*> Directories;
    std::vector<BundleFile*> Files;
};

}  // namespace VuVereZaz
