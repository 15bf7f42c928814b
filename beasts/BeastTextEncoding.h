// How the beasts generator writes the game files it rewrites or clones: in
// the encoding and byte-order mark of the file it read, always with LF line
// ends. Pure functions; safe on any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/strings/OrdinalIgnoreCase.h"

namespace tw {

// Game path (compared ignoring case) to the bytes of a clone source.
using BeastCloneSources =
    std::unordered_map<QString, std::vector<std::uint8_t>, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

// Every CR LF becomes LF.
QString NormalizeNewlines(const QString& text);

// FF FE: UTF-16LE with the mark; a zero second byte: UTF-16LE; EF BB BF:
// UTF-8 with one mark; anything else UTF-8. Line ends become LF.
std::vector<std::uint8_t> EncodeLikeOriginal(std::span<const std::uint8_t> original, const QString& text);

// Like the clone source of that path; UTF-8 without a mark when there is none.
std::vector<std::uint8_t> EncodeLikeSource(const QString& sourcePath, const QString& text,
                                           const BeastCloneSources& sources);

}  // namespace tw
