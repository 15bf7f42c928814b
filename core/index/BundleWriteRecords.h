// What the batch writers of the bundle index exchange with their callers:
// replacements and additions going in, progress and results coming out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace VuVereZaz {

class BundleFile;

// New content for an existing file record. The content is borrowed: it must
// stay alive until the writer returns. Equality compares the bytes' identity.
struct BundleFileReplacement {
    BundleFile* File = nullptr;
    std::span<const std::uint8_t> Content;

    bool operator==(const BundleFileReplacement& other) const noexcept {
        return File == other.File && Content.data() == other.Content.data() &&
               Content.size() == other.Content.size();
    }
    std::string ToString() const;
};

// A new file to add under Path; the content is borrowed as above.
struct BundlePathAddition {
    std::string Path;
    std::span<const std::uint8_t> Content;

    bool operator==(const BundlePathAddition& other) const noexcept {
        return Path == other.Path && Content.data() == other.Content.data() &&
               Content.size() == other.Content.size();
    }
    std::string ToString() const;
};

struct BundleBatchReplaceProgress {
    std::int32_t CompletedFiles = 0;
    std::int32_t TotalFiles = 0;
    std::string BundlePath;
    std::string FilePath;

    bool operator==(const BundleBatchReplaceProgress&) const = default;
    std::string ToString() const;
};

struct BundleBatchReplaceResult {
    std::int32_t ReplacedFiles = 0;
    std::int32_t ReplacedBundles = 0;
    std::int32_t SkippedUnchangedFiles = 0;

    bool operator==(const BundleBatchReplaceResult&) const = default;
    std::string ToString() const;
};

using BundleBatchProgressSink = std::function<void(const BundleBatchReplaceProgress&)>;
// Receives each write stage's name and the time of that stage alone.
using BundleWriteStageCallback =
    std::function<void(std::string_view stage, std::chrono::nanoseconds elapsed)>;

}  // namespace VuVereZaz
