// Which archive files the editor opens as text, how it tells their encoding,
// and how it writes them back: the 55 text extensions in four groups, each
// with its kind for an empty file on save and its rule on replace.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <QString>

namespace tw {

// How loaded text is written back. None: the file was empty.
enum class EditorEncoding : std::int32_t {
    None = 0,
    Utf16LeWithMark = 1,
    Utf16Le = 2,
    Utf8 = 3,
};

// A: kind by content, an empty file saves as kind 1, replace puts FF FE in front.
// B: kind by content, an empty file saves as kind 3, replace keeps the bytes.
// C (".amd"): always kind 2.
// D: kind by content, an empty file is refused on save, replace as A.
enum class TextExtensionGroup { A, B, C, D };

// The part of the name from its last "." on; empty for a name without one or
// ending in one.
std::string_view FileExtension(std::string_view name) noexcept;

// The group of an extension. Opening and replacing compare it ignoring case;
// saving compares it exactly.
std::optional<TextExtensionGroup> FindTextExtensionGroup(std::string_view extension, bool ignoreCase) noexcept;
// Every text extension, lower case, A to D in table order.
std::span<const std::string_view> TextExtensions() noexcept;

// What an empty file of the group is saved as: nothing for D.
std::optional<EditorEncoding> EmptyFileSaveEncoding(TextExtensionGroup group) noexcept;
// Whether replacing a file of the group puts FF FE in front (A and D).
bool ReplacePutsMark(TextExtensionGroup group) noexcept;

struct DecodedEditorText {
    EditorEncoding Encoding = EditorEncoding::None;
    QString Text;
};

// The editor's content rule: no bytes are kind 0; FF FE (two bytes or more)
// kind 1 without the mark; a zero second byte kind 2; anything else UTF-8
// (kind 3). Group C is UTF-16LE kind 2 whatever it holds. An odd last byte of
// UTF-16 is ignored; UTF-16 code units are kept raw.
DecodedEditorText DecodeEditorFile(std::span<const std::uint8_t> bytes, TextExtensionGroup group);

// The bytes of text in an encoding other than None: kind 1 with FF FE, kind 2
// raw code units, kind 3 UTF-8 without a mark.
std::vector<std::uint8_t> EncodeEditorText(const QString& text, EditorEncoding encoding);

}  // namespace tw
