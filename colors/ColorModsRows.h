// The rows of the saved colour-mod list: group headings (also used for the
// one message row of an empty list) and item rows, rebuilt from the saved
// list with the list view's filter. Plain values, so the window stays thin.
#pragma once

#include <QString>
#include <variant>
#include <vector>

#include "colors/ColorModEntry.h"
#include "colors/ColorModsTexts.h"

namespace tw {

struct ModsRow {
    struct Header {
        QString FileName;
        friend bool operator==(const Header&, const Header&) = default;
    };
    struct Item {
        ColorModEntry Entry;
        friend bool operator==(const Item& a, const Item& b) { return a.Entry == b.Entry; }
    };

    std::variant<Header, Item> Value;

    ModsRow(Header header) : Value(std::move(header)) {}
    ModsRow(Item item) : Value(std::move(item)) {}

    bool IsHeader() const { return std::holds_alternative<Header>(Value); }
    const Header* AsHeader() const { return std::get_if<Header>(&Value); }
    const Item* AsItem() const { return std::get_if<Item>(&Value); }
    // "Header { IsHeader = True, FileName = a.txt }" and the like.
    QString ToString() const;

    friend bool operator==(const ModsRow&, const ModsRow&) = default;
};

// Filter (list view only, when not blank: line or file name contains it,
// ignoring case), order by file then line (stable), group by file ignoring
// case in the order of each group's first entry. An empty result gives one
// message row.
std::vector<ModsRow> BuildModsRows(std::vector<ColorModEntry> entries, bool isViewingList,
                                   const QString& filterText, const ColorModsTranslations& texts);

// Flips IsDisabled of the first entry with the same line and file name
// (ignoring case); false when there is none.
bool ToggleEntryDisabled(std::vector<ColorModEntry>& entries, const ColorModEntry& target);

}  // namespace tw
