// Small helpers shared by the tests: temporary folders, whole-file I/O and
// the shared test vectors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace twtest {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The folder with the shared test vectors (TW_SHARED_DIR).
std::filesystem::path SharedDir();
// The real Oodle library's vectors in it, and whether they are there.
std::filesystem::path OodleVectorsDir();
bool HasOodleVectors();

std::vector<std::uint8_t> Bytes(const std::string& text);

// The whole file as text; throws when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
// The same, or empty when the file cannot be read.
std::string ReadTextIfAny(const std::filesystem::path& path);
// text as the whole file, its folder created first.
void WriteText(const std::filesystem::path& path, const std::string& text);

}  // namespace twtest
