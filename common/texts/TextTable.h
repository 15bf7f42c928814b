// One text in the five interface languages, and a table of such texts keyed
// by an enum. Tables are constexpr arrays of rows, so every translation of a
// text sits on one line of the source beside its English original.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "common/texts/LanguageStep.h"

namespace tw {

// English, Chinese, Korean, Portuguese, Russian.
struct LanguageTexts {
    std::array<std::string_view, LanguageStep::Count> Texts;

    // The text in the step's language; a step outside 0 to 4 reads English.
    constexpr std::string_view In(int step) const {
        return Texts[static_cast<std::size_t>(LanguageStep::ForText(step))];
    }
    constexpr std::string_view In(Language language) const { return Texts[static_cast<std::size_t>(language)]; }
};

template <typename Key>
struct TextRow {
    Key Id;
    LanguageTexts Text;
};

template <typename Key>
class TextTable {
public:
    constexpr explicit TextTable(std::span<const TextRow<Key>> rows) : rows_(rows) {}

    // The key's text in the step's language; empty for a key without a row.
    constexpr std::string_view Get(Key key, int step) const {
        for (const auto& row : rows_) {
            if (row.Id == key) return row.Text.In(step);
        }
        return {};
    }

    constexpr std::span<const TextRow<Key>> Rows() const { return rows_; }

private:
    std::span<const TextRow<Key>> rows_;
};

}  // namespace tw
