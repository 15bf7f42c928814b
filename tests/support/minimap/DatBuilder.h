// Writes ".datc64" tables for tests: the row count, fixed rows of one size
// with an "Id" string offset at 0 and a foreign row at 203, the eight 0xBB
// bytes, then UTF-16LE strings each ending in four zero bytes. Options spoil
// the table in the ways a reader must survive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace twtest::minimap {

class DatBuilder {
public:
    explicit DatBuilder(std::int32_t rowSize = 219) : rowSize_(rowSize) {}

    struct Row {
        std::optional<std::u16string> id;    // nothing: the null mark
        std::uint32_t iconRow = 0;
        std::uint32_t iconUpper = 0;         // the upper half of the foreign row's first 8 bytes
    };

    DatBuilder& Add(Row row) {
        rows_.push_back(std::move(row));
        return *this;
    }
    // Only the row count, no rows (a minimap icon table).
    DatBuilder& RowCountOnly(std::int32_t count) {
        countOnly_ = count;
        return *this;
    }
    // Eight 0xBB bytes inside the first row's bytes, at an offset that is no multiple of the row count.
    DatBuilder& StrayMarkerInRows() {
        strayMarker_ = true;
        return *this;
    }
    // The last string loses its terminator and runs to the end.
    DatBuilder& UnterminatedLastString() {
        unterminated_ = true;
        return *this;
    }
    // The first row's string offset gets its top bit set.
    DatBuilder& TopBitOffset() {
        topBit_ = true;
        return *this;
    }

    std::vector<std::uint8_t> Build() const;
    // Where row i starts and where the variable data starts in Build()'s bytes.
    std::int64_t RowStart(std::size_t i) const { return 4 + std::int64_t(i) * rowSize_; }

private:
    std::int32_t rowSize_;
    std::vector<Row> rows_;
    std::optional<std::int32_t> countOnly_;
    bool strayMarker_ = false;
    bool unterminated_ = false;
    bool topBit_ = false;
};

}  // namespace twtest::minimap
