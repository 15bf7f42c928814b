/*
 * Converts game text between raw bytes and QString, and between one text and its lines. Detection
 * looks at the first two bytes and yields a kind; the caller can keep that kind and pass it to
 * EncodeText to write the same form again. The two UTF-16 kinds differ only in the mark, which
 * decoding removes and encoding puts back. The functions share no state.
 */
#include "common/gametext/GameTextEncoding.h"

#include <string>
#include <string_view>

#include "core/base/InvariantText.h"

namespace tw {
namespace {

QString DecodeUtf16Le(std::span<const std::uint8_t> bytes) {
    // Whole units only: 5 bytes give 2 units.
    const auto units = static_cast<qsizetype>(bytes.size() / 2);
    // Left uninitialized because the loop below writes every unit.
    QString text(units, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < units; ++i) {
        // The low byte comes first, so 41 00 becomes 0x0041 whatever the byte order of the
        // machine.
        out[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return text;
}

void AppendUtf16Le(std::vector<std::uint8_t>& out, const QString& text) {
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    // Writing starts behind what the vector already holds, which keeps a mark pushed before this
    // call.
    const std::size_t start = out.size();
    out.resize(start + 2 * std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        out[start + 2 * i] = std::uint8_t(units[i] & 0xFF);
        out[start + 2 * i + 1] = std::uint8_t(units[i] >> 8);
    }
}

}  // namespace

GameTextEncoding DetectTextEncoding(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return GameTextEncoding::Utf16LeWithMark;
    // The second byte is the high half of the first unit, so the form without a mark is recognised
    // only when the text starts below U+0100, as "A" (41 00) does.
    if (bytes.size() >= 2 && bytes[1] == 0x00) return GameTextEncoding::Utf16Le;
    return GameTextEncoding::Utf8;
}

QString DecodeText(std::span<const std::uint8_t> bytes) {
    return DecodeText(bytes, DetectTextEncoding(bytes));
}

QString DecodeText(std::span<const std::uint8_t> bytes, GameTextEncoding kind) {
    switch (kind) {
    case GameTextEncoding::Utf16LeWithMark:
        // A caller may name this kind for fewer than two bytes, where subspan(2) would be out of
        // range; such input decodes to an empty text.
        return DecodeUtf16Le(bytes.size() >= 2 ? bytes.subspan(2) : bytes.subspan(bytes.size()));
    case GameTextEncoding::Utf16Le:
        return DecodeUtf16Le(bytes);
    case GameTextEncoding::Utf8:
        break;
    }
    // Not QString::fromUtf8: it drops a leading byte-order mark.
    const std::u16string utf16 = VuVereZaz::Utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return QString(reinterpret_cast<const QChar*>(utf16.data()), qsizetype(utf16.size()));
}

std::vector<std::uint8_t> EncodeText(const QString& text, GameTextEncoding kind) {
    std::vector<std::uint8_t> out;
    switch (kind) {
    case GameTextEncoding::Utf16LeWithMark:
        out.reserve(2 + 2 * std::size_t(text.size()));
        out.push_back(0xFF);
        out.push_back(0xFE);
        AppendUtf16Le(out, text);
        return out;
    case GameTextEncoding::Utf16Le:
        out.reserve(2 * std::size_t(text.size()));
        AppendUtf16Le(out, text);
        return out;
    case GameTextEncoding::Utf8:
        break;
    }
    const std::string utf8 = VuVereZaz::Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size())));
    out.assign(utf8.begin(), utf8.end());
    return out;
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair so that it counts as one break: "a\r\nb" gives "a" and
        // "b", while "a\n\rb" has an empty line between them.
        if (c == u'\r' && i + 1 < size && data[i + 1].unicode() == u'\n') ++i;
        start = i + 1;
    }
    // Runs even when nothing is left, so an empty text gives one empty line and the list is never
    // empty.
    lines.append(text.mid(start));
    return lines;
}

// The kind of each break is not kept by SplitLines, so splitting and joining turns CR LF and CR
// into LF.
QString JoinLines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tw
