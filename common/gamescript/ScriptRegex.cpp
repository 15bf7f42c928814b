/*
 * Holds one compiled QRegularExpression that the constructor checks and the const methods then
 * match, test or replace with. Both replacements share one loop over the global matches, the
 * literal form being a callback that ignores its match.
 */
#include "common/gamescript/ScriptRegex.h"

#include "core/base/TwError.h"

#include <QRegularExpressionMatchIterator>

namespace tw {

ScriptRegex::ScriptRegex(const QString& pattern, Case matchCase)
    : expression_(pattern, matchCase == Case::Ignore ? QRegularExpression::CaseInsensitiveOption
                                                     : QRegularExpression::NoPatternOption) {
    // QRegularExpression reports a bad pattern only through isValid and would then just match
    // nothing, so the mistake is raised here.
    if (!expression_.isValid())
        VuVereZaz::Throw(VuVereZaz::ErrorKind::InvalidOperation,
                         "The script pattern '" + pattern.toStdString() +
                             "' does not compile: " + expression_.errorString().toStdString() + ".");
    // Compiles the pattern now, which Qt otherwise puts off until later use.
    expression_.optimize();
}

QRegularExpressionMatch ScriptRegex::Match(const QString& text, qsizetype from) const {
    return expression_.match(text, from);
}

bool ScriptRegex::IsMatch(const QString& text) const { return expression_.match(text).hasMatch(); }

QString ScriptRegex::ReplaceAll(const QString& text, QStringView replacement) const {
    return ReplaceAll(text, [&](const QRegularExpressionMatch&) { return replacement.toString(); });
}

QString ScriptRegex::ReplaceAll(const QString& text,
                                const std::function<QString(const QRegularExpressionMatch&)>& build) const {
    QRegularExpressionMatchIterator matches = expression_.globalMatch(text);
    if (!matches.hasNext()) return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Appends the gap since the last match, then the replacement. For "a1b2" with each digit
        // replaced by "#", the pieces are "a", "#", "b", "#" and an empty tail.
        out.append(QStringView(text).mid(copied, match.capturedStart() - copied));
        out.append(build(match));
        copied = match.capturedEnd();
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

QString ScriptRegex::Escape(QStringView text) { return QRegularExpression::escape(text); }

}  // namespace tw
