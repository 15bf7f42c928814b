// Readable test failures for Qt texts.
#pragma once

#include <ostream>

#include <QString>
#include <QStringList>

// Prints a null string as a bare null, unlike an empty one, and a list with its indexes, as in {0:
// "a", 1: null}.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << (text.isNull() ? "null" : "\"" + text.toStdString() + "\"");
}

inline void PrintTo(const QStringList& lines, std::ostream* out) {
    *out << "{";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        *out << (i ? ", " : "") << i << ": ";
        PrintTo(lines[i], out);
    }
    *out << "}";
}
