#include "tests/support/minimap/DatBuilder.h"

namespace twtest::minimap {

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> DatBuilder::Build() const {
    if (countOnly_) {
        std::vector<std::uint8_t> out(4 + 8, 0xBB);
        PutU32(out, 0, std::uint32_t(*countOnly_));
        return out;
    }
    const std::size_t rowsEnd = 4 + rows_.size() * std::size_t(rowSize_);
    std::vector<std::uint8_t> out(rowsEnd, 0);
    PutU32(out, 0, std::uint32_t(rows_.size()));
    // The variable data begins with the marker, so the first string sits at offset 8.
    std::vector<std::uint8_t> variable(8, 0xBB);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const std::size_t start = 4 + i * std::size_t(rowSize_);
        if (row.id) {
            std::uint32_t offset = std::uint32_t(variable.size());
            if (topBit_ && i == 0) offset |= 0x80000000u;
            PutU32(out, start, offset);
            for (const char16_t unit : *row.id) {
                variable.push_back(std::uint8_t(unit & 0xFF));
                variable.push_back(std::uint8_t(unit >> 8));
            }
            if (!(unterminated_ && i + 1 == rows_.size())) variable.insert(variable.end(), 4, 0);
        } else {
            PutU32(out, start, 0xFEFEFEFEu);
        }
        // A shorter row (a layout the patch does not know) has no icon fields.
        if (std::size_t(rowSize_) >= 211) {
            PutU32(out, start + 203, row.iconRow);
            PutU32(out, start + 207, row.iconUpper);
        }
    }
    if (strayMarker_ && !rows_.empty()) {
        // Inside the first row, after its id field, at an odd offset from the rows' start.
        for (std::size_t b = 0; b < 8; ++b) out[4 + 9 + b] = 0xBB;
    }
    out.insert(out.end(), variable.begin(), variable.end());
    return out;
}

}  // namespace twtest::minimap
