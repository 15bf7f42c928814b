// Every process of this suite gets a data folder of its own before anything
// reads it: ctest runs the tests side by side, and the window reads and
// writes "options" and "restore_before_apply" there.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string& Folder() {
    static std::string folder;
    return folder;
}

const bool kOwnDataFolder = [] {
    const char* base = std::getenv("XDG_CONFIG_HOME");
    std::string folder = std::string(base && base[0] == '/' ? base : "/tmp") + "/tw-mainwindowui-XXXXXX";
    if (!::mkdtemp(folder.data())) return false;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    Folder() = folder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
    });
    return true;
}();

}  // namespace
