/*
 * Turns the saved entries into display rows and flips the disabled flag of one entry.
 * BuildModsRows works on its own copy of the entries in a fixed order: filter, sort, group, then
 * emit a heading followed by its items. The order of the groups comes from the sort, so grouping
 * must follow it. ToggleEntryDisabled changes the caller's list instead.
 */
#include "colors/ColorModsRows.h"

#include <algorithm>

#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {

namespace {

QString EntryText(const ColorModEntry& e) {
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    return QStringLiteral("ColorModEntry { Line = %1, Red = %2, Green = %3, Blue = %4, FileName = %5, "
                          "IsDisabled = %6, StatId = %7, VariantKey = %8 }")
        .arg(e.Line)
        .arg(e.Red)
        .arg(e.Green)
        .arg(e.Blue)
        .arg(e.FileName, flag(e.IsDisabled), e.StatId, e.VariantKey);
}

}  // namespace

QString ModsRow::ToString() const {
    if (const Header* h = AsHeader()) return QStringLiteral("Header { IsHeader = True, FileName = %1 }").arg(h->FileName);
    // AsItem cannot be null here, since the variant has only two alternatives and the heading was
    // ruled out above.
    return QStringLiteral("Item { IsHeader = False, Entry = %1 }").arg(EntryText(AsItem()->Entry));
}

std::vector<ModsRow> BuildModsRows(std::vector<ColorModEntry> entries, bool isViewingList,
                                   const QString& filterText, const ColorModsTranslations& texts) {
    // Trimming serves only the blank test; the matching below uses the filter text with its
    // spaces.
    const bool filtering = isViewingList && !filterText.trimmed().isEmpty();
    if (filtering) {
        std::erase_if(entries, [&](const ColorModEntry& e) {
            return !ContainsOrdinalIgnoreCase(e.Line, filterText) && !ContainsOrdinalIgnoreCase(e.FileName, filterText);
        });
    }
    // QString's operator< compares UTF-16 units, the ordinal order.
    std::stable_sort(entries.begin(), entries.end(), [](const ColorModEntry& a, const ColorModEntry& b) {
        if (a.FileName != b.FileName) return a.FileName < b.FileName;
        return a.Line < b.Line;
    });

    std::vector<ModsRow> rows;
    if (entries.empty()) {
        rows.emplace_back(ModsRow::Header{filtering ? texts.TextNoModsFoundMatchingPrefix + QStringLiteral(" '") +
                                                          filterText + QStringLiteral("'")
                                                    : texts.TextNoSavedColorMods});
        return rows;
    }
    // Holds pointers into entries, so that vector must not grow, shrink or be reordered until the
    // rows are built.
    std::vector<std::vector<const ColorModEntry*>> groups;
    for (const ColorModEntry& e : entries) {
        // Compares with each group's first entry. The ordinal sort puts capitals first, so A.txt,
        // B.txt, a.txt yields two groups: A.txt, which also takes the entries of a.txt, and then
        // B.txt.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            return EqualsOrdinalIgnoreCase(g.front()->FileName, e.FileName);
        });
        if (it == groups.end()) groups.push_back({&e});
        else it->push_back(&e);
    }
    for (const auto& g : groups) {
        rows.emplace_back(ModsRow::Header{g.front()->FileName});
        for (const ColorModEntry* e : g) rows.emplace_back(ModsRow::Item{*e});
    }
    return rows;
}

// The colour and the ids of target are not compared, so a row whose other values have since
// changed still finds its entry.
bool ToggleEntryDisabled(std::vector<ColorModEntry>& entries, const ColorModEntry& target) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const ColorModEntry& e) {
        return EqualsOrdinalIgnoreCase(e.Line, target.Line) && EqualsOrdinalIgnoreCase(e.FileName, target.FileName);
    });
    if (it == entries.end()) return false;
    it->IsDisabled = !it->IsDisabled;
    return true;
}

}  // namespace tw
