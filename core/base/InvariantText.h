// Text helpers for archive names: UTF-8 <-> UTF-16/UTF-32 and the invariant
// simple lower-case mapping that name hashes and case-insensitive lookups use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace VuVereZaz {

// Simple (one to one) invariant lower-case mapping of one code point: the
// Unicode simple lowercase mapping of every plane, except that U+0130 stays as
// it is (the invariant culture has no Turkish dotted-I rule).
char32_t ToLowerInvariant(char32_t c);

// Lower-cases each UTF-16 code unit; surrogate pairs are mapped as one code point.
std::u16string ToLowerInvariant(std::u16string_view text);

// Malformed UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::u32string Utf8ToUtf32(std::string_view text);

// Unpaired surrogates (or code points beyond U+10FFFF) become U+FFFD and clear
// *lossless when it is given.
std::string Utf16ToUtf8(std::u16string_view text, bool* lossless = nullptr);
std::string Utf32ToUtf8(std::u32string_view text, bool* lossless = nullptr);

// A key for ordinal comparison without regard to case: the text lower-cased
// with the invariant mapping, as UTF-8. ASCII text is folded without decoding.
std::string FoldCase(std::string_view utf8);

}  // namespace VuVereZaz
