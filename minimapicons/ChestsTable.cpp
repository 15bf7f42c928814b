// The chest table: the Deepwater reward chests have no script of their own,
// so their minimap icon is set in their rows of "data/chests.datc64".
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "core/base/TwError.h"
#include "core/index/BundleIndex.h"
#include "minimapicons/MinimapIconSettingsStore.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

// The offset value that ReadDatString takes as "no string".
constexpr std::uint32_t kDatNull = 0xFEFEFEFEu;

// Little-endian and without a range check, so callers must make sure that four bytes are there.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::int64_t at) {
    return std::uint32_t(bytes[std::size_t(at)]) | std::uint32_t(bytes[std::size_t(at) + 1]) << 8 |
           std::uint32_t(bytes[std::size_t(at) + 2]) << 16 | std::uint32_t(bytes[std::size_t(at) + 3]) << 24;
}

// Compares length with the space left instead of adding it to at, so large values cannot overflow.
bool Has(std::span<const std::uint8_t> bytes, std::int64_t at, std::int64_t length) {
    return at >= 0 && length >= 0 && at <= std::int64_t(bytes.size()) && length <= std::int64_t(bytes.size()) - at;
}

}  // namespace

// The count is the first four bytes of the table. A missing or too short file gives 0, and a count
// beyond the signed range turns negative; the caller stops on both, as it asks for at least 1.
std::int32_t Gen::GetMinimapIconRowCountAsync(VuVereZaz::BundleIndex& index, std::stop_token token) {
    const VuVereZaz::BundleFile* file = index.TryGetFile(MinimapIconsDataPath);
    if (!file) return 0;
    const std::vector<std::uint8_t> bytes = index.ReadFileBytesAsync(*file, token);
    if (bytes.size() < 4) return 0;
    return std::int32_t(ReadU32(bytes, 0));
}

Gen::ChestMarkerMap Gen::BuildPoe1ChestsDatCustomMarkers(const std::vector<MinimapIconCustomMarker>& markers,
                                                         std::int32_t minimapIconRowCount) {
    ChestMarkerMap map;
    for (const MinimapIconCustomMarker& marker : markers) {
        // Icon is a row number in the icon table, so with 10 rows 9 is the last accepted value.
        if (!marker.Enabled || marker.Icon >= minimapIconRowCount || !marker.Path) continue;
        const QString path = MinimapIconSettingsStore::NormalizePath(*marker.Path);
        if (!IsPoe1DeepwaterBaseMarkerPath(path)) continue;
        // One marker can cover several chest ids. If two markers reach the same alias, the later
        // one in the list wins.
        for (const QString& alias : EnumerateKnownCustomTargetAliases(path))
            if (IsPoe1DeepwaterRandomRewardDatPath(alias)) map.insert_or_assign(alias, marker.WithPath(alias));
    }
    return map;
}

// Returns true only if a changed table was put into the map. The cheaper conditions come first, so
// the chest table is not read when no marker concerns it.
bool Gen::AddPoe1ChestsDatMinimapIconPatchesAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map,
                                                  const std::vector<MinimapIconCustomMarker>& markers,
                                                  std::stop_token token) {
    const VuVereZaz::BundleFile* chests = index.TryGetFile(ChestsDataPath);
    if (!chests) return false;
    const std::int32_t rows = GetMinimapIconRowCountAsync(index, token);
    if (rows < 1) return false;
    const ChestMarkerMap chestMarkers = BuildPoe1ChestsDatCustomMarkers(markers, rows);
    if (chestMarkers.empty()) return false;
    const std::vector<std::uint8_t> bytes = index.ReadFileBytesAsync(*chests, token);
    std::optional<std::vector<std::uint8_t>> patched = PatchPoe1ChestsDat(bytes, chestMarkers);
    if (!patched) return false;
    map.Set(ChestsDataPath, std::move(*patched));
    return true;
}

std::optional<DatFileLayout> Gen::TryReadDatFileLayout(std::span<const std::uint8_t> bytes) {
    // Four bytes of row count plus the eight-byte marker are the least a table can have.
    if (bytes.size() < 12) return std::nullopt;
    DatFileLayout layout;
    layout.RowCount = std::int32_t(ReadU32(bytes, 0));
    if (layout.RowCount < 0) return std::nullopt;
    const std::int64_t boundary = FindDatVariableDataBoundary(bytes.subspan(4), layout.RowCount);
    if (boundary < 0) return std::nullopt;
    // The file stores no row size, so it is derived: with 3 rows and the marker 600 bytes after
    // the count, a row has 200 bytes and the variable data starts at 604. The zero case avoids a
    // division by zero.
    layout.RowSize = layout.RowCount == 0 ? 0 : boundary / layout.RowCount;
    layout.VariableDataStart = boundary + 4;
    // Rows too short to hold the icon field are refused here, so the field lies inside its own
    // row.
    if (layout.RowSize < ChestsMinimapIconOffset + DatForeignRowLength) return std::nullopt;
    if (layout.VariableDataStart > std::int64_t(bytes.size())) return std::nullopt;
    return layout;
}

// Returns the marker's distance from the end of the row count, or -1. The rows fill a whole
// multiple of the row count, so testing only those positions passes over equal bytes at other
// places.
std::int64_t Gen::FindDatVariableDataBoundary(std::span<const std::uint8_t> afterRowCount, std::int32_t rowCount) {
    static constexpr std::uint8_t kMarker[8] = {0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB};
    const std::int64_t last = std::int64_t(afterRowCount.size()) - 8;
    // Only multiples of the row count are candidates; the first one wins.
    const std::int64_t step = rowCount > 0 ? rowCount : 1;
    // With fewer than eight bytes last is negative and the loop does not run.
    for (std::int64_t i = 0; i <= last; i += step)
        if (std::memcmp(afterRowCount.data() + i, kMarker, 8) == 0) return i;
    return -1;
}

QString Gen::ReadDatString(std::span<const std::uint8_t> bytes, std::int64_t fieldOffset,
                           std::int64_t variableDataStart, std::string_view table, std::int64_t row) {
    if (!Has(bytes, fieldOffset, 4)) return QString();
    const std::uint32_t offset = ReadU32(bytes, fieldOffset);
    // Must come before the range check below, because the null value is itself above 0x80000000
    // and would throw.
    if (offset == kDatNull) return QString();
    if (offset >= 0x80000000u)
        VuVereZaz::Throw(VuVereZaz::ErrorKind::Overflow,
                         "The string offset " + std::to_string(offset) + " of row " + std::to_string(row) + " in " +
                             std::string(table.empty() ? std::string_view("the table") : table) +
                             " is beyond the range of a table offset.");
    // Offsets count from the start of the variable data, marker included. The sum is formed in 64
    // bits, so it cannot wrap.
    const std::int64_t start = std::int64_t(offset) + variableDataStart;
    if (start > std::numeric_limits<std::int32_t>::max() || start >= std::int64_t(bytes.size())) return QString();
    std::int64_t end = start;
    const std::int64_t size = std::int64_t(bytes.size());
    // The text ends at four zero bytes an even distance from its start. For 41 00 00 00 00 00 the
    // zeros at distance 1 are passed over, because the first belongs to the letter; the match at
    // distance 2 gives one unit, "A".
    while (end + 3 < size) {
        if (bytes[std::size_t(end)] == 0 && bytes[std::size_t(end) + 1] == 0 && bytes[std::size_t(end) + 2] == 0 &&
            bytes[std::size_t(end) + 3] == 0 && (end - start) % 2 == 0)
            break;
        ++end;
    }
    const std::int64_t units = (end - start) / 2;
    if (units <= 0) return QString();
    QString text(qsizetype(units), Qt::Uninitialized);
    // The units are put together low byte first, so neither the alignment of the table nor the
    // host's byte order matters.
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (std::int64_t i = 0; i < units; ++i)
        out[i] = char16_t(bytes[std::size_t(start + 2 * i)] | bytes[std::size_t(start + 2 * i + 1)] << 8);
    return text;
}

// The field is 16 bytes long: the row number in the first four, and the other twelve must be zero
// to count as equal.
bool Gen::DatForeignRowEquals(std::span<const std::uint8_t> bytes, std::int64_t fieldOffset, std::int32_t row) {
    if (!Has(bytes, fieldOffset, DatForeignRowLength)) return false;
    return ReadU32(bytes, fieldOffset) == std::uint32_t(row) && ReadU32(bytes, fieldOffset + 4) == 0 &&
           ReadU32(bytes, fieldOffset + 8) == 0 && ReadU32(bytes, fieldOffset + 12) == 0;
}

// Writes the form that DatForeignRowEquals accepts; a field outside the buffer is left unwritten.
void Gen::WriteDatForeignRow(std::span<std::uint8_t> bytes, std::int64_t fieldOffset, std::int32_t row) {
    if (!Has(bytes, fieldOffset, DatForeignRowLength)) return;
    const std::uint32_t value = std::uint32_t(row);
    for (int i = 0; i < 4; ++i) bytes[std::size_t(fieldOffset + i)] = std::uint8_t(value >> (8 * i));
    std::fill_n(bytes.begin() + fieldOffset + 4, 12, std::uint8_t(0));
}

// None means either an unreadable layout or no row to change, so the caller replaces the file only
// for a real difference.
std::optional<std::vector<std::uint8_t>> Gen::PatchPoe1ChestsDat(std::span<const std::uint8_t> bytes,
                                                                 const ChestMarkerMap& markers) {
    const std::optional<DatFileLayout> layout = TryReadDatFileLayout(bytes);
    if (!layout) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> copy;
    for (std::int64_t i = 0; i < layout->RowCount; ++i) {
        const std::int64_t rowStart = layout->RowsStart + i * layout->RowSize;
        // Row ids pass through the same NormalizePath as the marker paths, so that spelling
        // differences it evens out do not prevent a match.
        const QString id = MinimapIconSettingsStore::NormalizePath(
            ReadDatString(bytes, rowStart + ChestsIdOffset, layout->VariableDataStart, ChestsDataPath, i));
        const auto found = markers.find(id);
        if (found == markers.end()) continue;
        const std::int64_t field = rowStart + ChestsMinimapIconOffset;
        // A row that already has the wanted icon is skipped, so patching a patched table yields
        // none.
        if (DatForeignRowEquals(bytes, field, found->second.Icon)) continue;
        // The copy is made at the first row that differs. Reading goes on from the original bytes,
        // and since the fields keep their size, offsets are the same in both.
        if (!copy) copy.emplace(bytes.begin(), bytes.end());
        WriteDatForeignRow(*copy, field, found->second.Icon);
    }
    return copy;
}

}  // namespace tw
