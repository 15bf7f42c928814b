/*
 * Supplies plain replacements for the tool windows and dialogs, so the main window can run without
 * the subsystems that own the real ones. Non-modal windows are StandInWindow objects whose
 * accepted close event becomes the Closed signal that the owner waits for. Modal calls put a
 * Cancel-only dialog through RunModal with a reader that returns none or false, which callers take
 * as nothing saved. Object names are set throughout, so widgets can be found by name.
 */
#include "mainwindow/ui/ToolWindows.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

#include "mainwindow/SkillTable.h"
#include "mainwindow/ui/ModalDialog.h"

namespace tw::ui {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

class StandInWindow final : public QWidget {
public:
    StandInWindow(const char* name, const char* title) {
        setObjectName(QString::fromLatin1(name));
        setWindowTitle(QString::fromLatin1(title));
        resize(400, 300);
        // A child of the window, so it is deleted together with it.
        events = new ToolWindowEvents(this);
    }
    ToolWindowEvents* events;

protected:
    void closeEvent(QCloseEvent* event) override {
        // The base class runs first because it settles whether the event is accepted; a refused
        // close must not be reported as Closed.
        QWidget::closeEvent(event);
        if (event->isAccepted()) emit events->Closed();
    }
};

// The window has no parent, so the caller takes ownership and has to show and delete it.
ToolWindow Window(const char* name, const char* title) {
    auto* window = new StandInWindow(name, title);
    return {window, window->events};
}

QDialog* CancelOnlyDialog(QWidget& owner, const char* name, const char* title) {
    // Parented to owner, so the dialog is destroyed with it at the latest.
    auto* dialog = new QDialog(&owner);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(QString::fromLatin1(title));
    auto* layout = new QVBoxLayout(dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(cancel);
    return dialog;
}

}  // namespace

// The panel is returned without a parent; whoever places it takes ownership.
QWidget* StandInToolWindowSet::CreateSkillsPoE1() {
    auto* panel = new QWidget;
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const SkillRow& skill : SkillTable()) {
        auto* row = new QWidget(panel);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // Stretch 1 gives the label the spare width and lines the radio buttons up at the right
        // edge.
        line->addWidget(new QLabel(Q(skill.Key), row), 1);
        auto* group = new QButtonGroup(row);
        for (const char* suffix : {"_n", "_d", "_p"}) {
            auto* radio = new QRadioButton(row);
            // The object name is the skill's id plus the suffix, so an id "abc" gives "abc_n",
            // "abc_d" and "abc_p".
            radio->setObjectName(Q(skill.Id) + QLatin1String(suffix));
            group->addButton(radio);
            line->addWidget(radio);
        }
        // Found by the name given in the loop above, so the "_n" suffix must stay in that list or
        // findChild returns null.
        row->findChild<QRadioButton*>(Q(skill.Id) + QStringLiteral("_n"))->setChecked(true);
        rows->addWidget(row);
    }
    return panel;
}

QWidget* StandInToolWindowSet::CreateSkillsPoE2() { return new QWidget; }

// Both arguments are ignored: the panel stays in its home, which matches the empty
// AttachSkillsControl.
ToolWindow StandInToolWindowSet::CreateSkillsWindow(QWidget*, QWidget*) {
    return Window("SkillsWindow", "Skills and Effects");
}
ToolWindow StandInToolWindowSet::CreateEditorWindow(QWidget&) { return Window("EditorWindow", "Editor"); }
ToolWindow StandInToolWindowSet::CreateColorModsWindow(QWidget&) { return Window("ColorMods", "Color Mods"); }

QFuture<std::optional<std::vector<std::string>>> StandInToolWindowSet::RunIgnoreListDialog(QWidget& owner, int) {
    // The reader ignores how the dialog ended and returns none, so the ignore list stays
    // unchanged.
    return RunModal<std::optional<std::vector<std::string>>>(
        CancelOnlyDialog(owner, "IgnoreListWindow", "Ignore list"),
        [](QDialog&) { return std::optional<std::vector<std::string>>(); });
}

QFuture<bool> StandInToolWindowSet::EditMinimapIconSettings(QWidget& owner, std::vector<std::string>,
                                                            std::optional<std::vector<std::uint8_t>>, int) {
    // False means not saved, so the main window leaves its tick box alone.
    return RunModal<bool>(CancelOnlyDialog(owner, "MinimapIconsConfigWindow", "Minimap Icons"),
                          [](QDialog&) { return false; });
}

QFuture<bool> StandInToolWindowSet::EditBeastSettings(QWidget& owner, int, std::vector<std::string>,
                                                      std::optional<std::vector<std::uint8_t>>) {
    return RunModal<bool>(CancelOnlyDialog(owner, "BeastsConfigWindow", "Beasts"), [](QDialog&) { return false; });
}

std::shared_ptr<IToolWindows> StandInToolWindows() { return std::make_shared<StandInToolWindowSet>(); }

}  // namespace tw::ui
