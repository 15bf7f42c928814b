// Finding blocks in object scripts by counting braces.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/ScriptRegex.h"

#include <QRegularExpression>

#include <unordered_map>

namespace tw {

using Gen = MinimapIconsLocalGenerator;

// Returns the index of the brace that closes the one at open, or -1 when open is out of range or
// the text ends first. In "a{b{c}d}" with open 1, the brace at 5 lowers the depth from 2 to 1 and
// the one at 7 is returned.
qsizetype Gen::FindMatchingBrace(QStringView text, qsizetype open) {
    if (open < 0 || open >= text.size()) return -1;
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            if (depth == 1) return i;
            --depth;
        }
    }
    return -1;
}

// Takes the first line that starts with the name, at whatever nesting depth. A missing or unclosed
// block gives nothing.
std::optional<ComponentBlock> Gen::FindComponentBlock(const QString& text, const QString& name) {
    // A handful of names is looked up over and over: each thread keeps its patterns.
    thread_local std::unordered_map<QString, QRegularExpression> patterns;
    auto found = patterns.find(name);
    if (found == patterns.end()) {
        QRegularExpression pattern(QStringLiteral("(?m)^\\s*") + ScriptRegex::Escape(name) + QStringLiteral("\\s*\\{"));
        pattern.optimize();
        found = patterns.emplace(name, std::move(pattern)).first;
    }
    const QRegularExpressionMatch match = found->second.match(text);
    if (!match.hasMatch()) return std::nullopt;
    // The match may start at blank lines before the name, so the brace is searched from there.
    const qsizetype open = text.indexOf(QLatin1Char('{'), match.capturedStart());
    if (open < 0) return std::nullopt;
    const qsizetype close = FindMatchingBrace(text, open);
    if (close < 0) return std::nullopt;
    // Both offsets point at the braces themselves and go stale once the text before them changes.
    return ComponentBlock{std::int32_t(open), std::int32_t(close)};
}

}  // namespace tw
