/*
 * Checks a package file in two independent ways and compares them. WalkGgpkRecords follows the
 * length fields from byte 0 without using the archive reader, and LiveRecordsOverlap then opens
 * the file with GgpkArchive and requires each header, directory and file record it reaches to
 * coincide with a walked one, with no two sharing a record.
 */
#include "tests/support/GgpkRecordWalk.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/package/GgpkArchive.h"
#include "tests/support/Files.h"

namespace twtest {

namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& raw, std::size_t at) {
    // Widened before shifting, since a byte would promote to signed int and shifting by 24 could
    // reach the sign bit. The caller makes sure four bytes are there.
    return std::uint32_t(raw[at]) | std::uint32_t(raw[at + 1]) << 8 | std::uint32_t(raw[at + 2]) << 16 |
           std::uint32_t(raw[at + 3]) << 24;
}

}  // namespace

std::vector<WalkedRecord> WalkGgpkRecords(const std::filesystem::path& path) {
    const auto raw = ReadFile(path);
    std::vector<WalkedRecord> out;
    std::size_t at = 0;
    while (at + 8 <= raw.size()) {
        const std::uint32_t length = U32At(raw, at);
        // A length below 8 can't cover its own length and tag, and 0 would loop forever. Such a
        // length, or one past the end, ends the walk with the records found so far.
        if (length < 8 || at + length > raw.size()) return out;
        out.push_back({std::int64_t(at), std::int64_t(length),
                       std::string(reinterpret_cast<const char*>(raw.data() + at + 4), 4)});
        at += length;
    }
    return out;
}

// Returns the problems as text, empty when there are none. FREE records and records the tree
// doesn't reach are not reported.
std::string LiveRecordsOverlap(const std::filesystem::path& path, bool tornTailAllowed) {
    std::map<std::int64_t, const WalkedRecord*> byOffset;
    const auto walked = WalkGgpkRecords(path);
    // The map points into walked, which must stay unchanged while claim is in use.
    for (const auto& r : walked) byOffset[r.Offset] = &r;
    std::string problems;
    const auto size = std::int64_t(std::filesystem::file_size(path));
    const std::int64_t end = walked.empty() ? 0 : walked.back().Offset + walked.back().Length;
    if (end != size && !tornTailAllowed)
        problems += "the records end at " + std::to_string(end) + " of " + std::to_string(size) + "; ";
    auto archive = VuVereZaz::GgpkArchive::Open(path.string(), false, false);
    std::map<std::int64_t, std::string> claimed;
    // A negative length skips the length check.
    auto claim = [&](std::int64_t offset, std::int64_t length, const char* tag, const std::string& what) {
        const auto it = byOffset.find(offset);
        if (it == byOffset.end() || it->second->Tag != tag || (length >= 0 && it->second->Length != length)) {
            problems += what + " at " + std::to_string(offset) + " is not a walked " + tag + " record; ";
            return;
        }
        // emplace keeps the first claimant, so the message can name both.
        if (!claimed.emplace(offset, what).second)
            problems += what + " and " + claimed[offset] + " share the record at " + std::to_string(offset) + "; ";
    };
    claim(0, -1, "GGPK", "header");
    std::function<void(const VuVereZaz::GgpkDirectory&)> visit = [&](const VuVereZaz::GgpkDirectory& d) {
        claim(d.Offset(), -1, "PDIR", "directory '" + d.Path() + "'");
        // The expected length runs from the record's start to the end of its data: with data at
        // offset + 48 and 10 bytes long, 58.
        for (const auto* f : d.Files())
            claim(f->Offset(), f->DataOffset() + f->DataLength() - f->Offset(), "FILE", "file " + f->Path());
        for (const auto* sub : d.Directories()) visit(*sub);
    };
    visit(archive->Root());
    return problems;
}

}  // namespace twtest
