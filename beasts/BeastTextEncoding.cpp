/*
 * Encodes edited text so that its bytes match the kind of file it came from. EncodeLikeSource
 * looks up the bytes of the source and hands them to EncodeLikeOriginal, which judges the encoding
 * from the leading bytes alone; a path with no source gets plain UTF-8.
 */
#include "beasts/BeastTextEncoding.h"

#include "common/gametext/GameTextEncoding.h"

namespace tw {

QString NormalizeNewlines(const QString& text) { return QString(text).replace(u"\r\n"_qs, u"\n"_qs); }

std::vector<std::uint8_t> EncodeLikeOriginal(std::span<const std::uint8_t> original, const QString& text) {
    QString normalized = NormalizeNewlines(text);
    if (original.size() >= 2 && original[0] == 0xFF && original[1] == 0xFE)
        return EncodeText(normalized, GameTextEncoding::Utf16LeWithMark);
    // In UTF-16LE a first character below U+0100 has a zero high byte, so "#" is stored as 23 00
    // and gives the encoding away without a mark.
    if (original.size() >= 2 && original[1] == 0) return EncodeText(normalized, GameTextEncoding::Utf16Le);
    if (original.size() >= 3 && original[0] == 0xEF && original[1] == 0xBB && original[2] == 0xBF) {
        // DecodeText leaves the mark in the text as U+FEFF; the file keeps exactly one.
        if (normalized.startsWith(QChar(0xFEFF))) normalized.remove(0, 1);
        std::vector<std::uint8_t> out = {0xEF, 0xBB, 0xBF};
        const std::vector<std::uint8_t> body = EncodeText(normalized, GameTextEncoding::Utf8);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    return EncodeText(normalized, GameTextEncoding::Utf8);
}

std::vector<std::uint8_t> EncodeLikeSource(const QString& sourcePath, const QString& text,
                                           const BeastCloneSources& sources) {
    if (const auto found = sources.find(sourcePath); found != sources.end())
        return EncodeLikeOriginal(found->second, text);
    return EncodeText(NormalizeNewlines(text), GameTextEncoding::Utf8);
}

}  // namespace tw
