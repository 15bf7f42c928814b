/*
 * Finds the per-user data folder from the environment and creates it on demand. DataFolderPath
 * only computes the path; EnsureDataFolder also touches the disk.
 */
#include "core/base/DataFolder.h"

#include <cstdlib>

#include "core/base/TwError.h"

namespace VuVereZaz {

std::filesystem::path DataFolderPath() {
    std::filesystem::path base;
    // A relative XDG_CONFIG_HOME is skipped: with "conf" there and HOME "/home/u" the result is
    // "/home/u/.config/Tarnwick1".
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".config";
    } else {
        Throw(ErrorKind::DirectoryNotFound, "The user's home folder is not known (HOME is not set).");
    }
    return base / "Tarnwick1";
}

std::filesystem::path EnsureDataFolder() {
    auto path = DataFolderPath();
    std::error_code ec;
    // An existing folder is not an error here. The error_code form keeps a failure from surfacing
    // as a filesystem_error, so callers see an IO failure instead.
    std::filesystem::create_directories(path, ec);
    if (ec) Throw(ErrorKind::IO, "Could not create the data folder '" + path.string() + "': " + ec.message());
    return path;
}

}  // namespace VuVereZaz
