// Walks a package record by record from its start, and checks that every
// record its tree references is one of the walked records, each once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace twtest {

struct WalkedRecord {
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::string Tag;
};

// The records from offset 0 on, in order, up to the first whose length field
// does not fit the file.
std::vector<WalkedRecord> WalkGgpkRecords(const std::filesystem::path& path);

// Empty when the package's live records (header, every directory and file of
// its tree) are distinct walked records and the walk reaches the end of the
// file; otherwise what is wrong. tornTailAllowed: a failed append may have
// left a partial record at the end.
std::string LiveRecordsOverlap(const std::filesystem::path& path, bool tornTailAllowed = false);

}  // namespace twtest
