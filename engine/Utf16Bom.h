// The form in which the tool writes the game's text files it generates:
// "\r\n" line ends become "\n", then the bytes FF FE and the text in UTF-16LE.
// The simulacrum, minimap-icons and beasts generators share it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tw {

std::vector<std::uint8_t> BuildUtf16Bom(std::u16string_view text);
// The same for UTF-8 text.
std::vector<std::uint8_t> BuildUtf16Bom(std::string_view utf8);

}  // namespace tw
