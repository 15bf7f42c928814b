/*
 * Reads entries of a ZIP archive through libzip. Both constructors end by caching the entry names,
 * and the position of a name in that list is the archive index that FindEntry returns and
 * ReadEntry takes. Failures from libzip are turned into InvalidData errors carrying its own text.
 */
#include "themes/ThemePackage.h"

#include <zip.h>

#include "core/base/TwError.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;

[[noreturn]] void ThrowZip(const std::string& what, zip_error_t* error) {
    // Copied first, because the text belongs to the error object released on the next line.
    const std::string detail = zip_error_strerror(error);
    zip_error_fini(error);
    VuVereZaz::Throw(ErrorKind::InvalidData, what + ": " + detail);
}

}  // namespace

ThemePackage::ThemePackage(const std::filesystem::path& path) {
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive_) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        ThrowZip("The theme package '" + path.filename().string() + "' cannot be read as a ZIP archive", &error);
    }
    ReadNames();
}

ThemePackage::ThemePackage(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer; it reads the caller's memory directly.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) ThrowZip("The theme package cannot be read as a ZIP archive", &error);
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive_) {
        // A successful open hands the source to the archive, but after a failed one it is still
        // ours to free.
        zip_source_free(source);
        ThrowZip("The theme package cannot be read as a ZIP archive", &error);
    }
    zip_error_fini(&error);
    ReadNames();
}

ThemePackage::~ThemePackage() {
    // Closes the archive without writing anything back.
    if (archive_) zip_discard(archive_);
}

void ThemePackage::ReadNames() {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    names_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        // An entry without a readable name still gets an empty string, so that later names keep
        // their archive index.
        names_.emplace_back(name ? name : "");
    }
}

// Compares with letter case; if a name occurs twice, the first entry wins.
std::optional<std::size_t> ThemePackage::FindEntry(std::string_view exactName) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == exactName) return i;
    return std::nullopt;
}

std::vector<std::uint8_t> ThemePackage::ReadEntry(std::size_t index, std::size_t cap) const {
    // An index out of range throws std::out_of_range here, before libzip is called.
    const std::string& name = names_.at(index);
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file) ThrowZip("The theme package entry '" + name + "' cannot be opened", zip_get_error(archive_));
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const zip_int64_t read = zip_fread(file, chunk, sizeof chunk);
        if (read < 0) {
            // Copied before the close, which invalidates libzip's text.
            const std::string detail = zip_file_strerror(file);
            zip_fclose(file);
            VuVereZaz::Throw(ErrorKind::InvalidData, "The theme package entry '" + name + "' is damaged: " + detail);
        }
        if (read == 0) break;
        // Tested before appending, so the result never grows past the cap; an entry of exactly cap
        // bytes is accepted.
        if (bytes.size() + static_cast<std::size_t>(read) > cap) {
            zip_fclose(file);
            VuVereZaz::Throw(ErrorKind::InvalidData, "The theme package entry '" + name + "' is larger than " +
                                                         std::to_string(cap / (1024 * 1024)) + " MiB.");
        }
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    zip_fclose(file);
    return bytes;
}

}  // namespace tw
