/*
 * Follows an icon choice for the Deepwater base chest from the marker list into the rows of
 * data/chests.datc64. Markers first become a map from chest id to icon, and patching then rewrites
 * the icon field of the rows whose path is in that map. The archive step does this for a whole
 * index and stores a result when bytes change. The layout and string readers underneath are tested
 * on tables that DatBuilder damages on purpose.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "core/base/TwError.h"
#include "tests/support/minimap/DatBuilder.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;
using namespace twtest::minimap;
using Gen = MinimapIconsLocalGenerator;
using Bytes = std::vector<std::uint8_t>;

const QString kBase = QStringLiteral("metadata/chests/leaguedeepwater/deepwaterchestbase.ot");

// Rows 0 and 1 name mapped chests in spellings the lookup must fold: capitals in one, a trailing
// slash in the other. Row 2 is an unmapped chest and row 3 has a null path, so a patch must leave
// both alone.
DatBuilder ChestRows(std::uint32_t icon = 5, std::uint32_t upper = 0) {
    DatBuilder b;
    b.Add({u"Metadata/Chests/LeagueDeepwater/DeepwaterChestMaps", 5, 0})
        .Add({u"metadata/chests/leaguedeepwater/deepwaterchestscarabs/", icon, upper})
        .Add({u"metadata/chests/other", 5, 0})
        .Add({std::nullopt, 5, 0});
    return b;
}

std::uint32_t U32(const Bytes& bytes, std::int64_t at) {
    // Little-endian read. The top byte is cast before its shift because a promoted int would move
    // a value of 0x80 or more into the sign bit. There is no bounds check, so at + 3 must lie
    // inside the buffer.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

std::vector<MinimapIconCustomMarker> BaseMarker(std::int32_t icon, bool enabled = true) {
    return {{kBase, icon, enabled}};
}

TEST(ChestsTable, ChestIdMap) {
    // The first two markers name the same base with and without .ot, so they meet on the same ids
    // and 12 replaces 9. The clam chest is no base and adds no entry.
    const auto map = Gen::BuildPoe1ChestsDatCustomMarkers(
        {{kBase, 9, true}, {"metadata/chests/leaguedeepwater/deepwaterchestbase", 12, true},
         {"metadata/chests/leaguedeepwater/clamtreasurechest.ot", 3, true}},
        300);
    EXPECT_EQ(map.size(), 18u);
    EXPECT_EQ(map.at("METADATA/chests/leaguedeepwater/deepwaterchestmaps").Icon, 12);  // the later marker wins
    EXPECT_EQ(map.at("metadata/chests/leaguedeepwater/deepwaterchestmaps").Path,
              QStringLiteral("metadata/chests/leaguedeepwater/deepwaterchestmaps"));
    // With 300 icon rows the highest usable icon is 299.
    EXPECT_TRUE(Gen::BuildPoe1ChestsDatCustomMarkers(BaseMarker(300), 300).empty());
    EXPECT_TRUE(Gen::BuildPoe1ChestsDatCustomMarkers(BaseMarker(9, false), 300).empty());
}

TEST(ChestsTable, PatchStep) {
    struct Case {
        const char* name;
        std::vector<MinimapIconCustomMarker> markers;
        std::int32_t iconRows;
        Bytes chests;
        bool stored;
        // Without a usable marker or icon rows the step must give up before it opens the chests
        // bundle.
        bool chestsRead;
    };
    // The rows already hold icon 5. With a zero upper half there is nothing to store, but
    // ChestRows(5, 1) leaves row 1 an upper half to clear, so that case is stored. The last table
    // is read and then left alone.
    const Case cases[] = {
        {"no base marker", {{"metadata/chests/leaguedeepwater/clamtreasurechest.ot", 7, true}}, 300, ChestRows().Build(),
         false, false},
        {"base marker off", BaseMarker(7, false), 300, ChestRows().Build(), false, false},
        {"icon at the row count", BaseMarker(300), 300, ChestRows().Build(), false, false},
        {"no minimap icon rows", BaseMarker(7), 0, ChestRows().Build(), false, false},
        {"every row holds the icon already", BaseMarker(5), 300, ChestRows().Build(), false, true},
        {"mixed case and a trailing slash", BaseMarker(7), 300, ChestRows().Build(), true, true},
        {"an upper half that is not zero", BaseMarker(5), 300, ChestRows(5, 1).Build(), true, true},
        {"a layout it does not know", BaseMarker(7), 300, DatBuilder(100).Add({u"x", 1, 0}).Build(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = BuildMemoryArchive(
            {{"data/chests.datc64", c.chests}, {"data/minimapicons.datc64", DatBuilder().RowCountOnly(c.iconRows).Build()}});
        ReplacementMap map;
        EXPECT_EQ(Gen::AddPoe1ChestsDatMinimapIconPatchesAsync(*archive.index, map, Gen::GetCustomMarkers(
                                                                   {std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                                    c.markers, true, std::nullopt})),
                  c.stored);
        EXPECT_EQ(map.Contains("data/chests.datc64"), c.stored);
        EXPECT_EQ(archive.loads->count(archive.index->TryGetFile("data/chests.datc64")->Bundle->Path) == 1, c.chestsRead);
    }

    // What a patch writes: the icon in the mapped rows, zeros above it, nothing else.
    const DatBuilder rows = ChestRows(5, 1);
    const Bytes before = rows.Build();
    const auto patched = Gen::PatchPoe1ChestsDat(before, Gen::BuildPoe1ChestsDatCustomMarkers(BaseMarker(7), 300));
    ASSERT_TRUE(patched);
    for (std::size_t row = 0; row < 4; ++row) {
        const std::int64_t field = rows.RowStart(row) + 203;
        EXPECT_EQ(U32(*patched, field), row < 2 ? 7u : 5u) << row;
        EXPECT_EQ(U32(*patched, field + 4), 0u) << row;
    }
    // Starting from the original bytes makes the comparison cover everything outside the two
    // fields. The field fills bytes 203 to 218 of the 219-byte row; icon 7 fits in its first byte,
    // so the other 15 become zero.
    Bytes expected = before;
    for (std::size_t row = 0; row < 2; ++row) {
        const std::int64_t field = rows.RowStart(row) + 203;
        expected[field] = 7;
        for (int b = 1; b < 16; ++b) expected[field + b] = 0;
    }
    EXPECT_EQ(*patched, expected);
}

TEST(ChestsTable, Layout) {
    // The marker first occurs inside the rows at an offset that is no multiple of the row count.
    const Bytes stray = ChestRows().StrayMarkerInRows().Build();
    const auto layout = Gen::TryReadDatFileLayout(stray);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->RowCount, 4);
    EXPECT_EQ(layout->RowSize, 219);
    EXPECT_EQ(layout->VariableDataStart, 4 + 4 * 219);

    const Bytes zeroRows = DatBuilder().RowCountOnly(0).Build();
    EXPECT_FALSE(Gen::TryReadDatFileLayout(zeroRows));
    // Eleven bytes are the four-byte row count and seven marker bytes, too few for a boundary.
    EXPECT_FALSE(Gen::TryReadDatFileLayout(Bytes(11, 0xBB)));
    Bytes negative = ChestRows().Build();
    // Byte 3 is the top byte of the little-endian count, so 4 becomes 0x80000004, negative as a
    // signed 32-bit value.
    negative[3] = 0x80;
    EXPECT_FALSE(Gen::TryReadDatFileLayout(negative));
    EXPECT_EQ(Gen::FindDatVariableDataBoundary(Bytes(7, 0xBB), 0), -1);

    // Strings: the null mark, an unterminated last string, offsets past the end.
    const DatBuilder open = DatBuilder().Add({u"first", 1, 0}).Add({u"abc", 1, 0}).UnterminatedLastString();
    Bytes bytes = open.Build();
    const std::int64_t variable = Gen::TryReadDatFileLayout(bytes)->VariableDataStart;
    EXPECT_EQ(Gen::ReadDatString(bytes, open.RowStart(0), variable), QStringLiteral("first"));
    // Runs to three bytes before the end: of "abc" (6 bytes) three remain, one whole unit.
    EXPECT_EQ(Gen::ReadDatString(bytes, open.RowStart(1), variable), QStringLiteral("a"));
    bytes.push_back(0);
    // The extra byte leaves four bytes of the string in reach, two whole UTF-16 units.
    EXPECT_EQ(Gen::ReadDatString(bytes, open.RowStart(1), variable), QStringLiteral("ab"));
    EXPECT_EQ(Gen::ReadDatString(ChestRows().Build(), ChestRows().RowStart(3), variable), QString());  // null mark
    EXPECT_EQ(Gen::ReadDatString(bytes, std::int64_t(bytes.size()) - 2, variable), QString());
}

TEST(ChestsTable, TopBitOffsetFails) {
    // 2147483656 is 2^31 + 8, an offset of 8 with its top bit set. It must stop the patch with an
    // error naming the row.
    const Bytes bytes = ChestRows().TopBitOffset().Build();
    try {
        Gen::PatchPoe1ChestsDat(bytes, Gen::BuildPoe1ChestsDatCustomMarkers(BaseMarker(7), 300));
        ADD_FAILURE() << "patched";
    } catch (const VuVereZaz::TwError& e) {
        EXPECT_EQ(e.Kind(), VuVereZaz::ErrorKind::Overflow);
        EXPECT_EQ(e.Message(),
                  "The string offset 2147483656 of row 0 in data/chests.datc64 is beyond the range of a table offset.");
    }
}

}  // namespace
