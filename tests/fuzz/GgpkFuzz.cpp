// A package file from arbitrary bytes: both open modes, lookups, whole and
// ranged content reads, the index inside it, and the writes (in place,
// appended and added) on a writable open, then a reopen of the result.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/index/BundleIndex.h"
#include "core/package/GgpkArchive.h"
#include "core/base/TwError.h"
#include "tests/fuzz/ArchiveFuzzLimits.h"

using namespace VuVereZaz;

namespace {

// The input goes through a real file: the archive reads with pread, locks it
// and syncs its writes, which memory-backed /dev/shm makes cheap.
std::filesystem::path InputFolder() {
    // The error_code overload makes a missing or unreadable /dev/shm answer false instead of
    // throwing, so such a machine falls back to the temp folder.
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// The process id in the name keeps parallel fuzz workers from overwriting each other's file. The
// destructor removes it and ignores errors, since throwing there would end the process.
struct InputFile {
    std::filesystem::path path = InputFolder() / ("tw-fuzz-ggpk-" + std::to_string(::getpid()) + ".ggpk");
    ~InputFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    void Write(const std::uint8_t* data, std::size_t size) const {
        // Truncation matters because one path serves every input: after a 900-byte input, a
        // 40-byte one must not keep the old tail. The stream closes on return, so the bytes are in
        // the file before an archive opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
};

void ReadAll(const GgpkArchive& archive) {
    int reads = 0;
    for (const GgpkFile* file : archive.FilesByPath()) {
        if (reads++ == 64) break;
        // The lookup must succeed only for paths in plain form, such as Art/x.dds. Blank paths and
        // ones with a backslash, a doubled slash or a slash at either end may miss without a trap.
        if (archive.TryGetFile(file->Path()) == nullptr && !file->Path().empty() &&
            file->Path().find_first_not_of(" \t\r\n\v\f") != std::string::npos &&
            file->Path().find("//") == std::string::npos && file->Path().back() != '/' &&
            file->Path().front() != '/' && file->Path().find('\\') == std::string::npos)
            __builtin_trap();  // a loaded path that is found again as it stands
        if (file->DataLength() > twfuzz::kMaxDecodedBytes) continue;
        try {
            const auto whole = archive.ReadFileBytesAsync(*file);
            if (whole.size() != std::size_t(file->DataLength())) __builtin_trap();
            // For 5 bytes, half is 2 and the ranged read covers bytes 2 to 4, which must equal the
            // tail of the whole read. For an empty file both reads are empty.
            const std::int64_t half = file->DataLength() / 2;
            const auto part = archive.ReadFileBytesAsync(*file, half, file->DataLength() - half);
            if (!std::equal(part.begin(), part.end(), whole.begin() + half)) __builtin_trap();
        } catch (const TwError&) {
        }
    }
}

// Goes one layer deeper, from the package into the bundle index stored in it. Indexes above 64 KiB
// and all but the first four files are left out to keep each input quick.
void ReadIndex(const GgpkArchive& archive) {
    const GgpkFile* file = archive.TryGetFile("Bundles2/_.index.bin");
    if (file == nullptr || file->DataLength() > 1 << 16) return;
    try {
        static const auto codec = OodleCodec::CreateStatic();
        auto index = BundleIndex::OpenFromGgpkAsync(archive, codec);
        int reads = 0;
        for (const BundleFile* f : index->Files()) {
            if (reads++ == 4) break;
            if (f->Size <= twfuzz::kMaxDecodedBytes) index->ReadFileBytesAsync(*f);
        }
    } catch (const TwError&) {
    }
}

// The archive is local, so it is released on return, before the caller opens the same path again.
void Write(const std::string& path) {
    auto archive = GgpkArchive::Open(path, true, false);
    const auto files = archive->FilesByPath();
    if (!files.empty()) {
        GgpkFile* file = files.front();
        const std::vector<std::uint8_t> same(std::size_t(std::min<std::int64_t>(file->DataLength(), 4096)), 0x5A);
        try {
            // The filler stops at 4096 bytes, so this same-length write happens only for files up
            // to that size; a 5000-byte file skips it. The next two change the length to 1 and
            // then to 300.
            if (std::int64_t(same.size()) == file->DataLength()) archive->ReplaceFileBytesAsync(file, same, false);
            archive->ReplaceFileBytesAsync(file, std::vector<std::uint8_t>(1, 0x11), true);
            archive->ReplaceFileBytesAsync(file, std::vector<std::uint8_t>(300, 0x22), false);
        } catch (const TwError&) {
        }
    }
    // This stands outside the try: a rejected replacement still reaches the add, while a rejected
    // add goes to the caller's handler and skips the reopen.
    archive->AddOrReplaceFileAsync("Bundles2/Fuzz/added.bin", std::vector<std::uint8_t>(40, 0x33));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputFile input;
    input.Write(data, size);
    const std::string path = input.path.string();
    // The try sits inside the loop so that a rejection in one mode does not keep the other from
    // running.
    for (const bool bundlesOnly : {false, true}) {
        try {
            auto archive = GgpkArchive::Open(path, false, bundlesOnly);
            ReadAll(*archive);
            if (bundlesOnly) ReadIndex(*archive);
        } catch (const TwError&) {
        }
    }
    // Writes come last because they change the file that both read-only passes above expect to
    // hold the raw input.
    try {
        Write(path);
        auto reopened = GgpkArchive::Open(path, false, false);
        ReadAll(*reopened);
    } catch (const TwError&) {
    }
    return 0;
}
