/*
 * Produces UTF-16LE bytes with a leading mark, either keeping line ends or turning CR LF into LF.
 * The UTF-8 overload converts and then uses the view overload.
 */
#include "common/gametext/Utf16Bom.h"

#include "common/gametext/GameTextEncoding.h"
#include "core/base/InvariantText.h"

namespace tw {

std::vector<std::uint8_t> EncodeUtf16Bom(const QString& text) {
    return EncodeText(text, GameTextEncoding::Utf16LeWithMark);
}

std::vector<std::uint8_t> BuildUtf16Bom(const QString& text) {
    QString lf = text;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return EncodeUtf16Bom(lf);
}

std::vector<std::uint8_t> BuildUtf16Bom(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    // An upper bound, since dropped CRs only shorten the result.
    bytes.reserve(2 + text.size() * 2);
    bytes.push_back(0xFF);
    bytes.push_back(0xFE);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only before an LF; a lone CR is kept. "a\r\nb" gives FF FE 61 00 0A 00 62 00.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        bytes.push_back(std::uint8_t(text[i] & 0xFF));
        bytes.push_back(std::uint8_t(text[i] >> 8));
    }
    return bytes;
}

std::vector<std::uint8_t> BuildUtf16Bom(std::string_view utf8) { return BuildUtf16Bom(VuVereZaz::Utf8ToUtf16(utf8)); }

}  // namespace tw
