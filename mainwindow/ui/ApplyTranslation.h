// Writes every translated text of the main window into the named controls
// under a root widget, in the language of `steps`: the skills panels'
// language, the theme-import tool tip, the restore-before-apply box (no
// caption, only its tool tip), every row of the translation table and the
// tool tips of every skill's three radio buttons. A control the root does not
// hold is passed over. UI thread only.
#pragma once

#include <functional>

class QWidget;

namespace tw {

// The main window's seam to the skills panels' class-wide language.
using SetSkillsLanguageStep = std::function<void(int steps)>;

// Skills' radio buttons are looked up in the child "skills_poe1" when the
// root has one, else under the root. For `steps` outside 0 to 4 nothing is
// set after the restore-before-apply box.
void apply_translation(QWidget& root, int steps, const SetSkillsLanguageStep& setSkillsLanguageStep);

}  // namespace tw
