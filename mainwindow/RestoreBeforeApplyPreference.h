// The restore-before-apply preference: one word, "true" or "false", in the
// file "restore_before_apply" of the data folder. Neither reading nor
// writing ever reports a failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tw {

inline constexpr std::string_view RestoreBeforeApplyPreferenceFileName = "restore_before_apply";

// "true"/"false" in any case after trimming; otherwise only "0" means off.
bool ParseRestoreBeforeApplyPreference(std::string_view text);

// The saved value, or none when the file is missing or unreadable.
std::optional<bool> LoadRestoreBeforeApplyPreference(const std::filesystem::path& path);

// Creates the folder and replaces the file through a temporary one, so a
// crash never leaves an empty file (which would read as ticked).
void SaveRestoreBeforeApplyPreference(const std::filesystem::path& path, bool ticked);

}  // namespace tw
