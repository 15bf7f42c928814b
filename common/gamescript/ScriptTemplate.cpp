/*
 * Turns a raw UTF-16 literal into script text, each U+2192 arrow becoming a TAB.
 */
#include "common/gamescript/ScriptTemplate.h"

namespace tw {

QString ScriptTemplate(std::u16string_view raw) {
    QString text = QString::fromUtf16(raw.data(), qsizetype(raw.size()));
    text.replace(QChar(0x2192), QLatin1Char('\t'));
    return text;
}

}  // namespace tw
