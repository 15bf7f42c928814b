// The controller texts a custom marker writes into its targets, the texts of
// earlier versions that are rebuilt only to be removed, and the chest state
// selection. Every text is exact: earlier output is found by equality.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/ScriptRegex.h"
#include "common/gamescript/ScriptTemplate.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "minimapicons/MinimapIconSettingsStore.h"

#include <QRegularExpressionMatchIterator>

#include <algorithm>
#include <initializer_list>

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

// Builds the script texts that make a custom marker follow its target, and the patterns that strip
// generated handlers again. MarksOf derives the names and statements for a path, and Fill puts
// them into fixed templates. In the resulting script, construction or wake-up spawns the marker
// and starts a follow timer; a tick that finds the marker moves it, renews its expiry and starts
// the next tick. Life deletes set a flag that the construction text tests, so a finished target
// gets no new marker. Chest cleanup adds that delete to the components and states found in the
// target's content.
QString Str(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// Replaces each "$X" mark by its value in one pass, so inserted texts are
// never scanned again. Marks without a value stay as written.
QString Fill(const QString& templ, std::initializer_list<std::pair<char16_t, QString>> values) {
    QString out;
    out.reserve(templ.size() * 2);
    for (qsizetype i = 0; i < templ.size(); ++i) {
        // A '$' at the very end is copied, since no mark character follows it. With V given as
        // "x", the template "$V $Z" becomes "x $Z".
        if (templ[i] == QLatin1Char('$') && i + 1 < templ.size()) {
            const char16_t mark = templ[i + 1].unicode();
            const auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == mark; });
            if (value != values.end()) {
                out.append(value->second);
                // Moves onto the mark character; the loop's own increment then moves past it.
                ++i;
                continue;
            }
        }
        out.append(templ[i]);
    }
    return out;
}

// CustomMarkerTargets.cpp defines the same prefix for its path classes. The two have to stay
// equal, or suppression and classification would cover different paths.
constexpr std::u16string_view kDeepwaterPrefix = u"metadata/chests/leaguedeepwater/";
constexpr std::u16string_view kDeepwaterBasePath = u"metadata/chests/leaguedeepwater/deepwaterchestbase.ot";

// The values derived from one marker path, computed once per text.
struct Marks {
    // V is the marker variable, F the follow state, D the deleted flag, O the object path, S the
    // base marker suppression, L the life delete, and K is S followed by L. The templates use the
    // same letters as marks.
    QString V, F, D, O, S, L, K;
};

// The marker is copied to a local first, because the field is already null when the delayed Delete
// runs. Clearing the field at once makes other handlers see no marker. No deleted flag is set
// here, so a later construction text may spawn a new one.
QString TemporaryDelete(const QString& v) {
    return QStringLiteral("IfExists( this.") + v + QStringLiteral(", () { local marker = this.") + v +
           QStringLiteral("; marker.HideMinimapIcon(); this.") + v +
           QStringLiteral(" = null; Delay( 0.05, { marker.Delete(); } ); } );");
}

// The flag is set before the IfExists and outside it, so it is set even when no marker exists at
// that moment. The construction text tests it before it spawns or moves a marker.
QString LifeDelete(const QString& v, const QString& d) {
    return QStringLiteral("this.") + d + QStringLiteral(" = true; ") + TemporaryDelete(v);
}

// K needs S and L to be filled first. Deepwater paths cause no recursion here, because the
// suppression builder goes through BuildCustomLifeDeleteStatement and not through MarksOf.
Marks MarksOf(const QString& path) {
    Marks m;
    m.V = Gen::BuildCustomMarkerVariable(path);
    m.F = m.V + QStringLiteral("_follow");
    m.D = m.V + QStringLiteral("_deleted");
    m.O = Gen::BuildCustomMarkerObjectPath(path);
    m.S = Gen::BuildInheritedDeepwaterBaseMarkerSuppressionStatements(path);
    m.L = LifeDelete(m.V, m.D);
    m.K = m.S + m.L;
    return m;
}

// The suppression stands outside the flag test and so runs even for a deleted marker. An existing
// marker is moved and renewed instead of spawned again, so running the text twice adds no second
// one. The expiry of 2.0 is far longer than the follow interval of 0.01: a marker object that
// handles tw_marker_expire lives while ticks arrive and goes soon after they stop.
const QString& ConstructionTemplate() {
    static const QString text = ScriptTemplate(uR"($S
→→→→IfExists( this.$D, {}, ()
→→→→{
→→→→this.tw_minimap_icons_skip_global_marker = this;
→→→→IfExists( this.$V, ()
→→→→{
→→→→→$V.SetLocation( this.GetLocation(), 1 );
→→→→→$V.StartStateTimer( tw_marker_expire, 2.0 );
→→→→→StartStateTimer( $F, 0.01 );
→→→→}, ()
→→→→{
→→→→→this.$V = SpawnObject( '$O' );
→→→→→$V.SetLocation( this.GetLocation(), 1 );
→→→→→$V.StartStateTimer( tw_marker_expire, 2.0 );
→→→→→StartStateTimer( $F, 0.01 );
→→→→} );
→→→→} );)");
    return text;
}

// Keeps a target that is already dead from getting a marker when its construction text runs.
const QString& AliveWrapTemplate() {
    static const QString text = ScriptTemplate(uR"(→→→IfAlive(
→→→{
$C
→→→} );)");
    return text;
}

// The statements are needed in both handlers: the Poe1 marker object deletes itself on sleep, so
// waking has to build it again.
const QString& ConstructionEventsTemplate() {
    static const QString text = ScriptTemplate(uR"(→BaseEvents
→{
→→on_construction_complete =
→→{
$C
→→}

→→on_wake =
→→{
$C
→→}
→})");
    return text;
}

// The defined state, the handler name and the timer started by the construction text must all
// carry the same $F, or the ticks would not reach this handler.
const QString& ControllerBodyTemplate() {
    static const QString text = ScriptTemplate(uR"(→StateMachine
→{
→→define_state = "$F"

→→on_timer_$F =
→→{
$T
→→}
→})");
    return text;
}

// Once delve_chest_open is 1, $K deletes the marker and starts no timer, so following ends. Until
// then the basic follow text in $B runs.
const QString& DelveFollowTemplate() {
    static const QString text = ScriptTemplate(uR"(→→→IfState( delve_chest_open, 1, ()
→→→{
→→→→$K
→→→}, ()
→→→{
$B
→→→} );)");
    return text;
}

// The outer IfExists has no second branch: if the marker is gone when a tick begins, nothing
// restarts the timer and following stops. When activated is 1, $K sets the flag and deletes the
// marker. $C is reached just when the marker is missing at the inner test.
const QString& DeepwaterFollowTemplate() {
    static const QString text = ScriptTemplate(uR"($S
→→→IfExists( this.$V, ()
→→→{
→→→→IfState( activated, 1, ()
→→→→{
→→→→→$K
→→→→}, ()
→→→→{
→→→→→IfExists( this.$V, ()
→→→→→{
→→→→→→$V.SetLocation( this.GetLocation(), 1 );
→→→→→→$V.StartStateTimer( tw_marker_expire, 2.0 );
→→→→→→StartStateTimer( $F, 0.01 );
→→→→→}, ()
→→→→→{
$C
→→→→→} );
→→→→} );
→→→} );)");
    return text;
}

// Unlike in the deepwater text, a missing marker leads to $C, which spawns a new one and restarts
// the timer. With the deleted flag set, $C starts no timer and the loop ends.
const QString& BasicFollowTemplate() {
    static const QString text = ScriptTemplate(uR"($S
→→→IfExists( this.$V, ()
→→→{
→→→→$V.SetLocation( this.GetLocation(), 1 );
→→→→$V.StartStateTimer( tw_marker_expire, 2.0 );
→→→→StartStateTimer( $F, 0.01 );
→→→}, ()
→→→{
$C
→→→} );)");
    return text;
}

// Has no on_wake handler, unlike the current events text. It must stay as it is when the current
// template changes, because it has to equal output already written.
const QString& LegacyConstructionEventsTemplate() {
    static const QString text = ScriptTemplate(uR"(→BaseEvents
→{
→→on_construction_complete =
→→{
$C
→→}
→})");
    return text;
}

// Uses the delete that sets the flag, so a follow tick after death cannot spawn the marker again.
const QString& LifeEventsTemplate() {
    static const QString text = ScriptTemplate(uR"(→Life
→{
→→on_death = { $L }
→})");
    return text;
}

// Holds both components in one text with an empty line between them, whereas the current pieces
// are added singly.
const QString& LegacyChestCleanupTemplate() {
    static const QString text = ScriptTemplate(uR"(
→InteractionAction
→{
→→on_interaction_stopped = { $L }
→}

→Transitionable
→{
→→on_transition = { $L }
→→create_transitioned = { $L }
→})");
    return text;
}

// Starts with a line break, like the other pieces, so that pieces can be joined without a
// separator.
const QString& ChestPieceTemplate() {
    static const QString text = ScriptTemplate(uR"(
→Chest
→{
→→on_open = { $L }
→})");
    return text;
}

const QString& InteractionPieceTemplate() {
    static const QString text = ScriptTemplate(uR"(
→InteractionAction
→{
→→on_interaction_stopped = { $L }
→})");
    return text;
}

const QString& TransitionablePieceTemplate() {
    static const QString text = ScriptTemplate(uR"(
→Transitionable
→{
→→on_transition = { $L }
→→create_transitioned = { $L }
→})");
    return text;
}

// $X has no indentation here because BuildCustomChestStateCleanupLines puts two tabs before each
// line.
const QString& StateMachinePieceTemplate() {
    static const QString text = ScriptTemplate(uR"(
→StateMachine
→{
$X
→})");
    return text;
}

QString Construction(const Marks& m) {
    return Fill(ConstructionTemplate(), {{u'S', m.S}, {u'D', m.D}, {u'V', m.V}, {u'F', m.F}, {u'O', m.O}});
}

QString Construction(const Marks& m, bool insideLife) {
    const QString plain = Construction(m);
    return insideLife ? Fill(AliveWrapTemplate(), {{u'C', plain}}) : plain;
}

// v and f are separate from m because callers of the public timer body builder choose them, while
// S comes from the path.
QString BasicFollow(const Marks& m, const QString& v, const QString& f, const QString& c) {
    return Fill(BasicFollowTemplate(), {{u'S', m.S}, {u'V', v}, {u'F', f}, {u'C', c}});
}

QString ControllerBody(const QString& path, const Marks& m) {
    return Fill(ControllerBodyTemplate(),
                {{u'F', m.F}, {u'T', Gen::BuildCustomMarkerFollowTimerBody(path, m.V, m.F)}});
}

}  // namespace

// The removal patterns in this file look for this prefix followed by characters from a-f and 0-9.
// A change to the prefix or to the form of the id would leave older handlers unmatched.
QString Gen::BuildCustomMarkerVariable(const QString& path) {
    return QStringLiteral("tw_custom_minimap_marker_") + BuildCustomMarkerId(path);
}

// Has to equal F in MarksOf, which appends the same suffix itself.
QString Gen::BuildCustomMarkerFollowState(const QString& path) {
    return BuildCustomMarkerVariable(path) + QStringLiteral("_follow");
}

// Has to equal D in MarksOf; otherwise a delete would set a flag that the construction text does
// not test.
QString Gen::BuildCustomMarkerDeletedVariable(const QString& path) {
    return BuildCustomMarkerVariable(path) + QStringLiteral("_deleted");
}

QString Gen::BuildCustomTemporaryDeleteStatement(const QString& path) {
    return TemporaryDelete(BuildCustomMarkerVariable(path));
}

// This older form sets no deleted flag, which makes it the same text as the temporary delete.
QString Gen::BuildLegacyCustomLifeDeleteStatement(const QString& path) {
    return BuildCustomTemporaryDeleteStatement(path);
}

QString Gen::BuildCustomLifeDeleteStatement(const QString& path) {
    const QString v = BuildCustomMarkerVariable(path);
    return LifeDelete(v, v + QStringLiteral("_deleted"));
}

// Gives a deepwater marker a statement that deletes the marker of the shared base chest, so a
// target carrying both keeps its own. The result is empty for other paths and for the base path,
// which would otherwise delete its own marker. It ends in a line break so that statements can
// follow directly.
QString Gen::BuildInheritedDeepwaterBaseMarkerSuppressionStatements(const QString& path) {
    const QString p = MinimapIconSettingsStore::NormalizePath(path);
    // The base path test compares its argument as given, so it needs the normalized p.
    if (!StartsWithOrdinalIgnoreCase(p, kDeepwaterPrefix) || IsPoe1DeepwaterBaseMarkerPath(p)) return QString();
    return QStringLiteral("\t\t\t\t") + BuildCustomLifeDeleteStatement(Str(kDeepwaterBasePath)) + QLatin1Char('\n');
}

// Outside the deepwater chests S is empty, and this equals BuildCustomLifeDeleteStatement.
QString Gen::BuildCustomPermanentDeleteStatement(const QString& path) { return MarksOf(path).K; }

QString Gen::BuildCustomConstructionStatements(const QString& path, bool insideLife) {
    return Construction(MarksOf(path), insideLife);
}

QString Gen::BuildCustomConstructionEventsBlock(const QString& statements) {
    return Fill(ConstructionEventsTemplate(), {{u'C', statements}});
}

QString Gen::BuildCustomConstructionEventsBlockForTarget(const QString& path, bool insideLife) {
    return BuildCustomConstructionEventsBlock(BuildCustomConstructionStatements(path, insideLife));
}

QString Gen::BuildLegacyCustomConstructionEventsBlock(const QString& statements) {
    return Fill(LegacyConstructionEventsTemplate(), {{u'C', statements}});
}

// Just the events block is the old one. The statements come from the current builder, so a change
// there also changes what this text can match.
QString Gen::BuildLegacyCustomConstructionEventsBlockForTarget(const QString& path, bool insideLife) {
    return BuildLegacyCustomConstructionEventsBlock(BuildCustomConstructionStatements(path, insideLife));
}

QString Gen::BuildCustomLifeEventsBlock(const QString& path) {
    return Fill(LifeEventsTemplate(), {{u'L', BuildCustomLifeDeleteStatement(path)}});
}

// The path class picks the text: delve chest paths without .ot poll delve_chest_open, the listed
// deepwater chests poll activated, and other paths take the basic text.
QString Gen::BuildCustomMarkerFollowTimerBody(const QString& path, const QString& markerVariable,
                                              const QString& followState) {
    const Marks m = MarksOf(path);
    // Built without the IfAlive wrap. The end is trimmed because the templates put their own line
    // break after $C.
    const QString c = TrimEnd(Construction(m));
    if (IsPoe1VirtualDelveChestCustomMarker(path)) {
        return Fill(DelveFollowTemplate(), {{u'K', m.K}, {u'B', BasicFollow(m, markerVariable, followState, c)}});
    }
    if (ShouldPollDeepwaterActivatedForCustomMarker(path)) {
        return Fill(DeepwaterFollowTemplate(),
                    {{u'S', m.S}, {u'V', markerVariable}, {u'K', m.K}, {u'F', followState}, {u'C', c}});
    }
    return BasicFollow(m, markerVariable, followState, c);
}

QString Gen::BuildCustomObjectControllerBody(const QString& path) { return ControllerBody(path, MarksOf(path)); }

// Adds a client block around the controller and the construction events, while
// BuildCustomObjectControllerBody returns the bare StateMachine block.
QString Gen::BuildCustomObjectControllerBlock(const QString& path, bool insideLife) {
    const Marks m = MarksOf(path);
    return QStringLiteral("\nclient\n{\n") + ControllerBody(path, m) + QLatin1Char('\n') +
           BuildCustomConstructionEventsBlock(Construction(m, insideLife)) + QStringLiteral("\n}");
}

// Has no client wrapper and ends with the on_death block. That block takes L and not K, so it
// holds no base marker suppression.
QString Gen::BuildLegacyCustomObjectControllerBody(const QString& path, bool insideLife) {
    const Marks m = MarksOf(path);
    return ControllerBody(path, m) + QLatin1Char('\n') +
           BuildLegacyCustomConstructionEventsBlock(Construction(m, insideLife)) + QLatin1Char('\n') +
           Fill(LifeEventsTemplate(), {{u'L', m.L}});
}

// Adds a piece just for components the content already has, in a fixed order. Content with Chest
// and Transitionable but no InteractionAction gets on_open, then the two transition handlers. The
// result is empty for paths outside metadata/chests/ or when nothing fits.
QString Gen::BuildCustomChestCleanupBody(const QString& content, const QString& path, bool withStates) {
    if (!IsChestMarkerPath(path)) return QString();
    const QString l = BuildCustomLifeDeleteStatement(path);
    QString body;
    if (FindComponentBlock(content, QStringLiteral("Chest"))) body += Fill(ChestPieceTemplate(), {{u'L', l}});
    if (FindComponentBlock(content, QStringLiteral("InteractionAction")))
        body += Fill(InteractionPieceTemplate(), {{u'L', l}});
    if (FindComponentBlock(content, QStringLiteral("Transitionable")))
        body += Fill(TransitionablePieceTemplate(), {{u'L', l}});
    if (withStates) {
        const std::vector<QString> states = GetCustomChestCleanupStates(content, path);
        // With no states the piece would be an empty StateMachine block, so it is left out.
        if (!states.empty())
            body += Fill(StateMachinePieceTemplate(), {{u'X', BuildCustomChestStateCleanupLines(states, l)}});
    }
    return body;
}

QString Gen::BuildLegacyCustomChestCleanupBody(const QString& path) {
    if (!IsChestMarkerPath(path)) return QString();
    return Fill(LegacyChestCleanupTemplate(), {{u'L', BuildCustomLifeDeleteStatement(path)}});
}

// The states "activated" and "open" give two lines, on_or_create_state_activated_1 and
// on_or_create_state_open_1, with the same statement. The last line break is trimmed because the
// template supplies one.
QString Gen::BuildCustomChestStateCleanupLines(const std::vector<QString>& states, const QString& statement) {
    QString lines;
    for (const QString& state : states)
        lines += QStringLiteral("\t\ton_or_create_state_") + state + QStringLiteral("_1 = { ") + statement +
                 QStringLiteral(" }\n");
    return TrimEnd(lines);
}

std::vector<QString> Gen::ExtractSharedStates(const QString& text) {
    static const ScriptRegex sharedStates(QStringLiteral("define_shared_state\\s*=\\s*\"(?<states>[^\"]*)\""),
                                          ScriptRegex::Case::Ignore);
    static const QRegularExpression separators(QStringLiteral("[;\\r\\n\\t ]"));
    std::vector<QString> states;
    QRegularExpressionMatchIterator matches = sharedStates.Expression().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        for (const QString& piece : match.captured(QStringLiteral("states")).split(separators)) {
            const QString state = piece.trimmed();
            // Splitting "activated; open" at the semicolon and at the blank leaves an empty piece
            // between them, which is dropped here. Order and duplicates are kept.
            if (!state.isEmpty()) states.push_back(state);
        }
    }
    return states;
}

// Compares whole names, so "open" is not found in a list that holds just "opened".
bool Gen::HasSharedState(const QString& text, const QString& state) {
    const std::vector<QString> states = ExtractSharedStates(text);
    return std::any_of(states.begin(), states.end(), [&](const QString& s) { return EqualsOrdinalIgnoreCase(s, state); });
}

// Looks at value 1 alone: on_state_open_1 = { HideMinimapIcon(); } counts for "open",
// on_state_open_2 does not. The search ends at the first closing brace, so a call after a nested
// block is not seen.
bool Gen::StateHidesMinimapIcon(const QString& text, const QString& state) {
    const QRegularExpression pattern(QStringLiteral("(?ms)\\b(?:on_or_create_state|on_state|create_state)_") +
                                     ScriptRegex::Escape(state) +
                                     QStringLiteral("_1\\s*=\\s*\\{[^}]*\\bHideMinimapIcon\\s*\\("));
    return pattern.match(text).hasMatch();
}

std::vector<QString> Gen::GetCustomChestCleanupStates(const QString& text, const QString& path) {
    const QString p = MinimapIconSettingsStore::NormalizePath(path);
    const std::vector<QString> shared = ExtractSharedStates(text);
    const auto sharesState = [&](QStringView state) {
        return std::any_of(shared.begin(), shared.end(), [&](const QString& s) { return EqualsOrdinalIgnoreCase(s, state); });
    };
    std::vector<QString> states;
    const auto add = [&](const QString& state) {
        if (std::none_of(states.begin(), states.end(), [&](const QString& s) { return EqualsOrdinalIgnoreCase(s, state); }))
            states.push_back(state);
    };
    // Added first in this fixed spelling: if a deepwater script shares "Activated", the loop below
    // finds it present and the result keeps "activated".
    if (StartsWithOrdinalIgnoreCase(p, kDeepwaterPrefix) && sharesState(u"activated")) add(QStringLiteral("activated"));
    if (StartsWithOrdinalIgnoreCase(p, u"metadata/terrain/leagues/deepwater/objects/deepwateranchor") && sharesState(u"located"))
        add(QStringLiteral("located"));
    static const QStringView kOpeningStates[] = {u"activated", u"opened",           u"open",        u"chest_opened",
                                                 u"delve_chest_open", u"door_opened", u"take", u"collected"};
    for (const QString& state : shared) {
        const bool opening = std::any_of(std::begin(kOpeningStates), std::end(kOpeningStates),
                                         [&](QStringView s) { return EqualsOrdinalIgnoreCase(s, state); });
        // A state outside the list still counts if its handler already hides the icon, which is
        // why the script text is needed here.
        if (opening || StateHidesMinimapIcon(text, state)) add(state);
    }
    // Sorting makes the generated text independent of the order in which the script declares its
    // states, as lookup by equality needs.
    std::sort(states.begin(), states.end(), OrdinalIgnoreCaseLess{});
    return states;
}

ScriptEventList Gen::BuildStateCleanupEvents(const QString& state, const QString& statement) {
    ScriptEventList events{{QStringLiteral("on_or_create_state_") + state + QStringLiteral("_1"), statement}};
    // "Take" gives on_or_create_state_Take_1 and also on_state_take_2, the second in fixed
    // spelling. Other states give one event.
    if (state.compare(QLatin1String("take"), Qt::CaseInsensitive) == 0 && state.size() == 4)
        events.emplace_back(QStringLiteral("on_state_take_2"), statement);
    return events;
}

// Matches on_state_ handlers whose body is the bare HideMinimapIcon call or names a custom marker
// variable. The body may hold no braces, so handlers with nested blocks stay.
QString Gen::RemoveGeneratedStateCleanupEvents(const QString& text) {
    static const ScriptRegex pattern(QString::fromUtf16(
        uR"((?m)^\s*on_state_[A-Za-z0-9_+-]+_[0-9-]+\s*=\s*\{\s*(?:HideMinimapIcon\(\);|[^{}]*tw_custom_minimap_marker_[a-f0-9]+[^{}]*)\s*\}\s*(?:\r?\n)?)"));
    return pattern.ReplaceAll(text, u"");
}

// Here the hide call may stand among other statements, and the whole handler goes with it. The
// state pattern above accepts that call just on its own.
QString Gen::RemoveGeneratedInteractionCleanupEvents(const QString& text) {
    static const ScriptRegex pattern(QString::fromUtf16(
        uR"((?m)^\s*on_interaction_(?:started|stopped)\s*=\s*\{[^{}]*(?:HideMinimapIcon\(\);|tw_custom_minimap_marker_[a-f0-9]+)[^{}]*\}\s*(?:\r?\n)?)"));
    return pattern.ReplaceAll(text, u"");
}

// Has to run before RemoveLegacyCustomMarkerDeleteStatements. That one would take the IfExists out
// of the handler, and this pattern would no longer match what is left.
QString Gen::RemoveLegacySpawnedDeadCustomDelete(const QString& text) {
    static const ScriptRegex pattern(
        QString::fromUtf16(
            uR"(\r?\n\s*on_spawned_dead\s*=\s*\{\s*IfExists\(\s*this\.tw_custom_minimap_marker_[a-f0-9]+,\s*\(\)\s*\{\s*tw_custom_minimap_marker_[a-f0-9]+\.Delete\(\);\s*\}\s*\);\s*\})"),
        ScriptRegex::Case::Ignore);
    return pattern.ReplaceAll(text, u"");
}

// Removes the statement but leaves the handler around it. The current delete does not match,
// because its block begins with a local copy and not with the Delete call.
QString Gen::RemoveLegacyCustomMarkerDeleteStatements(const QString& text) {
    static const ScriptRegex pattern(
        QString::fromUtf16(
            uR"(IfExists\(\s*this\.tw_custom_minimap_marker_[a-f0-9]+,\s*\(\)\s*\{\s*tw_custom_minimap_marker_[a-f0-9]+\.Delete\(\);\s*\}\s*\);\s*)"),
        ScriptRegex::Case::Ignore);
    return pattern.ReplaceAll(text, u"");
}

}  // namespace tw
