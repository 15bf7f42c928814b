// Writing into archive file nodes for the editor: the loaded text in its
// encoding, and a file from disk in place of an archive file. Both queue the
// bytes in the session without flushing; the caller flushes once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <QString>

#include "core/session/ArchiveTree.h"
#include "editor/EditorFileKinds.h"

namespace tw {

// A file record's size is a 32-bit count.
inline constexpr std::int64_t kMaxArchiveFileBytes = std::numeric_limits<std::int32_t>::max();

// Queues text in the encoding: kind 1 through the node's sized write with the
// mark in front, kinds 2 and 3 as whole bytes. Throws TwError (Argument) for
// None and (Overflow) for text too long for an archive file.
void WriteEditorText(VuVereZaz::ITwCoreFileNode& file, const QString& text, EditorEncoding encoding);

// The bytes replacing an archive file of that name, never decoded unless
// they must be: for groups A and D the file must start FF FE, so bytes
// without it get the mark in front (UTF-16LE ones as they are, UTF-8 ones
// turned into UTF-16LE); all others are written as given.
void ReplaceFileContent(VuVereZaz::ITwCoreFileNode& file, std::span<const std::uint8_t> fileData);

// A replacement file's bytes. Refused before reading, with TwError
// InvalidData: "The file '…' is not a regular file." or "The file '…' is
// larger than an archive file can hold (… bytes)."; IO when it cannot be read.
std::vector<std::uint8_t> ReadReplacementFile(const std::filesystem::path& path);

}  // namespace tw
