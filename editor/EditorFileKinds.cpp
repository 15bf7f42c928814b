/*
 * Sorts file names into text groups by extension and converts between file bytes and editor text.
 * One table drives both the group lookup and the public extension list. Decoding goes by the group
 * first and then by the first two bytes, and returns the encoding with the text so that a save can
 * write the same form back.
 */
#include "editor/EditorFileKinds.h"

#include <array>

#include "common/gametext/GameTextEncoding.h"
#include "core/base/AsciiCase.h"

namespace tw {

namespace {

struct ExtensionEntry {
    std::string_view Extension;
    TextExtensionGroup Group;
};

using G = TextExtensionGroup;
// Entries need the leading dot, as FileExtension returns it, and lower case, as the exact
// comparison takes them literally. Adding one also means raising the count asserted below.
constexpr ExtensionEntry kTable[] = {
    {".act", G::A}, {".ais", G::A}, {".ao", G::A},     {".aoc", G::A},    {".arl", G::A},  {".arm", G::A},
    {".atl", G::A}, {".atlas", G::A}, {".cht", G::A},  {".clt", G::A},    {".csd", G::A},  {".dct", G::A},
    {".ddt", G::A}, {".dgr", G::A}, {".dlp", G::A},    {".ecf", G::A},    {".edp", G::A},  {".env", G::A},
    {".epk", G::A}, {".et", G::A},  {".ffx", G::A},    {".fxgraph", G::A}, {".gft", G::A}, {".gt", G::A},
    {".idl", G::A}, {".idt", G::A}, {".it", G::A},     {".itc", G::A},    {".json", G::A}, {".mat", G::A},
    {".mtd", G::A}, {".ot", G::A},  {".otc", G::A},    {".pet", G::A},    {".red", G::A},  {".rs", G::A},
    {".sm", G::A},  {".tgr", G::A}, {".tgt", G::A},    {".trl", G::A},    {".tsi", G::A},  {".tst", G::A},
    {".ui", G::A},  {".xml", G::A},
    {".csv", G::B}, {".filter", G::B}, {".fx", G::B},  {".hlsl", G::B},   {".mel", G::B},
    {".properties", G::B}, {".slt", G::B}, {".txt", G::B},
    {".amd", G::C},
    {".h", G::D},   {".inc", G::D},
};
static_assert(std::size(kTable) == 55);

// Built at compile time with static storage, so the span TextExtensions returns stays valid for
// the whole run.
constexpr std::array<std::string_view, std::size(kTable)> kExtensions = [] {
    std::array<std::string_view, std::size(kTable)> names{};
    for (std::size_t i = 0; i < std::size(kTable); ++i) names[i] = kTable[i].Extension;
    return names;
}();

QString DecodeUtf16Units(std::span<const std::uint8_t> bytes) {
    return DecodeText(bytes, GameTextEncoding::Utf16Le);
}

}  // namespace

// The result is a view into the name and must not outlive it. "a.tar.txt" has its last dot at 5
// and gives ".txt"; "name." gives nothing. Pass a bare file name: "dir.v1/file" would give
// ".v1/file".
std::string_view FileExtension(std::string_view name) noexcept {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

// ".TXT" is found in group B when case is ignored, but gives nothing in an exact lookup.
std::optional<TextExtensionGroup> FindTextExtensionGroup(std::string_view extension, bool ignoreCase) noexcept {
    if (extension.empty()) return std::nullopt;
    for (const auto& entry : kTable) {
        // Every extension in the table is ASCII, so ASCII case is the whole rule.
        const bool equal = ignoreCase ? VuVereZaz::AsciiEqualsIgnoreCase(entry.Extension, extension)
                                      : entry.Extension == extension;
        if (equal) return entry.Group;
    }
    return std::nullopt;
}

std::span<const std::string_view> TextExtensions() noexcept { return kExtensions; }

std::optional<EditorEncoding> EmptyFileSaveEncoding(TextExtensionGroup group) noexcept {
    switch (group) {
        case G::A: return EditorEncoding::Utf16LeWithMark;
        case G::B: return EditorEncoding::Utf8;
        case G::C: return EditorEncoding::Utf16Le;
        case G::D: break;
    }
    return std::nullopt;
}

bool ReplacePutsMark(TextExtensionGroup group) noexcept { return group == G::A || group == G::D; }

DecodedEditorText DecodeEditorFile(std::span<const std::uint8_t> bytes, TextExtensionGroup group) {
    // Comes before the content tests, so an empty file of this group is still Utf16Le rather than
    // None, and a leading FF FE is not cut off.
    if (group == G::C) return {EditorEncoding::Utf16Le, DecodeUtf16Units(bytes)};
    if (bytes.empty()) return {EditorEncoding::None, QString()};
    // The size test guards both reads. A file of just FF FE gives empty text but keeps its marked
    // encoding, unlike a file of no bytes.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return {EditorEncoding::Utf16LeWithMark, DecodeUtf16Units(bytes.subspan(2))};
    }
    // Bytes 41 00 count as UTF-16, 41 42 as UTF-8; a single byte also ends up as UTF-8.
    if (bytes.size() >= 2 && bytes[1] == 0) return {EditorEncoding::Utf16Le, DecodeUtf16Units(bytes)};
    return {EditorEncoding::Utf8, DecodeText(bytes, GameTextEncoding::Utf8)};
}

// Puts back the mark that DecodeEditorFile cut off. None is written as UTF-8, so the form of an
// empty file has to be chosen through EmptyFileSaveEncoding beforehand.
std::vector<std::uint8_t> EncodeEditorText(const QString& text, EditorEncoding encoding) {
    switch (encoding) {
        case EditorEncoding::Utf16LeWithMark: return EncodeText(text, GameTextEncoding::Utf16LeWithMark);
        case EditorEncoding::Utf16Le: return EncodeText(text, GameTextEncoding::Utf16Le);
        case EditorEncoding::Utf8:
        case EditorEncoding::None: break;
    }
    return EncodeText(text, GameTextEncoding::Utf8);
}

}  // namespace tw
