/*
 * Turns editor text or the bytes of a disk file into the content of an archive file node. Both
 * ways in end in one of two helpers, one that puts the FF FE mark in front and one that writes the
 * bytes as they are, and each helper checks the size limit before it writes. Reading the
 * replacement file from disk is a separate, earlier step whose result is passed to
 * ReplaceFileContent.
 */
#include "editor/EditorSave.h"

#include <cstring>
#include <fstream>

#include "common/gametext/GameTextEncoding.h"
#include "core/base/SpanReaderExtensions.h"
#include "core/base/ThrowHelper.h"

namespace tw {

namespace {

constexpr std::uint8_t kMark[] = {0xFF, 0xFE};

void WriteWithMark(VuVereZaz::ITwCoreFileNode& file, std::span<const std::uint8_t> units) {
    // The two mark bytes count towards the limit, so the units may take at most
    // kMaxArchiveFileBytes - 2. This also keeps the cast to a 32-bit size below from overflowing.
    if (std::int64_t(units.size()) > kMaxArchiveFileBytes - 2) {
        VuVereZaz::ThrowHelper::ThrowKind(VuVereZaz::ErrorKind::Overflow,
                                          "The text is too long for an archive file (" +
                                              std::to_string(units.size() + 2) + " bytes).");
    }
    file.Write(std::int32_t(units.size() + 2),
               [units](std::span<std::uint8_t> destination, std::int32_t) {
                   VuVereZaz::TwCoreSpanReaderExtensions::WriteAndSlice(destination, kMark);
                   VuVereZaz::TwCoreSpanReaderExtensions::WriteAndSlice(destination, units);
               },
               false);
}

void WriteWhole(VuVereZaz::ITwCoreFileNode& file, std::span<const std::uint8_t> bytes) {
    if (std::int64_t(bytes.size()) > kMaxArchiveFileBytes) {
        VuVereZaz::ThrowHelper::ThrowKind(VuVereZaz::ErrorKind::Overflow,
                                          "The text is too long for an archive file (" +
                                              std::to_string(bytes.size()) + " bytes).");
    }
    file.Write(bytes, false);
}

}  // namespace

void WriteEditorText(VuVereZaz::ITwCoreFileNode& file, const QString& text, EditorEncoding encoding) {
    switch (encoding) {
        case EditorEncoding::Utf16LeWithMark: {
            // Encodes without a mark, because WriteWithMark adds it; asking for the marked
            // encoding here could put it in twice.
            const auto units = EncodeEditorText(text, EditorEncoding::Utf16Le);
            WriteWithMark(file, units);
            return;
        }
        case EditorEncoding::Utf16Le:
        case EditorEncoding::Utf8: WriteWhole(file, EncodeEditorText(text, encoding)); return;
        case EditorEncoding::None: break;
    }
    VuVereZaz::ThrowHelper::ThrowKind(VuVereZaz::ErrorKind::Argument, "The text has no encoding to save in.");
}

void ReplaceFileContent(VuVereZaz::ITwCoreFileNode& file, std::span<const std::uint8_t> fileData) {
    const auto group = FindTextExtensionGroup(FileExtension(file.Name()), true);
    // Names outside the known text groups, and groups that need no mark, keep their bytes
    // untouched without any look at the encoding.
    if (!group || !ReplacePutsMark(*group)) {
        WriteWhole(file, fileData);
        return;
    }
    switch (DetectTextEncoding(fileData)) {
        case GameTextEncoding::Utf16LeWithMark: WriteWhole(file, fileData); return;
        case GameTextEncoding::Utf16Le: WriteWithMark(file, fileData); return;
        case GameTextEncoding::Utf8: break;
    }
    // An empty file, too, becomes the mark alone.
    const auto units = EncodeText(DecodeText(fileData, GameTextEncoding::Utf8), GameTextEncoding::Utf16Le);
    WriteWithMark(file, units);
}

std::vector<std::uint8_t> ReadReplacementFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    const std::string shown = path.string();
    // A missing file also sets error, but it is let through to get the clearer FileNotFound below.
    if (error && error != std::errc::no_such_file_or_directory) {
        VuVereZaz::ThrowHelper::ThrowKind(VuVereZaz::ErrorKind::IO, "The file '" + shown + "' cannot be read: " + error.message());
    }
    if (!std::filesystem::exists(status)) {
        VuVereZaz::ThrowHelper::ThrowKind(VuVereZaz::ErrorKind::FileNotFound, "The file '" + shown + "' does not exist.");
    }
    if (!std::filesystem::is_regular_file(status)) {
        VuVereZaz::ThrowHelper::ThrowInvalidData("The file '" + shown + "' is not a regular file.");
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) VuVereZaz::ThrowHelper::ThrowKind(VuVereZaz::ErrorKind::IO, "The file '" + shown + "' cannot be read: " + error.message());
    // Leaves room for the mark that ReplaceFileContent may add, and comes before the buffer is
    // allocated.
    if (size > std::uintmax_t(kMaxArchiveFileBytes - 2)) {
        VuVereZaz::ThrowHelper::ThrowInvalidData("The file '" + shown + "' is larger than an archive file can hold (" +
                                                 std::to_string(size) + " bytes).");
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(size);
    // The size was taken before the file was opened. A file that shrank since then fails in read,
    // and one that grew still has a byte at peek, so neither yields a partial result.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        VuVereZaz::ThrowHelper::ThrowKind(VuVereZaz::ErrorKind::IO, "The file '" + shown + "' cannot be read whole.");
    }
    return bytes;
}

}  // namespace tw
