/*
 * Rewrites an object script so that it carries one current marker block. BuildPatchedContent
 * drives the work: it strips earlier output, updates a minimap icon the script already has, then
 * either merges statements into an existing "client" block or appends a new one. Both the writing
 * and the removal go through Fill and the same templates, which keeps the search patterns in step
 * with the text that is written. Static patterns are built once on first use; otherwise the
 * functions pass strings along and share no state.
 */
#include "beasts/BeastScriptBlocks.h"

#include <QRegularExpressionMatch>

#include <array>

#include "beasts/BeastsLocalGenerator.h"
#include "common/gamescript/ScriptRegex.h"
#include "common/gamescript/SkipGlobalMarkerTexts.h"
#include "common/gametext/GameTextHelpers.h"
#include "core/base/TwError.h"

namespace tw {
namespace {

// The names a block uses for one beast.
struct MarkerNames {
    QString variable;
    QString followState;
    QString objectPath;
};

// All three names come from one beast id, so the state, the variable and the spawned object belong
// together within a block.
MarkerNames NamesOf(const QString& beastId) {
    return {BeastsLocalGenerator::BuildBeastMarkerVariable(beastId),
            BeastsLocalGenerator::BuildBeastMarkerFollowState(beastId),
            BeastsLocalGenerator::BuildBeastMarkerObjectPath(beastId)};
}

QString ControllerBody(const MarkerNames& n) {
    return QString(BeastScriptBlocks::TierMarkerControllerBodyTemplate())
        .replace(u"__FOLLOW_STATE__"_qs, n.followState)
        .replace(u"__VARIABLE__"_qs, n.variable);
}

QString MarkerConstruction(const MarkerNames& n) {
    return QString(BeastScriptBlocks::TierMarkerConstructionStatementsTemplate())
        .replace(u"__VARIABLE__"_qs, n.variable)
        .replace(u"__FOLLOW_STATE__"_qs, n.followState)
        .replace(u"__MARKER_OBJECT_PATH__"_qs, n.objectPath);
}

// The member is set to null before the delayed Delete runs, and the object is held in a local
// until then. A wake event during the delay therefore finds no marker and spawns a new one, and
// the pending Delete still hits the old object.
QString MarkerDelete(const MarkerNames& n) {
    const QString& v = n.variable;
    return u"\t\t\tIfExists( this."_qs + v + u", () { local marker = this."_qs + v +
           u"; marker.HideMinimapIcon(); this."_qs + v + u" = null; Delay( 0.05, { marker.Delete(); } ); } );"_qs;
}

// The skip flag is written with or without a marker. TrimEnd drops the last line break because the
// templates put their own after "__CONSTRUCTION__".
QString Construction(const MarkerNames& n, bool marker) {
    QString text = BeastScriptBlocks::SkipStatement();
    if (marker) text += MarkerConstruction(n);
    return TrimEnd(text);
}

// With marker false, the body and delete placeholders become empty and may leave blank lines.
// Those blank lines are part of the block: FilledPattern calls this same function and expects them
// when the block is removed later.
QString Fill(const QString& blockTemplate, const MarkerNames& n, bool marker, const QString& effectPack) {
    QString text = blockTemplate;
    text.replace(u"__MARKER_BODY__"_qs, marker ? ControllerBody(n) : QString());
    text.replace(u"__CONSTRUCTION__"_qs, Construction(n, marker));
    text.replace(u"__MARKER_DELETE__"_qs, marker ? MarkerDelete(n) : QString());
    text.replace(u"__EFFECT_PACK__"_qs, effectPack);
    return text;
}

// Patterns of the generator's own blocks, filled for any marker id (which
// BuildMarkerId keeps to a-z, 0-9 and "_"), either marker flag and any pack.
QString FilledPattern(const QString& blockTemplate, bool marker) {
    static const QString kId = u"QQMARKERIDQQ"_qs;
    static const QString kPack = u"QQEFFECTPACKQQ"_qs;
    // The prefix, folder and suffix repeat what BeastMarkerNames.cpp builds. If one side changes
    // alone, blocks already written are no longer recognised.
    const MarkerNames names{u"tw_beast_marker_"_qs + kId, u"tw_beast_marker_"_qs + kId + u"_follow"_qs,
                            u"metadata/miscellaneousobjects/tw_beast_marker_"_qs + kId};
    // Escaping comes before the replacements; the other way round, the inserted character classes
    // would be matched as literal text. The pack class stops at the quote that ends the script
    // argument.
    return ScriptRegex::Escape(Fill(blockTemplate, names, marker, kPack))
        .replace(kId, u"[a-z0-9_]+"_qs)
        .replace(kPack, u"[^']*"_qs);
}

// Joins four variants: with and without the effect, each with and without a marker. The caller
// does not need to know which settings an earlier run used.
QString Alternatives(const QString& withEffect, const QString& withoutEffect, bool dropLeadingLf) {
    QStringList parts;
    for (const QString* t : {&withEffect, &withoutEffect})
        for (bool marker : {true, false}) {
            // A standalone template starts with a line break, but the scanner cuts the block from
            // the word "client", so that first character must go. Merged statements keep theirs,
            // since it was inserted with them.
            const QString text = dropLeadingLf ? t->mid(1) : *t;
            parts << u"(?:"_qs + FilledPattern(text, marker) + u")"_qs;
        }
    return parts.join(u'|');
}

// A whole block from "client" to its "}" that the generator wrote on its own.
const ScriptRegex& StandaloneBlockPattern() {
    // The anchors demand that the whole block is the generator's. If one member was added by hand,
    // the match fails and the block is handled as the script's own.
    static const ScriptRegex pattern(u"\\A(?:"_qs +
                                     Alternatives(BeastScriptBlocks::MarkerBlockTemplate(),
                                                  BeastScriptBlocks::IconOnlyMarkerBlockTemplate(), true) +
                                     u")\\z"_qs);
    return pattern;
}

// The statements the generator merged into a script's own "client" block.
const ScriptRegex& MergedStatementsPattern() {
    // There are no anchors here, because the statements sit among other members of the block.
    static const ScriptRegex pattern(Alternatives(BeastScriptBlocks::MergedClientMarkerBlockTemplate(),
                                                  BeastScriptBlocks::MergedClientIconOnlyMarkerBlockTemplate(), false));
    return pattern;
}

bool EffectApplies(const BeastTargetAppearance& appearance, const BeastTierSet& availableTiers) {
    return appearance.Tier && availableTiers.contains(*appearance.Tier);
}

}  // namespace

// A tier outside the enumeration falls back to yellow: value 9 gives
// ".../super_charge_yellow/avatar_minion.epk" and not a path with "9" in it.
QString BeastScriptBlocks::GetEffectPack(BeastTier tier) {
    const BeastTier named = IsDefinedTier(tier) ? tier : BeastTier::Yellow;
    return u"metadata/effects/microtransactions/misc/flaskeffects/tw_beasts/super_charge_"_qs +
           BeastsLocalGenerator::BuildTierId(named) + u"/avatar_minion.epk"_qs;
}

QString BeastScriptBlocks::BuildPatchedContent(const QString& text, const BeastTargetAppearance& appearance,
                                               const BeastTierSet& availableTiers) {
    // Cleaning must come first. Otherwise the "client" lookup below could find the generator's
    // earlier block and merge new statements into it.
    QString cleaned = TrimEnd(RemoveKnownMarkerBlocks(text));
    // Asked of the cleaned text, because the legacy golden block holds a "MinimapIcon" of its own
    // that must not count as the script's.
    const bool hasOwnIcon = FindComponentBlock(cleaned, u"MinimapIcon"_qs).has_value();
    if (hasOwnIcon) cleaned = ApplyNativeMinimapIcon(cleaned, appearance.Icon);
    // A custom target without a "Life" block gets no marker block; an icon the script already had
    // is still updated.
    if (appearance.IsCustom && !FindComponentBlock(cleaned, u"Life"_qs)) return cleaned;
    if (const auto client = FindComponentBlock(cleaned, u"client"_qs))
        return BuildPatchedCustomClientContent(cleaned, *client, appearance, hasOwnIcon, availableTiers);
    // The templates begin with a line break, so they can be appended straight to the trimmed text.
    // Without a tier, or when its pack is not among the available ones, the icon-only block is
    // used.
    if (EffectApplies(appearance, availableTiers))
        return cleaned + BuildMarkerBlock(GetEffectPack(*appearance.Tier), appearance.BeastId, !hasOwnIcon);
    return cleaned + BuildIconOnlyMarkerBlock(appearance.BeastId, !hasOwnIcon);
}

// The positions in client must come from this same cleaned text, since they are used as plain
// offsets.
QString BeastScriptBlocks::BuildPatchedCustomClientContent(const QString& cleaned, ComponentBlock client,
                                                           const BeastTargetAppearance& appearance,
                                                           bool hasOwnMinimapIcon, const BeastTierSet& availableTiers) {
    const QString merged =
        EffectApplies(appearance, availableTiers)
            ? BuildMergedClientMarkerBlock(GetEffectPack(*appearance.Tier), appearance.BeastId, !hasOwnMinimapIcon)
            : BuildMergedClientIconOnlyMarkerBlock(appearance.BeastId, !hasOwnMinimapIcon);
    // The text is split at the closing brace: "client\n{\n\tA\n}" becomes "client\n{\n\tA", the
    // merged statements, a line break and the original "}" with all that follows it.
    return TrimEnd(cleaned.left(client.CloseBrace)) + merged + u"\n"_qs + cleaned.mid(client.CloseBrace);
}

QString BeastScriptBlocks::BuildMarkerBlock(const QString& effectPack, const QString& beastId, bool marker) {
    return Fill(MarkerBlockTemplate(), NamesOf(beastId), marker, effectPack);
}

// The pack is passed empty because this template has no "__EFFECT_PACK__" to fill.
QString BeastScriptBlocks::BuildIconOnlyMarkerBlock(const QString& beastId, bool marker) {
    return Fill(IconOnlyMarkerBlockTemplate(), NamesOf(beastId), marker, QString());
}

QString BeastScriptBlocks::BuildMergedClientMarkerBlock(const QString& effectPack, const QString& beastId, bool marker) {
    return Fill(MergedClientMarkerBlockTemplate(), NamesOf(beastId), marker, effectPack);
}

QString BeastScriptBlocks::BuildMergedClientIconOnlyMarkerBlock(const QString& beastId, bool marker) {
    return Fill(MergedClientIconOnlyMarkerBlockTemplate(), NamesOf(beastId), marker, QString());
}

QString BeastScriptBlocks::BuildMarkerBlock(const QString& effectPack) {
    return QString(LegacyEffectBlockTemplate()).replace(u"__EFFECT_PACK__"_qs, effectPack);
}

QString BeastScriptBlocks::BuildConstructionStatements(const QString& beastId, bool marker) {
    return Construction(NamesOf(beastId), marker);
}

QString BeastScriptBlocks::BuildTierMarkerControllerBody(const QString& beastId) { return ControllerBody(NamesOf(beastId)); }

QString BeastScriptBlocks::BuildTierMarkerConstructionStatements(const QString& beastId) {
    return MarkerConstruction(NamesOf(beastId));
}

QString BeastScriptBlocks::BuildTierMarkerDeleteStatement(const QString& beastId) { return MarkerDelete(NamesOf(beastId)); }

// The "tw::" is needed: the member hides the free function of the same name, so an unqualified
// call would call itself without end.
QString BeastScriptBlocks::BuildSkipGlobalMarkerBlock() { return tw::BuildSkipGlobalMarkerBlock(); }

// Runs the pattern search first, then removes older blocks by exact text. The legacy effect block
// also holds "tw_beasts", but it matches neither pattern, so it passes through the first step
// unchanged and is caught by the loop.
QString BeastScriptBlocks::RemoveKnownMarkerBlocks(const QString& text) {
    QString result = RemoveTwBeastsMarkerBlocks(text);
    static constexpr std::array<BeastTier, 8> kLegacyOrder = {BeastTier::Red,   BeastTier::Magenta, BeastTier::Yellow,
                                                              BeastTier::Lime,  BeastTier::Black,   BeastTier::Crimson,
                                                              BeastTier::Cyan,  BeastTier::White};
    // The legacy text differs only in its effect pack, so each tier's block is built and searched
    // for in turn.
    for (BeastTier tier : kLegacyOrder) result.remove(BuildMarkerBlock(GetEffectPack(tier)), Qt::CaseSensitive);
    result.remove(BuildSkipGlobalMarkerBlock(), Qt::CaseSensitive);
    result.remove(LegacyGoldenMarkerBlock(), Qt::CaseSensitive);
    return result;
}

// Copies the text forward while leaving out the generator's parts. Everything before position is
// already copied or dropped, so each branch must append what it keeps before position moves on.
QString BeastScriptBlocks::RemoveTwBeastsMarkerBlocks(const QString& text) {
    static const QString kOwnMark = u"tw_beasts"_qs;
    static const QString kClient = u"client"_qs;
    if (!text.contains(kOwnMark)) return text;
    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    while (true) {
        const qsizetype word = text.indexOf(kClient, position);
        if (word < 0) {
            result += QStringView(text).mid(position);
            break;
        }
        const qsizetype afterWord = word + kClient.size();
        qsizetype brace = afterWord;
        while (brace < text.size() && text[brace].isSpace()) ++brace;
        // The value -1 covers both a "client" that is not followed by a brace, such as
        // "client_id", and a block that is not closed.
        const int end = brace < text.size() && text[brace] == u'{' ? FindMatchingBraceEnd(text, int(brace)) : -1;
        if (end < 0) {
            result += QStringView(text).mid(position, afterWord - position);
            // Only the word is passed over, so a later "client" is still examined.
            position = afterWord;
            continue;
        }
        const QString block = text.mid(word, end - word);
        if (!block.contains(kOwnMark)) {
            // A block without the mark is copied whole, so the word "client" inside it is not
            // looked at again.
            result += QStringView(text).mid(position, end - position);
        } else if (StandaloneBlockPattern().IsMatch(block)) {
            result += QStringView(text).mid(position, word - position);
        } else {
            // A block of the script's own: only the statements merged into it go.
            result += QStringView(text).mid(position, word - position);
            result += MergedStatementsPattern().ReplaceAll(block, u"");
        }
        position = end;
    }
    return result;
}

std::optional<ComponentBlock> BeastScriptBlocks::FindComponentBlock(const QString& text, const QString& name) {
    if (name.isEmpty()) VuVereZaz::Throw(VuVereZaz::ErrorKind::ArgumentNull, "Value cannot be null.", "componentName");
    // The name must be the first text on its line, so "MyLife {" is not found when looking for
    // "Life". Escape keeps special characters in the name literal.
    const ScriptRegex pattern(u"(?m)^\\s*"_qs + ScriptRegex::Escape(name) + u"\\s*\\{"_qs);
    const QRegularExpressionMatch match = pattern.Match(text);
    if (!match.hasMatch()) return std::nullopt;
    // The match may begin on blank lines above the name, because "\\s" also takes line breaks, so
    // the brace is located separately.
    const qsizetype open = text.indexOf(u'{', match.capturedStart());
    if (open < 0) return std::nullopt;
    const int end = FindMatchingBraceEnd(text, int(open));
    if (end < 0) return std::nullopt;
    // The end is one past the brace, hence the minus one: "Life { }" gives OpenBrace 5 and
    // CloseBrace 7.
    return ComponentBlock{std::int32_t(open), std::int32_t(end - 1)};
}

// Counts depth from the opening brace: for "{a{b}c}" it goes 1, 2, 1, 0 and the result is 7. A
// start outside the text, or text that ends before depth returns to zero, gives -1.
int BeastScriptBlocks::FindMatchingBraceEnd(const QString& text, int start) {
    if (start < 0 || start >= text.size()) return -1;
    int depth = 0;
    const QChar* chars = text.constData();
    for (qsizetype i = start; i < text.size(); ++i) {
        if (chars[i] == u'{') {
            ++depth;
        } else if (chars[i] == u'}') {
            --depth;
            if (depth == 0) return int(i + 1);
        }
    }
    return -1;
}

QString BeastScriptBlocks::ApplyNativeMinimapIcon(const QString& text, std::int32_t icon) {
    static const ScriptRegex kHasIcon(u"(?m)^\\s*icon\\s*="_qs);
    static const ScriptRegex kIconLine(u"(?m)^(\\s*)icon\\s*=.*$"_qs);
    static const ScriptRegex kHasViewDistance(u"(?m)^\\s*view_distance\\s*="_qs);
    static const ScriptRegex kViewDistanceLine(u"(?m)^(\\s*)view_distance\\s*=.*$"_qs);
    static const QString kViewDistance = u"view_distance = \"9999\""_qs;

    const QString number = QString::number(icon);
    const auto block = FindComponentBlock(text, u"MinimapIcon"_qs);
    if (!block) return text;
    // The section includes both braces. The insertions below depend on that: index 1 is just after
    // "{" and size minus one is just before "}".
    QString section = text.mid(block->OpenBrace, block->CloseBrace - block->OpenBrace + 1);
    if (kHasIcon.IsMatch(section)) {
        // Each matching line is rewritten with its leading whitespace kept, so existing
        // indentation survives.
        section = kIconLine.ReplaceAll(section, [&](const QRegularExpressionMatch& m) {
            return m.captured(1) + u"icon = "_qs + number;
        });
    } else {
        section.insert(1, u"\n\ticon = "_qs + number);
    }
    if (kHasViewDistance.IsMatch(section)) {
        section = kViewDistanceLine.ReplaceAll(section,
                                               [&](const QRegularExpressionMatch& m) { return m.captured(1) + kViewDistance; });
    } else {
        // For "{\n}" and icon 5, the section is now "{\n\ticon = 5\n}"; this adds a blank line and
        // then the view distance before the brace.
        section.insert(section.size() - 1, u"\n\t"_qs + kViewDistance + u"\n"_qs);
    }
    return text.left(block->OpenBrace) + section + text.mid(block->CloseBrace + 1);
}

}  // namespace tw
