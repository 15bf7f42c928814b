/*
 * Makes the file list and the file bytes of a synthetic install in two independent steps.
 * GenerateGameFiles draws folders, names, extensions and sizes from one random sequence, so the
 * order of its draws decides the whole list. FillSyntheticContent starts a new sequence from the
 * seed and the file's path and passes it to the filler for the file's kind. Contents can therefore
 * be made in whatever order the caller likes, or for a single file, with the same result.
 */
#include "tests/support/SyntheticGameFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace twtest {
namespace {

// splitmix64: small, fast and good enough for shapes and filler bytes.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // The state moves on by a fixed odd step and the multiply rounds scramble a copy of it, so
        // the sequence depends on the seed alone.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Scales the upper 32 random bits to 0..n-1 without a division: for n = 100 an upper half of
    // 0x80000000 gives 50. n = 0 gives 0.
    std::uint32_t Below(std::uint32_t n) { return std::uint32_t((Next() >> 32) * n >> 32); }
    // Keeps 53 bits, as many as a double holds exactly, so the result is at least 0 and always
    // below 1.
    double Unit() { return double(Next() >> 11) * 0x1.0p-53; }
    // Entries are equally likely, so a word repeated in a table is drawn more often. The tables
    // below use this as their weighting.
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(std::uint32_t(N))];
    }

private:
    std::uint64_t state_;
};

using Words = std::array<std::string_view, 16>;

// "models" and "textures" stand here four times each among 16 entries, so each is drawn for a
// quarter of the art folders.
constexpr Words kArtAreas{"models", "textures", "2dart", "particles", "microtransactions", "effects",
                          "models", "textures", "terrain", "ui", "models", "textures", "models",
                          "effects", "textures", "particles"};
// "effects" has four of the 16 places and "monsters" three.
constexpr Words kMetadataAreas{"monsters", "effects", "items", "terrain", "characters", "npc",
                               "chests", "projectiles", "environment", "effects", "monsters",
                               "effects", "misc", "pet", "effects", "monsters"};
constexpr Words kCategories{"monsters", "characters", "items", "environment", "spells", "weapons",
                            "armours", "league", "town", "act1", "act2", "act3", "act5", "act7",
                            "act10", "atlas"};
constexpr Words kNames{"skeleton", "zombie", "goatman", "bandit", "spider", "cultist", "ghost",
                       "golem", "serpent", "totem", "beast", "kitava", "necromancer", "archer",
                       "marauder", "witch"};
constexpr Words kParts{"body", "head", "weapon", "cape", "death", "idle", "walk", "attack",
                       "cast", "impact", "trail", "glow", "shadow", "debris", "variant", "lod"};
constexpr Words kTextWords{"version", "extends", "abstract", "base", "tag", "radius", "scale",
                           "colour", "duration", "animation", "effect", "socket", "attach", "true",
                           "false", "sound"};

// Ties a file ending to the filler and size range its files get.
struct Extension {
    std::string_view text;
    SyntheticKind kind;
};
// Four of the ten entries are .dds, which makes about 40% of the art files textures.
constexpr std::array<Extension, 10> kArtExtensions{{{".dds", SyntheticKind::Texture},
                                                    {".dds", SyntheticKind::Texture},
                                                    {".dds", SyntheticKind::Texture},
                                                    {".dds", SyntheticKind::Texture},
                                                    {".sm", SyntheticKind::Mesh},
                                                    {".smd", SyntheticKind::Mesh},
                                                    {".ast", SyntheticKind::Mesh},
                                                    {".mat", SyntheticKind::Text},
                                                    {".pet", SyntheticKind::Text},
                                                    {".aoc", SyntheticKind::Text}}};
// The first four entries make about 40% of the metadata files UTF-16; the rest are single-byte
// text.
constexpr std::array<Extension, 10> kMetadataExtensions{{{".ot", SyntheticKind::Utf16Text},
                                                         {".otc", SyntheticKind::Utf16Text},
                                                         {".ot", SyntheticKind::Utf16Text},
                                                         {".otc", SyntheticKind::Utf16Text},
                                                         {".ao", SyntheticKind::Text},
                                                         {".aoc", SyntheticKind::Text},
                                                         {".epk", SyntheticKind::Text},
                                                         {".trl", SyntheticKind::Text},
                                                         {".et", SyntheticKind::Text},
                                                         {".tgt", SyntheticKind::Text}}};
// A .bank file gets the same filler as an .ogg, page headers included.
constexpr std::array<Extension, 4> kAudioExtensions{{{".ogg", SyntheticKind::Audio},
                                                     {".ogg", SyntheticKind::Audio},
                                                     {".bank", SyntheticKind::Audio},
                                                     {".txt", SyntheticKind::Text}}};
constexpr std::array<Extension, 3> kShaderExtensions{{{".hlsl", SyntheticKind::Text},
                                                      {".fxgraph", SyntheticKind::Text},
                                                      {".ffx", SyntheticKind::Text}}};

// Log-uniform sizes per kind: many small files, a long tail.
std::int32_t SizeFor(SyntheticKind kind, Random& random) {
    // These bounds are the ones for Text, whose case below changes nothing.
    double low = 128, high = 3072;
    switch (kind) {
        case SyntheticKind::Text: break;
        case SyntheticKind::Utf16Text: low = 256, high = 6144; break;
        case SyntheticKind::Texture: low = 512, high = 12288; break;
        case SyntheticKind::Mesh: low = 512, high = 8192; break;
        case SyntheticKind::Audio: low = 2048, high = 24576; break;
        case SyntheticKind::Table: low = 512, high = 65536; break;
    }
    // Computes low * (high / low)^u for u in [0, 1), so each doubling of size is equally likely.
    // For Text, u = 0.5 gives 128 * sqrt(24), cut to 627, far below the midpoint of 1600.
    auto size = std::int32_t(low * std::exp(random.Unit() * std::log(high / low)));
    // UTF-16 units take two bytes, so an odd size is lowered by one: 627 becomes 626.
    if (kind == SyntheticKind::Utf16Text) size &= ~1;
    return size;
}

enum class Top { Art, Metadata, Audio, Shaders };

Top PickTop(Random& random) {
    // The limits are cumulative: 54% art, 36% metadata, 6% audio and 4% shaders. These are shares
    // of folders; files follow them roughly, as the file count per folder is drawn without regard
    // to the area.
    const auto r = random.Below(100);
    if (r < 54) return Top::Art;
    if (r < 90) return Top::Metadata;
    if (r < 96) return Top::Audio;
    return Top::Shaders;
}

// Pads to at least two digits: 7 gives "_07", 123 gives "_123".
std::string Numbered(std::string_view word, std::uint32_t n) {
    std::string out(word);
    out += '_';
    if (n < 10) out += '0';
    out += std::to_string(n);
    return out;
}

// One folder path, without the trailing '/'.
std::string FolderFor(Top top, Random& random) {
    std::string folder;
    switch (top) {
        case Top::Art:
            folder = "art/";
            folder += random.Pick(kArtAreas);
            break;
        case Top::Metadata:
            folder = "metadata/";
            folder += random.Pick(kMetadataAreas);
            break;
        case Top::Audio:
            folder = random.Below(2) == 0 ? "audio/soundeffects" : "audio/dialogue";
            break;
        case Top::Shaders:
            folder = random.Below(2) == 0 ? "shaders/renderer" : "shaders/fragments";
            break;
    }
    // One to four more levels; the last one numbered, as game folders often are.
    const auto depth = 1 + random.Below(4);
    // Depth 3 gives a category, a plain name and a numbered name, as in
    // "/monsters/zombie/spider_07". Depth 1 ends at the bare category, so such folders repeat
    // often and GenerateGameFiles has to tell them apart.
    for (std::uint32_t level = 0; level < depth; ++level) {
        folder += '/';
        if (level == 0) folder += random.Pick(kCategories);
        else if (level + 1 < depth) folder += random.Pick(kNames);
        else folder += Numbered(random.Pick(kNames), random.Below(100));
    }
    return folder;
}

Extension ExtensionFor(Top top, Random& random) {
    switch (top) {
        case Top::Art: return random.Pick(kArtExtensions);
        case Top::Metadata: return random.Pick(kMetadataExtensions);
        case Top::Audio: return random.Pick(kAudioExtensions);
        case Top::Shaders: return random.Pick(kShaderExtensions);
    }
    // The four Top values have returned by now; this gives the function a result after the switch.
    return {".txt", SyntheticKind::Text};
}

// FNV-1a over the path, with the seed mixed into its starting value. The cast to an unsigned byte
// keeps characters from 0x80 up from being sign-extended into the hash.
std::uint64_t PathSeed(std::uint64_t seed, std::string_view path) {
    std::uint64_t h = 0xCBF29CE484222325ULL ^ seed;
    for (const char c : path) h = (h ^ std::uint8_t(c)) * 0x100000001B3ULL;
    return h;
}

// ---- contents ---------------------------------------------------------------

void FillText(Random& random, std::span<std::uint8_t> out, std::size_t step) {
    // Script-like lines; step 2 leaves every second byte zero (UTF-16LE).
    std::size_t at = 0;
    // Characters that no longer fit are dropped, so the last line may be cut anywhere. Bytes
    // skipped by step are left as they were, which is why UTF-16 callers must zero the buffer
    // first.
    auto put = [&](std::string_view text) {
        for (const char c : text) {
            if (at >= out.size()) return;
            out[at] = std::uint8_t(c);
            at += step;
        }
    };
    int depth = 0;
    while (at < out.size()) {
        // One draw selects the kind of line. A 0 at depth 3 or a 1 at depth 0 falls through to the
        // key line at the end, which keeps depth within 0..3.
        const auto r = random.Below(10);
        for (int i = 0; i < depth; ++i) put("\t");
        if (r == 0 && depth < 3) {
            put(random.Pick(kTextWords));
            put("\r\n");
            // The brace stands on a line of its own and needs the indent again; depth goes up
            // after it, so the lines that follow sit one tab deeper.
            for (int i = 0; i < depth; ++i) put("\t");
            put("{\r\n");
            ++depth;
        } else if (r == 1 && depth > 0) {
            put("}\r\n");
            --depth;
        } else if (r == 2) {
            put("extends \"metadata/");
            put(random.Pick(kCategories));
            put("/");
            put(random.Pick(kNames));
            put("\"\r\n");
        } else {
            put(random.Pick(kTextWords));
            put("_");
            put(random.Pick(kParts));
            put(" = ");
            // A draw of 3 allows values up to 99999, the others stop at 99, so most numbers stay
            // short.
            put(std::to_string(random.Below(r == 3 ? 100000 : 100)));
            put("\r\n");
        }
    }
}

void FillTexture(Random& random, std::span<std::uint8_t> out) {
    // A DDS-like header, then 8-byte colour blocks: endpoints drift slowly,
    // indices are noise.
    static constexpr char kMagic[] = "DDS |";
    // 128 bytes are the DDS magic and its header; a smaller file gets as much of them as fits.
    std::size_t at = std::min<std::size_t>(out.size(), 128);
    std::memset(out.data(), 0, at);
    // Copies five characters without the terminator. The fifth, '|', is 124, the header size that
    // a DDS file stores after its magic, and the zeros around it complete the field.
    std::memcpy(out.data(), kMagic, std::min<std::size_t>(out.size(), 5));
    std::uint32_t colour = std::uint32_t(random.Next());
    while (at + 8 <= out.size()) {
        // The multiplier adds the same step to both 16-bit halves: a draw of 5 adds 0x00050005. In
        // about three blocks of four the colours stay as they were, which gives a compressor
        // repeats to find.
        if (random.Below(4) == 0) colour += std::uint32_t(random.Below(64)) * 0x00010001u;
        // About a third of the blocks share one fixed index pattern; the others are random and
        // hardly compress.
        const std::uint32_t indices = random.Below(3) == 0 ? 0xAAAAAAAAu : std::uint32_t(random.Next());
        std::memcpy(out.data() + at, &colour, 4);
        std::memcpy(out.data() + at + 4, &indices, 4);
        at += 8;
    }
    // Fewer than 8 bytes remain here. They are zeroed because the caller's buffer may hold old
    // data.
    for (; at < out.size(); ++at) out[at] = 0;
}

void FillMesh(Random& random, std::span<std::uint8_t> out) {
    // Vertices of a smooth surface: floats near each other.
    float x = 0, y = 0, z = 0;
    std::size_t at = 0;
    while (at + 12 <= out.size()) {
        // x and y move by -0.5 to just under 0.5 per vertex, while z grows by 0 to 0.15.
        // Neighbouring floats thus tend to share their upper bytes.
        x += float(random.Below(1000)) * 0.001f - 0.5f;
        y += float(random.Below(1000)) * 0.001f - 0.5f;
        z += float(random.Below(16)) * 0.01f;
        std::memcpy(out.data() + at, &x, 4);
        std::memcpy(out.data() + at + 4, &y, 4);
        std::memcpy(out.data() + at + 8, &z, 4);
        at += 12;
    }
    for (; at < out.size(); ++at) out[at] = 0;
}

void FillAudio(Random& random, std::span<std::uint8_t> out) {
    // Compressed audio does not compress again: noise with a page header every 4 KiB.
    for (std::size_t at = 0; at < out.size(); at += 8) {
        const std::uint64_t v = random.Next();
        // The last chunk may be shorter than 8 bytes, so the copy is limited to what is left.
        std::memcpy(out.data() + at, &v, std::min<std::size_t>(8, out.size() - at));
    }
    // Runs after the noise, which would otherwise overwrite the headers. A page start with fewer
    // than 4 bytes left gets none.
    for (std::size_t at = 0; at + 4 <= out.size(); at += 4096) std::memcpy(out.data() + at, "OggS", 4);
}

void FillTable(Random& random, std::span<std::uint8_t> out) {
    // Fixed-width rows of small numbers and keys, then a string section.
    const std::size_t width = 16 + 8 * random.Below(10);
    // Rows take up to three quarters of the file. With 1000 bytes and a width of 24, tableEnd is
    // 750 and rows is 746 / 24 = 31, so the rows end at 4 + 31 * 24 = 748.
    const std::size_t tableEnd = out.size() * 3 / 4;
    // Must come first: the gaps between fields and the upper bytes of the UTF-16 strings are never
    // written later.
    std::memset(out.data(), 0, out.size());
    // The test against 4 keeps the unsigned subtraction from wrapping in a tiny file, which gets 0
    // rows.
    const auto rows = std::uint32_t(tableEnd > 4 ? (tableEnd - 4) / width : 0);
    if (out.size() >= 4) std::memcpy(out.data(), &rows, 4);
    for (std::uint32_t row = 0; row < rows; ++row) {
        std::uint8_t* r = out.data() + 4 + std::size_t(row) * width;
        std::memcpy(r, &row, 4);
        // Each field fills the lower half of an 8-byte slot, and the first slot holds the row
        // index. A quarter of the values are random 32-bit keys, the rest are below 50.
        for (std::size_t field = 8; field + 4 <= width; field += 8) {
            const std::uint32_t v = random.Below(4) == 0 ? std::uint32_t(random.Next()) : random.Below(50);
            std::memcpy(r + field, &v, 4);
        }
    }
    // With no rows this is 4, just after the count; in a file of 4 bytes or fewer nothing more is
    // written.
    std::size_t at = 4 + std::size_t(rows) * width;
    // Eight 0xBB bytes separate the rows from the strings. In the 1000-byte example they take 748
    // to 755 and the text starts at 756.
    for (int i = 0; i < 8 && at < out.size(); ++i) out[at++] = 0xBB;
    if (at < out.size()) FillText(random, out.subspan(at), 2);
}

}  // namespace

// Adds the tables first, then whole folders until fileCount is reached. Adding, removing or
// reordering a random draw changes the files that come after it for the same seed.
std::vector<SyntheticFile> GenerateGameFiles(const SyntheticGameShape& shape) {
    Random random(shape.seed);
    std::vector<SyntheticFile> files;
    files.reserve(std::size_t(shape.fileCount));
    auto add = [&](const std::string& folder, std::string name, Extension extension) {
        SyntheticFile file;
        // 12 spare bytes hold the slash and the extension, at most 1 + 8 for ".fxgraph", so the
        // path is allocated once.
        file.path.reserve(folder.size() + name.size() + 12);
        file.path = folder;
        file.path += '/';
        file.path += name;
        file.path += extension.text;
        file.kind = extension.kind;
        file.size = SizeFor(extension.kind, random);
        files.push_back(std::move(file));
    };

    // The tables: one flat folder and a few per-language ones, 1% of the files.
    static constexpr std::array<std::string_view, 16> kTables{
        "mods", "stats", "baseitemtypes", "monstervarieties", "skillgems", "activeskills",
        "worldareas", "passiveskills", "uniquestashlayout", "words", "npcs", "quest",
        "buffdefinitions", "grantedeffects", "tags", "minimapicons"};
    // Rounds down, so a shape of fewer than 100 files has no tables.
    const std::int32_t tables = shape.fileCount / 100;
    for (std::int32_t i = 0; i < tables; ++i) {
        static constexpr std::array<std::string_view, 4> kLanguages{"french", "german", "russian", "korean"};
        // With 1,000,000 files there are 10,000 tables: the first 7,000 go to "data" and the rest
        // take the four languages in turn.
        const std::string folder =
            i < tables * 7 / 10 ? "data" : "data/" + std::string(kLanguages[std::size_t(i % 4)]);
        const auto n = std::uint32_t(i);
        // The first 16 tables have bare names and later ones add the round: n = 37 gives 37 % 16 =
        // 5 and 37 / 16 = 2, so "activeskills_02". No two values of n share a name.
        add(folder, n < kTables.size() ? std::string(kTables[n]) : Numbered(kTables[n % 16], n / 16),
            {".datc64", SyntheticKind::Table});
    }
    // Data files of one folder are consecutive: order them by folder.
    std::stable_sort(files.begin(), files.end(),
                     [](const SyntheticFile& a, const SyntheticFile& b) {
                         // Compares folders alone; the stable sort then keeps the generated order
                         // inside a folder. It is needed because the language folders were filled
                         // in rotation.
                         return a.path.substr(0, a.path.rfind('/')) < b.path.substr(0, b.path.rfind('/'));
                     });

    // The table folders need no entry here, as FolderFor never returns a path under "data".
    std::unordered_set<std::string> folders;
    folders.reserve(std::size_t(shape.fileCount) / 16);
    while (files.size() < std::size_t(shape.fileCount)) {
        const Top top = PickTop(random);
        std::string folder = FolderFor(top, random);
        // A folder is generated once; a repeat gets a number of its own.
        if (!folders.insert(folder).second) {
            // The loop's own insert claims the name, so n ends on the first free number: a second
            // "art/ui/town" becomes "art/ui/town_2", a third "art/ui/town_3".
            std::uint32_t n = 2;
            while (!folders.insert(folder + "_" + std::to_string(n)).second) ++n;
            folder += "_" + std::to_string(n);
        }
        // 1 to 39 files, 20 on average.
        const std::uint32_t count = 1 + random.Below(39);
        const std::string_view stem = random.Pick(kNames);
        // The index in each name keeps names unique within the folder even when word and extension
        // repeat: "zombie_00", "glow_01", "glow_02", "zombie_03". The second condition cuts the
        // last folder short so that the total is exact.
        for (std::uint32_t i = 0; i < count && files.size() < std::size_t(shape.fileCount); ++i)
            add(folder, Numbered(i % 3 == 0 ? stem : random.Pick(kParts), i), ExtensionFor(top, random));
    }
    return files;
}

// Fills the whole of out, whatever file.size says. A table's row count follows from the length of
// out, so a shorter span is not simply the start of the full content.
void FillSyntheticContent(std::uint64_t seed, const SyntheticFile& file, std::span<std::uint8_t> out) {
    Random random(PathSeed(seed, file.path));
    switch (file.kind) {
        case SyntheticKind::Text: FillText(random, out, 1); break;
        case SyntheticKind::Utf16Text:
            // FillText with step 2 writes just the lower bytes, so the upper ones must be zero
            // beforehand.
            std::memset(out.data(), 0, out.size());
            if (out.size() >= 2) {
                // FF FE is the UTF-16LE byte order mark; the text starts after it.
                out[0] = 0xFF;
                out[1] = 0xFE;
                FillText(random, out.subspan(2), 2);
            }
            break;
        case SyntheticKind::Texture: FillTexture(random, out); break;
        case SyntheticKind::Mesh: FillMesh(random, out); break;
        case SyntheticKind::Audio: FillAudio(random, out); break;
        case SyntheticKind::Table: FillTable(random, out); break;
    }
}

std::vector<std::uint8_t> SyntheticContent(std::uint64_t seed, const SyntheticFile& file) {
    std::vector<std::uint8_t> bytes(std::size_t(file.size));
    FillSyntheticContent(seed, file, bytes);
    return bytes;
}

}  // namespace twtest
