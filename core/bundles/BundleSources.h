// Where the index gets a bundle's bytes: loose files beside a standalone
// index, or files under "Bundles2" inside the package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace VuVereZaz {

// Gives a bundle container's whole bytes for a bundle path relative to the
// bundle folder (a BundleRecord's Path).
using BundleResolver =
    std::function<std::vector<std::uint8_t>(const std::string& bundlePath, std::stop_token)>;

// Bundle names come from the index file, which may be tampered with: a name
// must be relative, made of non-empty segments other than "." and "..", and
// free of '\', ':' and NUL. Anything else is invalid data.
void ValidateBundleName(std::string_view bundlePath);

// The whole content of a file, with the platform's not-found failures
// ("Could not find file '...'", "Could not find a part of the path '...'").
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Bundles beside a standalone index. Names are matched without regard to
// case, segment by segment, as the game's own file system does.
class LooseBundleSource {
public:
    explicit LooseBundleSource(std::filesystem::path baseFolder);

    std::vector<std::uint8_t> operator()(const std::string& bundlePath,
                                         std::stop_token token) const;

    const std::filesystem::path& BaseFolder() const noexcept { return baseFolder_; }

private:
    std::filesystem::path baseFolder_;
};

class GgpkArchive;

// Bundles stored under "Bundles2" in the package. The archive must stay open
// while the index reads through this source; after reopening the package the
// session points the index at a new source.
class GgpkBundleSource {
public:
    explicit GgpkBundleSource(const GgpkArchive& archive) : archive_(&archive) {}

    std::vector<std::uint8_t> operator()(const std::string& bundlePath,
                                         std::stop_token token) const;

private:
    const GgpkArchive* archive_;
};

}  // namespace VuVereZaz
