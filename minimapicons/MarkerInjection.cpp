// Putting a custom marker's controller into a target script: construction
// statements into its construction and wake events, delete statements into
// its death, open, transition and state events, the controller body into its
// client block. A statement already in its event's block is not added again,
// so that a second apply over the first one's output changes nothing.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/ScriptRegex.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "minimapicons/MinimapIconSettingsStore.h"

#include <algorithm>

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

// Used where the script keeps its own MinimapIcon block. Unlike the delete statements, it is the
// same for every path.
const QString kHide = QStringLiteral("HideMinimapIcon();");

// The first occurrence of needle lying wholly inside [from, end), or -1.
qsizetype IndexWithin(const QString& text, QStringView needle, qsizetype from, qsizetype end,
                      Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    // end is exclusive. Looking at the first hit is enough: if that one runs past end, later ones
    // do too.
    if (from < 0 || end <= from) return -1;
    const qsizetype at = QStringView(text).indexOf(needle, from, cs);
    return at >= 0 && at + needle.size() <= end ? at : -1;
}

// Insertion of a piece on its own lines just before position i.
QString InsertLines(const QString& text, qsizetype i, const QString& piece) {
    // Trimming first keeps blank lines from piling up, but it also drops the indentation before
    // position i, so a closing brace there moves to the start of its line.
    return TrimEnd(text.left(i)) + QLatin1Char('\n') + piece + QLatin1Char('\n') + text.mid(i);
}

// The client block found by "\nclient" in any case, its '{' and matching '}'.
std::optional<std::pair<qsizetype, qsizetype>> FindClientByLine(const QString& text) {
    // The leading line break means that the word must start a line; "client" inside other text is
    // passed over, and so is one on the very first line. The 7 added below is the length of
    // "\nclient".
    const qsizetype c = text.indexOf(QStringLiteral("\nclient"), 0, Qt::CaseInsensitive);
    if (c < 0) return std::nullopt;
    const qsizetype b = text.indexOf(QLatin1Char('{'), c + 7);
    if (b < 0) return std::nullopt;
    const qsizetype e = Gen::FindMatchingBrace(text, b);
    if (e < 0) return std::nullopt;
    return std::pair{b, e};
}

// Callers may append "activated" to a list that already has it, so names are compared without
// regard to case and the first spelling wins: "Opened", "opened", "activated" gives events for
// "Opened" and "activated" only.
ScriptEventList StateEvents(std::vector<QString> states, const QString& statement) {
    ScriptEventList events;
    std::vector<QString> seen;
    for (const QString& state : states) {
        if (std::any_of(seen.begin(), seen.end(), [&](const QString& s) { return EqualsOrdinalIgnoreCase(s, state); }))
            continue;
        seen.push_back(state);
        for (auto& event : Gen::BuildStateCleanupEvents(state, statement)) events.push_back(std::move(event));
    }
    return events;
}

}  // namespace

// Adds a statement to one event of a block and returns the text with the block's new closing
// position. An existing handler is extended, so "on_death = { A }" becomes "on_death = { A S}";
// without a usable handler, a new line goes in just before the block's closing brace.
Gen::TextAndClose Gen::InjectLifeEventStatement(const QString& text, qsizetype blockOpen, qsizetype blockClose,
                                                const QString& eventName, const QString& statement) {
    const qsizetype close = std::min(blockClose, text.size());
    QString result;
    const qsizetype c = IndexWithin(text, eventName, blockOpen, close);
    const qsizetype d = c >= 0 ? text.indexOf(QLatin1Char('{'), c) : -1;
    // If the name is missing, c and d are both -1 and the test fails. A brace at or past close
    // belongs to something after the block and must not be taken for the handler's.
    const qsizetype m = c < d && d < close ? FindMatchingBrace(text, d) : -1;
    if (m > d && m <= close) {
        if (QStringView(text).mid(d, m - d).contains(statement)) return {text, blockClose};
        result = TrimEnd(text.left(m)) + QLatin1Char(' ') + statement + text.mid(m);
    } else {
        result = TrimEnd(text.left(close)) + QStringLiteral("\n\t\t") + eventName + QStringLiteral(" = { ") + statement +
                 QStringLiteral(" }\n") + text.mid(close);
    }
    // Both branches change text only before the closing brace, so it moves by the difference in
    // length, which also accounts for trimmed blanks.
    return {result, blockClose + result.size() - text.size()};
}

// Starts with "\n\t" and the component name, the very text InjectClientComponentEventStatements
// searches for, so a later run finds this block instead of writing another. There is no line break
// at the end; the caller adds it.
QString Gen::BuildCustomCleanupComponentBlock(const QString& componentName, const ScriptEventList& events) {
    QString block = QStringLiteral("\n\t") + componentName + QStringLiteral("\n\t{\n");
    for (const auto& [event, statement] : events)
        block += QStringLiteral("\t\t") + event + QStringLiteral(" = { ") + statement + QStringLiteral(" }\n");
    return block + QStringLiteral("\t}");
}

// Adds the events to a component inside the client block, creating the component at the block's
// end when it is absent. If the name is there but its braces do not close within the client block,
// the text comes back unchanged.
Gen::TextAndClose Gen::InjectClientComponentEventStatements(const QString& text, qsizetype clientOpen,
                                                            qsizetype clientClose, const QString& componentName,
                                                            const ScriptEventList& events) {
    const qsizetype end = std::min(text.size(), clientClose);
    // One tab after the line break limits the search to direct children of the client block; a
    // name indented by two tabs does not match.
    const qsizetype c = IndexWithin(text, QStringLiteral("\n\t") + componentName, clientOpen, end);
    if (c < 0) {
        const qsizetype at = std::clamp<qsizetype>(clientClose, 0, text.size());
        const QString result = TrimEnd(text.left(at)) + BuildCustomCleanupComponentBlock(componentName, events) +
                               QLatin1Char('\n') + text.mid(at);
        return {result, clientClose + result.size() - text.size()};
    }
    const qsizetype d = text.indexOf(QLatin1Char('{'), c);
    if (d < 0 || d > clientClose) return {text, clientClose};
    qsizetype blockClose = FindMatchingBrace(text, d);
    if (blockClose < 0 || blockClose > clientClose) return {text, clientClose};
    QString result = text;
    // Each insertion lengthens both the component and the client block around it, so both ends are
    // carried along. The opening brace d stays valid because text is inserted only behind it.
    for (const auto& [event, statement] : events) {
        const qsizetype before = result.size();
        std::tie(result, blockClose) = InjectLifeEventStatement(result, d, blockClose, event, statement);
        clientClose += result.size() - before;
    }
    return {result, clientClose};
}

// Uses the same mark as InjectLifeStatements, so the two agree on whether there is a Life block.
bool Gen::HasClientLifeBlock(const QString& text, qsizetype clientOpen, qsizetype clientClose) {
    return IndexWithin(text, u"\n\tLife", clientOpen, std::min(text.size(), clientClose)) >= 0;
}

// Puts the statements at the end of an existing on_construction_complete handler, or adds a whole
// events block before the client block's closing brace. An empty or reversed range leaves the text
// alone.
Gen::TextAndClose Gen::InjectConstructionStatements(const QString& text, qsizetype clientOpen, qsizetype clientClose,
                                                    const QString& statements) {
    const qsizetype end = std::min(text.size(), clientClose);
    if (clientOpen >= clientClose || end <= clientOpen) return {text, clientClose};
    QString result;
    const qsizetype d = IndexWithin(text, u"on_construction_complete", clientOpen, end);
    const qsizetype e = d >= 0 ? text.indexOf(QLatin1Char('{'), d) : -1;
    const qsizetype m = d < e && e < clientClose ? FindMatchingBrace(text, e) : -1;
    if (m > e && m <= clientClose) {
        // The statements are compared as one piece, so a repeat is recognised only if they are
        // built with the same text and order as before.
        if (QStringView(text).mid(e, m - e).contains(statements)) return {text, clientClose};
        result = InsertLines(text, m, statements);
    } else {
        result = InsertLines(text, end, BuildCustomConstructionEventsBlock(statements));
    }
    return {result, clientClose + result.size() - text.size()};
}

// Adds the delete statement to on_death, but only where a Life block exists with braces that close
// inside the client block; it never creates one.
Gen::TextAndClose Gen::InjectLifeStatements(const QString& text, qsizetype clientOpen, qsizetype clientClose,
                                            const QString& path) {
    const qsizetype end = std::min(text.size(), clientClose);
    if (clientOpen >= clientClose || end <= clientOpen) return {text, clientClose};
    const qsizetype life = IndexWithin(text, u"\n\tLife", clientOpen, end);
    if (life < 0) return {text, clientClose};
    const qsizetype open = text.indexOf(QLatin1Char('{'), life);
    if (open < 0 || open > clientClose) return {text, clientClose};
    const qsizetype close = FindMatchingBrace(text, open);
    if (close < 0 || close > clientClose) return {text, clientClose};
    // The position returned with the text is the end of the Life block, not of the client block,
    // so only the text is used and the client's end is worked out from the growth.
    const QString result =
        InjectLifeEventStatement(text, open, close, QStringLiteral("on_death"), BuildCustomLifeDeleteStatement(path)).first;
    return {result, clientClose + result.size() - text.size()};
}

// The folder is a precondition for both later tests. A script that names one of the two base
// objects qualifies, and the chest base is matched by its path since its own text need not mention
// itself.
bool Gen::ShouldUseInheritedDeepwaterTransitionableCleanup(const QString& text, const QString& path) {
    const QString p = MinimapIconSettingsStore::NormalizePath(path);
    if (!StartsWithOrdinalIgnoreCase(p, u"metadata/chests/leaguedeepwater/")) return false;
    if (text.contains(QStringLiteral("DeepwaterInteractableObjectBase"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral("DeepwaterChestBase"), Qt::CaseInsensitive))
        return true;
    return EqualsOrdinalIgnoreCase(p, u"metadata/chests/leaguedeepwater/deepwaterchestbase.ot");
}

// Adds the construction statements to on_wake, then the permanent delete statement to open,
// transition and state events. Returns the text with the client block's closing position, which
// the caller needs for placing the controller body.
Gen::TextAndClose Gen::InjectCustomCleanupStatements(const QString& text, qsizetype clientOpen, qsizetype clientClose,
                                                     const QString& path, bool insideLife) {
    const QString k = BuildCustomPermanentDeleteStatement(path);
    const QString c = BuildCustomConstructionStatements(path, insideLife);
    auto [result, close] = InjectClientComponentEventStatements(text, clientOpen, clientClose,
                                                                QStringLiteral("BaseEvents"), {{"on_wake", c}});
    // When the activated state is polled, the Chest and Transitionable handlers are left out and
    // "activated" joins the state events below instead.
    const bool polled = ShouldPollDeepwaterActivatedForCustomMarker(path) && HasSharedState(result, "activated");
    if (!polled) {
        // A chest path is enough by itself: if the script has no Chest block,
        // InjectGlobalComponentEventStatements appends one.
        if (IsChestMarkerPath(path) || FindComponentBlock(result, QStringLiteral("Chest")))
            result = InjectGlobalComponentEventStatements(result, QStringLiteral("Chest"), {{"on_open", k}});
        if (FindComponentBlock(result, QStringLiteral("Transitionable")) ||
            ShouldUseInheritedDeepwaterTransitionableCleanup(result, path))
            result = InjectGlobalComponentEventStatements(result, QStringLiteral("Transitionable"), {{"on_transition", k}});
    }
    // The client block is looked up again because a Chest or Transitionable block in front of it
    // may have grown, which makes the earlier positions stale.
    if (const std::optional<ComponentBlock> client = FindComponentBlock(result, QStringLiteral("client"))) {
        std::vector<QString> states = GetCustomChestCleanupStates(result, path);
        if (polled) states.push_back(QStringLiteral("activated"));
        if (states.empty()) return {result, client->CloseBrace};
        return InjectClientComponentEventStatements(result, client->OpenBrace, client->CloseBrace,
                                                    QStringLiteral("StateMachine"), StateEvents(states, k));
    }
    return {result, std::min(close, result.size())};
}

// Works from the client block's opening brace, passing its closing position from step to step; the
// controller body goes in last, just before that brace. Without a client block, a complete
// controller block is appended.
QString Gen::InjectCustomObjectControllerBlock(const QString& text, const QString& path) {
    const auto client = FindClientByLine(text);
    if (!client) return TrimEnd(text) + BuildCustomObjectControllerBlock(path, false);
    const auto [b, e0] = *client;
    // Settled once, before the text changes, so that the construction and wake events get
    // statements built with the same answer.
    const bool insideLife = HasClientLifeBlock(text, b, e0);
    auto [result, e] = InjectConstructionStatements(text, b, e0, BuildCustomConstructionStatements(path, insideLife));
    e = std::min(e, result.size());
    if (insideLife) {
        std::tie(result, e) = InjectLifeStatements(result, b, e, path);
        e = std::min(e, result.size());
    }
    // This step may shift the whole client block, so b must not be used after it; only the
    // returned end is current.
    std::tie(result, e) = InjectCustomCleanupStatements(result, b, e, path, insideLife);
    e = std::min(e, result.size());
    return TrimEnd(result.left(e)) + QLatin1Char('\n') + BuildCustomObjectControllerBody(path) + QLatin1Char('\n') +
           result.mid(e);
}

// All three must hold: the marker is a built-in one, the target lies in the Deepwater chest
// folder, and the script already has a MinimapIcon block to rewrite.
bool Gen::ShouldUseNativeCustomMinimapIcon(const MinimapIconCustomMarker& marker, const QString& targetPath,
                                           const QString& text) {
    if (!marker.Path) return false;
    return MinimapIconSettingsStore::BuiltInCustomMarkerNames().contains(MinimapIconSettingsStore::NormalizePath(*marker.Path)) &&
           StartsWithOrdinalIgnoreCase(MinimapIconSettingsStore::NormalizePath(targetPath), u"metadata/chests/leaguedeepwater/") &&
           FindComponentBlock(text, QStringLiteral("MinimapIcon")).has_value();
}

// Sets the icon number and view distance in the existing MinimapIcon block, replacing the lines
// that are there and adding those that are not. Without the block the text is returned as it is.
QString Gen::ApplyNativeCustomMinimapIcon(const QString& text, std::int32_t icon) {
    // Only blanks may come before the name, so "//icon =" or "other_icon =" does not count. The
    // replacing patterns capture those blanks to keep the indentation.
    static const ScriptRegex hasIcon(QStringLiteral("(?m)^\\s*icon\\s*="));
    static const ScriptRegex iconLine(QStringLiteral("(?m)^(\\s*)icon\\s*=.*$"));
    static const ScriptRegex hasDistance(QStringLiteral("(?m)^\\s*view_distance\\s*="));
    static const ScriptRegex distanceLine(QStringLiteral("(?m)^(\\s*)view_distance\\s*=.*$"));
    const std::optional<ComponentBlock> found = FindComponentBlock(text, QStringLiteral("MinimapIcon"));
    if (!found) return text;
    // The slice includes both braces, so position 1 is just after '{' and size - 1 just before
    // '}'. With icon 7, "{\n}" first becomes "{\n\ticon = 7\n}", and the distance is then added
    // ahead of the '}'.
    QString block = text.mid(found->OpenBrace, found->CloseBrace - found->OpenBrace + 1);
    const QString iconText = QStringLiteral("icon = ") + QString::number(icon);
    if (hasIcon.IsMatch(block))
        block = iconLine.ReplaceAll(block, [&](const QRegularExpressionMatch& m) { return m.captured(1) + iconText; });
    else
        block.insert(1, QStringLiteral("\n\t") + iconText);
    const QString distance = QStringLiteral("view_distance = \"9999\"");
    if (hasDistance.IsMatch(block))
        block = distanceLine.ReplaceAll(block, [&](const QRegularExpressionMatch& m) { return m.captured(1) + distance; });
    else
        block.insert(block.size() - 1, QStringLiteral("\n\t") + distance + QLatin1Char('\n'));
    return text.left(found->OpenBrace) + block + text.mid(found->CloseBrace + 1);
}

// Chooses its events much as InjectCustomCleanupStatements does, but hides the script's own icon
// and adds nothing to on_wake.
QString Gen::InjectNativeMinimapIconCleanup(const QString& text, const QString& path) {
    const bool polled = ShouldPollDeepwaterActivatedForCustomMarker(path) && HasSharedState(text, "activated");
    QString result = text;
    if (!polled) {
        if (IsChestMarkerPath(path) || FindComponentBlock(result, QStringLiteral("Chest")))
            result = InjectGlobalComponentEventStatements(result, QStringLiteral("Chest"), {{"on_open", kHide}});
        if (FindComponentBlock(result, QStringLiteral("Transitionable")) ||
            ShouldUseInheritedDeepwaterTransitionableCleanup(result, path))
            result = InjectGlobalComponentEventStatements(result, QStringLiteral("Transitionable"), {{"on_transition", kHide}});
    }
    // Searched only after the Chest and Transitionable edits, which can move the client block.
    // Without one, those edits still stand.
    const auto client = FindClientByLine(result);
    if (!client) return result;
    std::vector<QString> states = GetCustomChestCleanupStates(result, path);
    if (polled) {
        states.push_back(QStringLiteral("activated"));
        // Unlike the controller variant, polling here also covers "located", provided the script
        // shares that state.
        if (HasSharedState(result, "located")) states.push_back(QStringLiteral("located"));
    }
    if (states.empty()) return result;
    return InjectClientComponentEventStatements(result, client->first, client->second, QStringLiteral("StateMachine"),
                                                StateEvents(states, kHide))
        .first;
}

// Cuts the first matching component out of the client block. A missing client block, name or
// matching brace returns the text unchanged, so a block is never half removed.
QString Gen::RemoveClientComponentBlock(const QString& text, const QString& componentName) {
    const std::optional<ComponentBlock> client = FindComponentBlock(text, QStringLiteral("client"));
    if (!client || client->CloseBrace <= client->OpenBrace) return text;
    const QString needle = QStringLiteral("\n\t") + componentName;
    // The name as a whole word: "Chest" must not take "ChestDisplay".
    qsizetype at = client->OpenBrace;
    qsizetype match = -1;
    while ((at = IndexWithin(text, needle, at, client->CloseBrace)) >= 0) {
        const qsizetype after = at + needle.size();
        if (after < text.size() && (text[after].isSpace() || text[after] == QLatin1Char('{'))) {
            match = at;
            break;
        }
        // Steps past a name that merely starts the same way; without it the search would find that
        // place again and never end.
        ++at;
    }
    if (match < 0) return text;
    const qsizetype open = text.indexOf(QLatin1Char('{'), match + needle.size());
    if (open < 0 || open > client->CloseBrace) return text;
    const qsizetype close = FindMatchingBrace(text, open);
    if (close < 0 || close > client->CloseBrace) return text;
    // The line breaks after the block go with it, and the single one written below keeps its
    // neighbours on separate lines.
    qsizetype rest = close + 1;
    while (rest < text.size() && (text[rest] == QLatin1Char('\r') || text[rest] == QLatin1Char('\n'))) ++rest;
    return TrimEnd(text.left(match)) + QLatin1Char('\n') + text.mid(rest);
}

// The counterpart of InjectClientComponentEventStatements for blocks outside the client block; an
// absent one is appended to the end of the script. Only the text is returned, so positions a
// caller holds must be looked up again.
QString Gen::InjectGlobalComponentEventStatements(const QString& text, const QString& componentName,
                                                  const ScriptEventList& events) {
    const std::optional<ComponentBlock> block = FindComponentBlock(text, componentName);
    if (!block) return TrimEnd(text) + BuildGlobalComponentBlock(componentName, events);
    QString result = text;
    qsizetype close = block->CloseBrace;
    for (const auto& [event, statement] : events)
        std::tie(result, close) = InjectLifeEventStatement(result, block->OpenBrace, close, event, statement);
    return result;
}

// Written without indentation, as a top-level block. The two leading line breaks leave one blank
// line after the text the caller has trimmed.
QString Gen::BuildGlobalComponentBlock(const QString& componentName, const ScriptEventList& events) {
    QString block = QStringLiteral("\n\n") + componentName + QStringLiteral("\n{\n");
    for (const auto& [event, statement] : events)
        block += QLatin1Char('\t') + event + QStringLiteral(" = { ") + statement + QStringLiteral(" }\n");
    return block + QLatin1Char('}');
}

}  // namespace tw
