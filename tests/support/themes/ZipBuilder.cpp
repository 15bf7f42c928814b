/*
 * Writes the entries to a ZIP file through libzip, replacing an existing file and throwing if any
 * step fails.
 */
#include "tests/support/themes/ZipBuilder.h"

#include <zip.h>

#include <stdexcept>

namespace twtest {

void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) throw std::runtime_error("cannot create " + path.string());
    for (const ZipEntry& entry : entries) {
        // The final 0 leaves the buffer owned by the entry, so libzip does not free it.
        zip_source_t* source = zip_source_buffer(archive, entry.Content.data(), entry.Content.size(), 0);
        if (!source || zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A successful add hands the source to the archive; after a failed one, such as a
            // duplicate name, it is still ours to free.
            if (source) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + entry.Name);
        }
    }
    // The sources point into `entries`, which lives until the archive is written here.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace twtest
