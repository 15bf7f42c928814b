/*
 * Makes changed copies of the settings values, supplies the starting values for each game and
 * turns both value types into one line of text. Each With method passes its own object by value to
 * the With template, which sets one member of that copy and returns it, so the original stays as
 * it was. The Poe1 defaults take their markers from MinimapIconSettingsStore, and the store in
 * turn calls DefaultFor here. The store builds its marker list from its own table without calling
 * Default(), so the first call does not loop.
 */
#include "minimapicons/MinimapIconSettings.h"

#include "minimapicons/MinimapIconSettingsStore.h"

#include <QStringList>

namespace tw {

namespace {

QString OptionalText(const std::optional<std::int32_t>& value) {
    return value ? QString::number(*value) : QString();
}

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// The by-value parameter is the copy that gets changed. The new value is moved in, which spares a
// second copy of a long marker or group list.
template <class T, class M, class V>
T With(T copy, M T::*member, V value) {
    copy.*member = std::move(value);
    return copy;
}

}  // namespace

MinimapIconCustomMarker MinimapIconCustomMarker::WithPath(std::optional<QString> path) const {
    return With(*this, &MinimapIconCustomMarker::Path, std::move(path));
}
MinimapIconCustomMarker MinimapIconCustomMarker::WithIcon(std::int32_t icon) const {
    return With(*this, &MinimapIconCustomMarker::Icon, icon);
}
MinimapIconCustomMarker MinimapIconCustomMarker::WithEnabled(bool enabled) const {
    return With(*this, &MinimapIconCustomMarker::Enabled, enabled);
}

QString MinimapIconCustomMarker::ToString() const {
    // One arg call fills all the places in a single pass, so a path that itself contains "%2" is
    // not taken for a placeholder.
    return QStringLiteral("MinimapIconCustomMarker { Path = %1, Icon = %2, Enabled = %3 }")
        .arg(Path.value_or(QString()), QString::number(Icon), BoolText(Enabled));
}

const MinimapIconSettings& MinimapIconSettings::Default() {
    // The true marks the built-in markers as already merged in; the last value leaves the fold
    // state absent.
    static const MinimapIconSettings instance{196, 48, 62, 201, MinimapIconSettingsStore::Poe1DefaultCustomMarkers(),
                                              true, std::nullopt};
    return instance;
}

MinimapIconSettings MinimapIconSettings::DefaultFor(MinimapIconGame game) {
    // The marker list is absent here, not empty. MinimapIconSettingsStore::Normalize turns it into
    // an empty list.
    if (game == MinimapIconGame::Poe2) return MinimapIconSettings{196, 48, 802, 201, std::nullopt, true, std::nullopt};
    return Default();
}

MinimapIconSettings MinimapIconSettings::WithNormalIcon(std::optional<std::int32_t> icon) const {
    return With(*this, &MinimapIconSettings::NormalIcon, icon);
}
MinimapIconSettings MinimapIconSettings::WithMagicIcon(std::optional<std::int32_t> icon) const {
    return With(*this, &MinimapIconSettings::MagicIcon, icon);
}
MinimapIconSettings MinimapIconSettings::WithRareIcon(std::optional<std::int32_t> icon) const {
    return With(*this, &MinimapIconSettings::RareIcon, icon);
}
MinimapIconSettings MinimapIconSettings::WithUniqueIcon(std::optional<std::int32_t> icon) const {
    return With(*this, &MinimapIconSettings::UniqueIcon, icon);
}
MinimapIconSettings MinimapIconSettings::WithCustomMarkers(
    std::optional<std::vector<MinimapIconCustomMarker>> markers) const {
    return With(*this, &MinimapIconSettings::CustomMarkers, std::move(markers));
}
MinimapIconSettings MinimapIconSettings::WithDefaultCustomMarkersSeeded(std::optional<bool> seeded) const {
    return With(*this, &MinimapIconSettings::DefaultCustomMarkersSeeded, seeded);
}
MinimapIconSettings MinimapIconSettings::WithCustomMarkerGroupExpanded(
    std::optional<MinimapIconGroupExpanded> groups) const {
    return With(*this, &MinimapIconSettings::CustomMarkerGroupExpanded, std::move(groups));
}

QString MinimapIconSettings::ToString() const {
    QString markers;
    // An absent list leaves the text empty, while a present list without entries gives the two
    // brackets, so the output tells them apart.
    if (CustomMarkers) {
        QStringList items;
        for (const MinimapIconCustomMarker& marker : *CustomMarkers) items << marker.ToString();
        markers = QStringLiteral("[ ") + items.join(QStringLiteral(", ")) + QStringLiteral(" ]");
    }
    QString groups;
    if (CustomMarkerGroupExpanded) {
        QStringList items;
        for (const auto& [name, expanded] : *CustomMarkerGroupExpanded)
            items << QStringLiteral("[%1, %2]").arg(name, BoolText(expanded));
        groups = QStringLiteral("[ ") + items.join(QStringLiteral(", ")) + QStringLiteral(" ]");
    }
    return QStringLiteral(
               "MinimapIconSettings { NormalIcon = %1, MagicIcon = %2, RareIcon = %3, UniqueIcon = %4, "
               "CustomMarkers = %5, DefaultCustomMarkersSeeded = %6, CustomMarkerGroupExpanded = %7 }")
        .arg(OptionalText(NormalIcon), OptionalText(MagicIcon), OptionalText(RareIcon), OptionalText(UniqueIcon),
             markers, DefaultCustomMarkersSeeded ? BoolText(*DefaultCustomMarkersSeeded) : QString(), groups);
}

}  // namespace tw
