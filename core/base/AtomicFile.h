// Replacing a whole file so that a crash at any moment leaves either the old
// file or the new one: the bytes go to a temporary file beside it, are
// flushed to disk, and the temporary file is renamed over the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace VuVereZaz {

// The temporary file is path + ".tmp"; it is removed again when the write fails.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Test seam: called before each step ("write", "sync", "rename")
// with the target path; throwing from it fails the write at that step.
using AtomicWriteHook = std::function<void(std::string_view step, const std::filesystem::path& target)>;
void SetAtomicWriteHookForTesting(AtomicWriteHook hook);

}  // namespace VuVereZaz
