// The fixed table of PoE1 skill effects: per skill the row id of the skills
// panel ("s109", whose radio buttons are id + "_n", "_d", "_p"), the key under
// which the service knows the skill, and the game path fragments of its
// effects. Fragments are lower case, start with "metadata/" and match by
// containment, so a folder prefix protects everything beneath it.
#pragma once

#include <span>
#include <string_view>

namespace tw {

struct SkillRow {
    std::string_view Id;
    std::string_view Key;
    std::span<const std::string_view> Paths;
};

// The 136 rows in panel order (not sorted: "Bladefall" comes before "BladeFlurry").
std::span<const SkillRow> SkillTable();

// The row whose key equals `key` exactly (case matters), or nullptr.
const SkillRow* FindSkillByKey(std::string_view key);

}  // namespace tw
