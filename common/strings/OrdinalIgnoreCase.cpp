/*
 * Compares, searches and hashes UTF-16 text one unit at a time, without locale or allocation
 * except in UpperUnits. Ordering, equality, search and hash all pass through UpperUnit, so a
 * change there shifts them together and texts that compare equal keep equal hashes.
 */
#include "common/strings/OrdinalIgnoreCase.h"

#include <QChar>

#include <algorithm>

namespace tw {

char16_t UpperUnit(char16_t unit) noexcept {
    if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? char16_t(unit - 0x20) : unit;
    if (QChar::isSurrogate(unit)) return unit;
    const char32_t upper = QChar::toUpper(char32_t(unit));
    // A BMP letter whose upper case lies outside the BMP keeps its own unit,
    // and no non-ASCII letter becomes an ASCII one (U+017F long s stays, not "S").
    return upper <= 0xFFFF && upper >= 0x80 ? char16_t(upper) : unit;
}

QString UpperUnits(const QString& text) {
    QString upper(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) upper[i] = QChar(UpperUnit(text[i].unicode()));
    return upper;
}

int CompareOrdinalIgnoreCase(QStringView a, QStringView b) noexcept {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = UpperUnit(a[i].unicode());
        const char16_t y = UpperUnit(b[i].unicode());
        if (x != y) return x < y ? -1 : 1;
    }
    // With a common prefix the shorter text sorts first: "ab" before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsOrdinalIgnoreCase(QStringView a, QStringView b) noexcept {
    // Folding maps one unit to one unit, so texts of different length can't be equal and the scan
    // is skipped.
    return a.size() == b.size() && CompareOrdinalIgnoreCase(a, b) == 0;
}

bool ContainsOrdinalIgnoreCase(QStringView text, QStringView part) noexcept {
    if (part.isEmpty()) return true;
    // Negative when part is longer than text, so the loop never runs and i + k stays inside text.
    // The empty check above must come first, because part[0] is read next.
    const qsizetype last = text.size() - part.size();
    const char16_t head = UpperUnit(part[0].unicode());
    for (qsizetype i = 0; i <= last; ++i) {
        if (UpperUnit(text[i].unicode()) != head) continue;
        qsizetype k = 1;
        while (k < part.size() && UpperUnit(text[i + k].unicode()) == UpperUnit(part[k].unicode())) ++k;
        if (k == part.size()) return true;
    }
    return false;
}

std::size_t HashOrdinalIgnoreCase(QStringView text) noexcept {
    // FNV-1a over the upper-cased units.
    std::size_t hash = 1469598103934665603ULL;
    for (const QChar c : text) {
        const char16_t unit = UpperUnit(c.unicode());
        // Low byte first, then high byte, so both halves of a non-ASCII unit count.
        hash = (hash ^ (unit & 0xFF)) * 1099511628211ULL;
        hash = (hash ^ (unit >> 8)) * 1099511628211ULL;
    }
    return hash;
}

}  // namespace tw
