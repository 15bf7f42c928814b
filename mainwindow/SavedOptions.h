// The read-back of the choices of the last apply from the file "options" in
// the data folder (written by the apply run). Each line, exactly as read, is
// an option id (ticks it), a decimal integer (the zoom step, kept within
// 0 to 6), or a skill key followed by "_D" or "_P" (selects Disable or
// Protect); anything else is skipped. The read-back only ticks and selects.
//
// It runs with the option rules suspended, so it restores exactly what was
// saved: the exclusive-option rules would otherwise undo combinations the
// user made by hand (a black-screen set with "remove players" unticked).
// Change notifications still fire. It never writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tw {

class OptionModel;

// "options" in the data folder.
std::filesystem::path SavedOptionsPath();

// A missing, unreadable or non-regular file changes nothing; a failure while
// applying keeps what was set so far and stops.
void ApplySavedOptions(OptionModel& model, const std::filesystem::path& path);

// A line as a 32-bit decimal integer: blanks (U+0009 to U+000D, U+0020) and
// one leading sign allowed around the digits.
std::optional<int> ParseSavedInteger(std::string_view line);

}  // namespace tw
