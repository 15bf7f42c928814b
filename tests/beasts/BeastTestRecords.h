// Small builders of beast records for the tests.
#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "beasts/BeastSettings.h"

// Readable failure messages for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace tw::beasttest {

// What the caller leaves out stays absent, and NoColor is false, which equals what the reader
// gives for an override with nothing but a BeastId.
inline BeastAppearanceOverride Override(QString id, std::optional<BeastTier> tier = std::nullopt,
                                        std::optional<std::int32_t> icon = std::nullopt, bool noColor = false) {
    BeastAppearanceOverride o;
    o.BeastId = std::move(id);
    o.Tier = tier;
    o.Icon = icon;
    o.NoColor = noColor;
    return o;
}

// Enabled starts as true, the value that a document without this member is read as.
inline CustomBeastDefinition Custom(std::optional<QString> id, std::optional<QString> name = std::nullopt,
                                    std::optional<std::vector<QString>> paths = std::nullopt, bool enabled = true) {
    CustomBeastDefinition c;
    c.Id = std::move(id);
    c.DisplayName = std::move(name);
    c.TargetPaths = std::move(paths);
    c.Enabled = enabled;
    return c;
}

// Serves for ids as well as paths. The texts must end in a null character, as literals do, because
// fromUtf16 gets no length.
inline std::vector<QString> Paths(std::initializer_list<const char16_t*> paths) {
    std::vector<QString> list;
    for (const char16_t* p : paths) list.push_back(QString::fromUtf16(p));
    return list;
}

}  // namespace tw::beasttest
