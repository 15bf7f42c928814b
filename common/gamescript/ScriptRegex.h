// Regular expressions over game scripts. Each pattern is built once (keep the
// object in a function-local static) and checked valid when it is built.
//
// Matching rules the generators rely on: case-sensitive unless asked; no
// Unicode properties, so \s, \w and \b stay ASCII as the scripts are; '.'
// matches anything but LF (CR included) and a multiline '$' stands only
// before LF. Replacements are built from captured groups and literal text,
// never from a "$1" template, so inserted text is never reinterpreted.
// Immutable after construction; safe to share between threads.
#pragma once

#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>
#include <QStringView>

#include <functional>

namespace tw {

class ScriptRegex {
public:
    enum class Case { Sensitive, Ignore };

    // Throws TwError InvalidOperation naming the pattern when it does not compile.
    explicit ScriptRegex(const QString& pattern, Case matchCase = Case::Sensitive);

    const QRegularExpression& Expression() const noexcept { return expression_; }

    QRegularExpressionMatch Match(const QString& text, qsizetype from = 0) const;
    bool IsMatch(const QString& text) const;

    // Every non-overlapping match, left to right, replaced by the literal text.
    QString ReplaceAll(const QString& text, QStringView replacement) const;
    // ... or by what build returns for the match.
    QString ReplaceAll(const QString& text, const std::function<QString(const QRegularExpressionMatch&)>& build) const;

    // The text with every metacharacter escaped, to stand for itself in a pattern.
    static QString Escape(QStringView text);

private:
    QRegularExpression expression_;
};

}  // namespace tw
