// "styles": each control kind of the shared look in its normal, hover,
// pressed, disabled and checked states.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "app/ui/ShellStyles.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

enum class State { Normal, Hover, Pressed, Disabled, Checked };
// The states and their names run in parallel: column c shows kStates[c] under kStateNames[c]. A
// new state needs an entry in both arrays, and the loops that count to 5 must follow.
constexpr State kStates[] = {State::Normal, State::Hover, State::Pressed, State::Disabled, State::Checked};
const char* const kStateNames[] = {"normal", "hover", "pressed", "disabled", "checked"};

// Puts a widget into a state without real input. Pressed and Checked have a meaning only for
// buttons: a line edit under "pressed" is merely hovered, and under "checked" it looks normal.
void Put(QWidget* widget, State state) {
    switch (state) {
        case State::Hover:
            ForceHover(widget);
            break;
        case State::Pressed:
            ForceHover(widget);
            // setDown changes only the drawn state and emits no clicked signal. The hover comes
            // first because a button pressed by mouse also has the pointer over it.
            if (auto* b = qobject_cast<QAbstractButton*>(widget)) b->setDown(true);
            break;
        case State::Disabled:
            widget->setEnabled(false);
            break;
        case State::Checked:
            if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
                // Qt ignores setChecked on a button that is not checkable, and a push button is
                // not by default, so this must come first.
                b->setCheckable(true);
                b->setChecked(true);
            }
            break;
        case State::Normal:
            break;
    }
}

QWidget* Swatches(State state) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const char* swatch : {"theme-nord", "theme-atom", "theme-night-owl-light", "theme-classic"}) {
        auto* radio = new QRadioButton;
        SetStyleClasses(radio, {"theme-select", swatch});
        // The state is set while the radio still has no parent. Radio buttons with the same parent
        // exclude one another when one gets checked, so doing this after addWidget would leave
        // only the last of the four swatches checked.
        Put(radio, state);
        layout->addWidget(radio);
    }
    layout->addStretch();
    return row;
}

std::unique_ptr<QWidget> BuildStyles(int) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle("styles");
    auto* grid = new QGridLayout(window.get());
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);
    for (int c = 0; c < 5; ++c) grid->addWidget(new QLabel(kStateNames[c]), 0, c + 1);

    using Make = std::function<QWidget*(State)>;
    // Each row pairs a label with a maker that is called once per state, giving every cell its own
    // widget. The makers return widgets without a parent, and the grid adopts them.
    const std::pair<const char*, Make> rows[] = {
        {"Button", [](State) { return new QPushButton("Apply"); }},
        {"window-control", [](State) {
             auto* b = new QPushButton("_");
             SetStyleClasses(b, {"window-control"});
             return b;
         }},
        {"window-control close", [](State) {
             auto* b = new QPushButton("X");
             // This row has both the object name and the style classes, while the next has the
             // object name alone, so the two show how the look treats each combination.
             b->setObjectName("CloseButton");
             SetStyleClasses(b, {"window-control", "close"});
             return b;
         }},
        {"#CloseButton", [](State) {
             auto* b = new QPushButton("Close");
             b->setObjectName("CloseButton");
             return b;
         }},
        {"TextBox", [](State) { return new QLineEdit("Text"); }},
        {"ComboBox", [](State) {
             auto* c = new QComboBox;
             c->addItems({"Nord Dark", "Tarnwick Dark"});
             return c;
         }},
        {"CheckBox", [](State) { return new QCheckBox("Option"); }},
        {"RadioButton", [](State) { return new QRadioButton("Choice"); }},
        {"Theme swatches", [](State s) { return Swatches(s); }},
        {"ProgressBar", [](State) {
             auto* p = new QProgressBar;
             // A progress bar runs from 0 to 100 by default, so this fills 60 percent.
             p->setValue(60);
             p->setTextVisible(false);
             p->setFixedHeight(10);
             return p;
         }},
    };
    int row = 1;
    for (const auto& [name, make] : rows) {
        grid->addWidget(new QLabel(name), row, 0);
        for (int c = 0; c < 5; ++c) {
            QWidget* widget = make(kStates[c]);
            // Swatches has already put the state on each radio; its row widget is no button and
            // could not pass a press or a check on to them. The label doubles as the key here, so
            // renaming that row means changing this text as well.
            if (std::string_view(name) != "Theme swatches") Put(widget, kStates[c]);
            grid->addWidget(widget, row, c + 1);
        }
        ++row;
    }

    // After ten rows starting at 1, row is 11 here. The list takes columns 1 and 2, the tree 3 and
    // 4 and the scroll bar 5, so the state headings above do not apply to them.
    grid->addWidget(new QLabel("ListBox"), row, 0);
    auto* list = new QListWidget;
    list->addItems({"Normal item", "Selected item", "Another item"});
    list->setCurrentRow(1);
    list->setFixedHeight(80);
    grid->addWidget(list, row, 1, 1, 2);
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    auto* root = new QTreeWidgetItem(tree, {"Bundles2"});
    new QTreeWidgetItem(root, {"_.index.bin"});
    auto* selected = new QTreeWidgetItem(root, {"Data"});
    tree->expandAll();
    tree->setCurrentItem(selected);
    tree->setFixedHeight(80);
    grid->addWidget(tree, row, 3, 1, 2);
    auto* bar = new QScrollBar(Qt::Vertical);
    bar->setRange(0, 100);
    // The page step sets the handle's length in relation to the range: about 30 / (100 + 30), a
    // little under a quarter of the groove.
    bar->setPageStep(30);
    bar->setFixedHeight(80);
    grid->addWidget(bar, row, 5);
    return window;
}

TW_GALLERY_ENTRY("styles", BuildStyles);

}  // namespace
}  // namespace tw::gallery
