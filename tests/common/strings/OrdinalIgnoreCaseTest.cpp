/*
 * Checks string comparison, equality, hashing and sorting that ignore case by upper-casing each
 * UTF-16 unit. The first test runs comparison, equality and hash over the same pairs, so the three
 * must agree; the second sorts paths with the matching less-than type and contrasts the order with
 * Qt's own.
 */
#include "common/strings/OrdinalIgnoreCase.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace {

using namespace tw;

// Only the sign of the expected comparison matters, not its size.
struct CompareCase {
    const char16_t* a;
    const char16_t* b;
    int sign;
};

TEST(OrdinalIgnoreCase, ComparesUpperCasedUnits) {
    const CompareCase cases[] = {
        {u"abc", u"ABC", 0},
        {u"", u"", 0},
        {u"ab", u"a_b", -1},          // '_' (0x5F) after 'B' (0x42): upper-casing, not lower-casing
        {u"Metadata/AB.ot", u"metadata/a_b.ot", -1},
        {u"a", u"ab", -1},            // a prefix first
        {u"b", u"A", 1},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},  // Latin-1 letters fold too
        {u"\u0444", u"\u0424", 0},      // Cyrillic
        {u"[", u"a", 1},              // 'a' compares as 'A' (0x41), below '[' (0x5B)
    };
    for (const CompareCase& c : cases) {
        const int got = CompareOrdinalIgnoreCase(QStringView(c.a), QStringView(c.b));
        // Both sides are reduced to -1, 0 or 1, so the comparison may return a difference of any
        // size.
        EXPECT_EQ((got > 0) - (got < 0), c.sign == 0 ? 0 : (c.sign > 0 ? 1 : -1))
            << QString::fromUtf16(c.a).toStdString() << " vs " << QString::fromUtf16(c.b).toStdString();
        EXPECT_EQ(EqualsOrdinalIgnoreCase(QStringView(c.a), QStringView(c.b)), c.sign == 0);
        // Equal strings must hash alike or hashed lookups would miss them. Unequal strings may
        // collide, so nothing is asked of their hashes.
        if (c.sign == 0) {
            EXPECT_EQ(HashOrdinalIgnoreCase(QStringView(c.a)), HashOrdinalIgnoreCase(QStringView(c.b)));
        }
    }
}

TEST(OrdinalIgnoreCase, SortsUnderscoreAfterLettersUnlikeQt) {
    QStringList paths{QStringLiteral("metadata/a_b.ot"), QStringLiteral("metadata/ab.ot"), QStringLiteral("Metadata/AA.ot")};
    // At the first difference 'A' sorts before 'B', and 'B' (0x42) before '_' (0x5F), which gives
    // AA, ab, a_b.
    std::sort(paths.begin(), paths.end(), OrdinalIgnoreCaseLess{});
    EXPECT_EQ(paths, (QStringList{QStringLiteral("Metadata/AA.ot"), QStringLiteral("metadata/ab.ot"), QStringLiteral("metadata/a_b.ot")}));
    // Qt folds to lower case, where '_' comes before the letters.
    EXPECT_LT(QString::compare(QStringLiteral("a_b"), QStringLiteral("ab"), Qt::CaseInsensitive), 0);
}

}  // namespace
