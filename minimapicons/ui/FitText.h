// Fixed-size buttons of the editor windows keep their sizes in every
// language: a text that does not fit takes a smaller font, down to 8 pixels,
// rather than losing its ends.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPushButton>

namespace tw {

inline void FitButtonFont(QPushButton* button, int fontSize, int innerWidth) {
    QFont font = button->font();
    for (int size = fontSize; size >= 8; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(button->text()) <= innerWidth) break;
    }
    button->setFont(font);
}

}  // namespace tw
