// The rule by which the skills search matches a row's display name.
#pragma once

#include <QString>

namespace tw {

// A non-empty name containing `query` as given, ignoring case (ordinal).
inline bool SkillNameMatches(const QString& name, const QString& query) {
    return !name.isEmpty() && name.contains(query, Qt::CaseInsensitive);
}

}  // namespace tw
