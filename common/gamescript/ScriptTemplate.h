// Script templates are written in the code as raw strings: lines joined by
// LF, no LF after the last line, and '→' for each TAB so that the layout
// survives editors. A template that begins with an empty line begins with LF.
#pragma once

#include <QString>

#include <string_view>

namespace tw {

QString ScriptTemplate(std::u16string_view raw);

}  // namespace tw
