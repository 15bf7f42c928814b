// The JSON form of the beast settings: the settings file and every profile.
//
// Writing gives one line without whitespace: members in declaration order,
// every member written (null when absent), a tier as its integer, colour
// components in the shortest form that reads back as the same float, strings
// with every non-ASCII character and the HTML-sensitive ones \u-escaped.
//
// Reading is strict JSON (no comments, trailing commas, NaN or Infinity).
// Names match exactly, in any order; unknown members are skipped, and so are
// null list elements. Integers must be integers in range, booleans booleans.
// Ill-formed UTF-8 reads as U+FFFD. Pure functions, safe on any thread.
#pragma once

#include <QByteArray>

#include <optional>
#include <string_view>

#include "beasts/BeastSettings.h"

namespace tw {

class BeastJsonContext {
public:
    BeastJsonContext() = delete;

    static QByteArray Serialize(const BeastSettings& settings);
    // Nothing for the document null. Throws TwError Json, with the line and
    // column, for anything the strict reading refuses.
    static std::optional<BeastSettings> Deserialize(std::string_view utf8);
};

}  // namespace tw
