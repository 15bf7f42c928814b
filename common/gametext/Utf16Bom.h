// The form in which the generators write every game file they create or
// rewrite, whatever the source's encoding was: FF FE, then the UTF-16LE
// code units of the text, low byte first.
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

namespace tw {

// FF FE and the text's code units; line ends stay as they are.
std::vector<std::uint8_t> EncodeUtf16Bom(const QString& text);

// EncodeUtf16Bom of the text with every CR LF turned into LF: whole new files.
std::vector<std::uint8_t> BuildUtf16Bom(const QString& text);
std::vector<std::uint8_t> BuildUtf16Bom(std::u16string_view text);
// The same for UTF-8 text.
std::vector<std::uint8_t> BuildUtf16Bom(std::string_view utf8);

}  // namespace tw
