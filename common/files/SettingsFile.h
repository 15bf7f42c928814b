// Reading a settings file that the user, or anything else, may have put in
// place: it must be a regular file (a FIFO would block, a device read without
// end) and at most kMaxSettingsFileBytes long. The failure says which of the
// two did not hold. Blocking; safe on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

inline constexpr std::uint64_t kMaxSettingsFileBytes = 1024 * 1024;

// The whole file, or nothing when no file exists at the path.
// Throws TwError: InvalidData "The settings file '…' is not a regular file."
// or "The settings file '…' is larger than 1 MiB (… bytes).", IO when it
// cannot be opened or read.
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path);

}  // namespace tw
