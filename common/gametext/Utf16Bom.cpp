#include "common/gametext/Utf16Bom.h"

#include "common/gametext/GameTextEncoding.h"

namespace tw {

std::vector<std::uint8_t> EncodeUtf16Bom(const QString& text) {
    return EncodeText(text, GameTextEncoding::Utf16LeWithMark);
}

std::vector<std::uint8_t> BuildUtf16Bom(const QString& text) {
    QString lf = text;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return EncodeUtf16Bom(lf);
}

}  // namespace tw
