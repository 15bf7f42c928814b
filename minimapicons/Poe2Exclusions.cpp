// The second edition's exclusions: objects chosen by the skip patterns set
// the skip variable on construction, so no rarity tracker marks them.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/SkipGlobalMarkerTexts.h"
#include "common/gametext/GameTextEncoding.h"
#include "core/base/TwError.h"
#include "core/index/BundleIndex.h"
#include "minimapicons/MinimapIconSkipRules.h"

namespace tw {

using Gen = MinimapIconsLocalGenerator;

// Puts the skip statement in two places: the script's own BaseEvents component, then the
// BaseEvents inside its client block. The statement must already be gone from the text, which is
// why the caller strips the earlier forms first.
QString Gen::InjectPoe2GlobalMarkerSkipEvents(const QString& text) {
    const ScriptEventList pairs{{QStringLiteral("on_construction_complete"), BuildSkipGlobalMarkerStatement()}};
    const QString result = InjectGlobalComponentEventStatements(text, QStringLiteral("BaseEvents"), pairs);
    // Looks in result, not in text: the first injection can lengthen the script, and brace offsets
    // taken before it would point at the wrong characters.
    if (const std::optional<ComponentBlock> client = FindComponentBlock(result, QStringLiteral("client")))
        return InjectClientComponentEventStatements(result, client->OpenBrace, client->CloseBrace,
                                                    QStringLiteral("BaseEvents"), pairs)
            .first;
    // No complete client block was found, so a new one holding just the BaseEvents component is
    // appended after the trimmed end.
    return TrimEnd(result) + QStringLiteral("\n\nclient\n{\n") +
           BuildCustomCleanupComponentBlock(QStringLiteral("BaseEvents"), pairs) + QStringLiteral("\n}");
}

// Strips and injects again in each script matched by the skip patterns, and returns how many
// replacements were set.
std::int32_t Gen::AddPoe2GlobalMarkerSkipExclusionsAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map,
                                                         const SourceOverridesByPath* byPath,
                                                         const SourceOverridesByHash* byHash, std::stop_token token) {
    // Earlier forms first: the legacy block is the tail of the current one.
    const QString removed[] = {BuildSkipGlobalMarkerBlock(), BuildLegacySkipGlobalMarkerBlock(),
                               BuildMalformedSkipGlobalMarkerStatement(), BuildLegacySkipGlobalMarkerStatement(),
                               BuildSkipGlobalMarkerStatement()};
    std::int32_t count = 0;
    for (const QString& candidate :
         MinimapIconSkipRules::EnumerateMatchedPaths(index.FilePaths(), Poe2GlobalMarkerSkipPatterns())) {
        VuVereZaz::ThrowIfCancelled(token);
        const VuVereZaz::BundleFile* file = index.TryGetFile(candidate.toStdString());
        // Nothing is created for a path that the index cannot resolve.
        if (!file) continue;
        const QString read = DecodeText(ReadBundleFileBytesAsync(index, *file, byPath, byHash, token));
        QString text = read;
        for (const QString& piece : removed) text.replace(piece, QString());
        text = InjectPoe2GlobalMarkerSkipEvents(TrimEnd(text));
        // With force off, a script whose stripped and injected text equals what was read is
        // neither set nor counted.
        count += AddTextReplacement(map, candidate, read, text, false);
    }
    return count;
}

}  // namespace tw
