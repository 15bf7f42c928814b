// The marker object of a custom marker: its id, its two names and its bytes.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/ScriptTemplate.h"
#include "common/gametext/Utf16Bom.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "core/base/Digest.h"
#include "core/base/InvariantText.h"
#include "minimapicons/MinimapIconSettingsStore.h"

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

// Gives a custom marker its identity and its content. The id is a shortened hash of the normalized
// path, and the file path and the object path are both built from it, so they stay in step. The
// content is one of two fixed templates, chosen by game, with the icon number filled in and
// encoded as UTF-16 with a byte order mark.
QString Str(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// Works on a copy, because the templates are shared static texts. Icon 5 turns "icon = __ICON__"
// into "icon = 5"; the number is not checked here, while GetCustomMarkers drops values of 0 and
// below.
std::vector<std::uint8_t> WithIcon(const QString& templ, std::int32_t icon) {
    QString text = templ;
    text.replace(QStringLiteral("__ICON__"), QString::number(icon));
    return BuildUtf16Bom(text);
}

}  // namespace

// Paths that differ just in letter case get the same id, as the text is lowered before hashing. A
// change to any step here renames the variables, states and files of existing markers, so earlier
// output would no longer be found.
QString Gen::BuildCustomMarkerId(const QString& path) {
    const QString normalized = MinimapIconSettingsStore::NormalizePath(path);
    const std::string key = VuVereZaz::Utf16ToUtf8(VuVereZaz::ToLowerInvariant(
        std::u16string_view(reinterpret_cast<const char16_t*>(normalized.utf16()), std::size_t(normalized.size()))));
    const VuVereZaz::Sha256Digest digest = VuVereZaz::Sha256(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
    // Six bytes of the digest give 12 hex characters.
    return QString::fromStdString(VuVereZaz::ToHex(std::span<const std::uint8_t>(digest.data(), 6)));
}

QString Gen::BuildCustomMarkerPath(const QString& path) {
    return Str(CustomMarkerFilePrefix) + BuildCustomMarkerId(path) + QStringLiteral(".ot");
}

QString Gen::BuildCustomMarkerObjectPath(const QString& path) {
    return Str(CustomMarkerObjectPrefix) + BuildCustomMarkerId(path);
}

// Tests the prefix alone, so neither the id nor the ending is checked.
bool Gen::IsTwOwnedCustomMarkerPath(const QString& path) {
    const QString p = MinimapIconSettingsStore::NormalizePath(path);
    const QStringView prefix(CustomMarkerFilePrefix.data(), qsizetype(CustomMarkerFilePrefix.size()));
    return p.size() >= prefix.size() && EqualsOrdinalIgnoreCase(QStringView(p).left(prefix.size()), prefix);
}

// Any value other than Poe2 gets the Poe1 content.
std::vector<std::uint8_t> Gen::BuildCustomMarkerContent(std::int32_t icon, MinimapIconGame game) {
    return game == MinimapIconGame::Poe2 ? BuildPoe2CustomMarkerContent(icon) : BuildPoe1CustomMarkerContent(icon);
}

std::vector<std::uint8_t> Gen::BuildPoe1CustomMarkerContent(std::int32_t icon) {
    return WithIcon(Poe1CustomMarkerTemplate(), icon);
}

std::vector<std::uint8_t> Gen::BuildPoe2CustomMarkerContent(std::int32_t icon) {
    return WithIcon(Poe2CustomMarkerTemplate(), icon);
}

// The object deletes itself when it falls asleep and when its timer fires;
// the controller restarts the timer on every follow tick.
const QString& Gen::Poe1CustomMarkerTemplate() {
    // The state name tw_marker_expire must match the timer name in the controller texts.
    static const QString text = ScriptTemplate(uR"(version 3
extends "metadata/miscellaneousobjects/missionmarker"

client
{
→BaseEvents
→{
→→on_sleep = { HideMinimapIcon(); Delete(); }
→}

→StateMachine
→{
→→define_state = "tw_marker_expire"

→→on_timer_tw_marker_expire = { HideMinimapIcon(); Delete(); }
→}
}

MinimapIcon
{
→icon = __ICON__
→view_distance = "9999"
})");
    return text;
}

const QString& Gen::Poe2CustomMarkerTemplate() {
    // Defines no tw_marker_expire state, so this object goes by sleep or by an explicit delete.
    // Hiding the icon in on_delete covers both ways.
    static const QString text = ScriptTemplate(uR"(version 3
extends "nothing"

BaseEvents
{
→server_only = true
}

LimitedLifespan
{
→delete_on_sleep = true
}

MinimapIcon
{
→icon = __ICON__
→view_distance = "9999"
}

client
{
→BaseEvents
→{
→→on_delete = { HideMinimapIcon(); }
→}
})");
    return text;
}

}  // namespace tw
