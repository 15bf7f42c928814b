// The skills panels: "skill-radios" (each state button role unchecked,
// checked and under the pointer), "skills-menu" (the set-all menu open over
// the PoE1 panel, in the requested language), "skills-window" and
// "skills-window-search" (the window over the borrowed panel, the second
// with "ice" searched) and "skills-poe2".
#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include "skills/ui/SkillRadioButton.h"
#include "skills/ui/SkillsPoE1.h"
#include "skills/ui/SkillsPoE2.h"
#include "skills/ui/SkillsWindow.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

std::unique_ptr<QWidget> SkillRadios(int) {
    auto top = std::make_unique<QWidget>();
    top->setObjectName(QStringLiteral("SkillRadios"));
    top->setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(top.get());
    grid->setHorizontalSpacing(18);
    const char* columns[] = {"unchecked", "checked", "hover", "hover+checked"};
    const char* roles[] = {"No Action", "Disable Skill", "Protect Skill"};
    for (int c = 0; c < 4; ++c) grid->addWidget(new QLabel(QString::fromLatin1(columns[c])), 0, c + 1);
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(roles[r])), r + 1, 0);
        for (int c = 0; c < 4; ++c) {
            // A radio panel of three with only the role's button shown, so the
            // button keeps its place among its siblings.
            auto* cell = new QWidget;
            auto* row = new QHBoxLayout(cell);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            for (int i = 0; i < 3; ++i) {
                auto* button = new SkillRadioButton(cell);
                row->addWidget(button);
                if (i != r) button->hide();
                else {
                    button->setChecked(c == 1 || c == 3);
                    if (c >= 2) ForceHover(button);
                }
            }
            grid->addWidget(cell, r + 1, c + 1);
        }
    }
    top->resize(420, 130);
    return top;
}
TW_GALLERY_ENTRY("skill-radios", SkillRadios);

std::unique_ptr<QWidget> SkillsMenu(int language) {
    SkillsBase::SetSkillsLanguageStep(language);
    auto top = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(top.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new SkillsPoE1;
    layout->addWidget(panel);
    top->resize(660, 360);
    top->show();
    QApplication::processEvents();
    panel->ShowSkillsContextMenu(panel->MainScroll, QPoint(60, 40));
    return top;
}
TW_GALLERY_ENTRY("skills-menu", SkillsMenu);

std::unique_ptr<QWidget> SkillsWindowShot(bool search) {
    // A stand-in home for the panel, as the main window keeps it.
    static QWidget* home = [] {
        auto* widget = new QWidget;
        auto* grid = new QGridLayout(widget);
        auto* panel = new SkillsPoE1;
        panel->hide();
        grid->addWidget(panel, 0, 1);
        return widget;
    }();
    auto* panel = home->findChild<SkillsPoE1*>();
    auto window = std::make_unique<SkillsWindow>(panel, home);
    if (search) {
        window->show();
        QApplication::processEvents();
        panel->ShowSearchBox();
        panel->SearchBox->setText(QStringLiteral("ice"));
        panel->PerformSearch(panel->SearchBox->text());
    }
    return window;
}

std::unique_ptr<QWidget> SkillsWindowPlain(int) { return SkillsWindowShot(false); }
TW_GALLERY_ENTRY("skills-window", SkillsWindowPlain);
std::unique_ptr<QWidget> SkillsWindowSearch(int) { return SkillsWindowShot(true); }
TW_GALLERY_ENTRY("skills-window-search", SkillsWindowSearch);

std::unique_ptr<QWidget> SkillsPoE2Shot(int) {
    auto panel = std::make_unique<SkillsPoE2>();
    panel->resize(660, 760);
    return panel;
}
TW_GALLERY_ENTRY("skills-poe2", SkillsPoE2Shot);

}  // namespace
}  // namespace tw::gallery
