// The per-user data folder "Tarnwick1": under XDG_CONFIG_HOME when that holds
// an absolute path, else under ~/.config.
#pragma once

#include <filesystem>

namespace VuVereZaz {

std::filesystem::path DataFolderPath();

// DataFolderPath(), created (with its parents) when missing.
std::filesystem::path EnsureDataFolder();

}  // namespace VuVereZaz
