/*
 * Gives tests temporary folders, whole-file reads and writes, and the location of shared test
 * vectors. Failures to read or write mostly throw, so that a broken setup stops the test early;
 * cleanup and the checks for optional files stay quiet instead.
 */
#include "tests/support/Files.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace twtest {

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("tw-test-" + std::to_string(rd()) + std::to_string(rd()));
        // False means the name is already taken, so another is tried; only a folder made here is
        // kept and later removed. Other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("could not create a temporary folder");
}

TempDir::~TempDir() {
    // The error code keeps remove_all from throwing out of a destructor; what cannot be removed is
    // left behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::filesystem::path& path) {
    const auto bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string ReadTextIfAny(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open is at its end at once, which gives the empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // A bare file name has no folder to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path SharedDir() {
    // The environment variable wins over the path set at compile time; an empty value counts as
    // unset.
    if (const char* env = std::getenv("TW_SHARED_DIR"); env != nullptr && *env != '\0')
        return env;
    return TW_SHARED_DIR;
}

std::filesystem::path OodleVectorsDir() { return SharedDir() / "oodle-vectors"; }

bool HasOodleVectors() {
    // With an error code a missing folder gives false instead of an exception.
    std::error_code error;
    return std::filesystem::is_directory(OodleVectorsDir(), error);
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace twtest
