// Writes the colour-mods window's header texts, tooltips and view-dependent
// texts into its named controls, in the language of a translation result.
// Any control may be missing; missing ones are skipped. UI thread only.
#pragma once

#include "colors/ColorModsTexts.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace tw {

struct ColorModsHeaderControls {
    QLabel* SaveProfileLabel = nullptr;
    QLabel* LoadProfileLabel = nullptr;
    QLabel* NewListLabel = nullptr;
    QLabel* DeleteProfileLabel = nullptr;
    QLabel* EditJsonLabel = nullptr;
    QLabel* ApplyProfileLabel = nullptr;
    QAbstractButton* ApplyColorButton = nullptr;
    QLineEdit* SearchBox = nullptr;
    QLabel* ProgressStatusText = nullptr;
    QAbstractButton* ViewModeToggleButton = nullptr;
    QWidget* ToggleColorPickerButton = nullptr;
    QLabel* ColorPickerTitle = nullptr;
    QWidget* SaveProfileButton = nullptr;
    QWidget* LoadProfileButton = nullptr;
    QWidget* NewListButton = nullptr;
    QWidget* DeleteProfileButton = nullptr;
    QLabel* RecentColorsLabel = nullptr;
};

class ColorModsTranslationBinder {
public:
    static void Apply(bool isListView, bool isColorPickerShown, const ColorModsTranslationResult& texts,
                      const ColorModsHeaderControls& controls);
};

}  // namespace tw
