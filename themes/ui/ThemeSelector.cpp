/*
 * Ties theme controls found by object name under a root widget to the theme manager in both
 * directions. A control's change signal looks up a theme, applies it through the manager and then
 * runs the caller's callback; ThemeChanged makes the controls reread the manager's current theme.
 * Since rewriting a control emits the same signals as a user's choice, each binding shares a flag
 * between its handlers that mutes them during a rewrite. The radio version falls back to the combo
 * box unless its whole set of buttons is found.
 */
#include "themes/ui/ThemeSelector.h"

#include <QComboBox>
#include <QRadioButton>

#include <array>
#include <memory>

#include "core/base/InvariantText.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

bool SameId(const std::string& a, const std::string& b) { return VuVereZaz::FoldCase(a) == VuVereZaz::FoldCase(b); }

// Held by shared_ptr in both combo box lambdas, so it outlives the configuring call.
struct SelectorState {
    bool Updating = false;
};

void RefreshItems(QComboBox& box, SelectorState& state) {
    state.Updating = true;
    box.clear();
    for (const std::string& name : TwThemeManager::ThemeDisplayNames()) box.addItem(ToQString(name));
    // findText gives -1 when the current theme is not in the list, which leaves the box with no
    // selection.
    box.setCurrentIndex(box.findText(ToQString(TwThemeManager::Current().DisplayName), Qt::MatchFixedString | Qt::MatchCaseSensitive));
    state.Updating = false;
}

struct RadioBinding {
    const char* Name;
    TwThemeKind Kind;
};
constexpr std::array<RadioBinding, 4> kRadioButtons{{
    {"ThemeNordRadio", TwThemeKind::Nord},
    {"ThemeAtomRadio", TwThemeKind::AtomOneLight},
    {"ThemeClassicRadio", TwThemeKind::TarnwickDark},
    {"ThemeNightOwlLightRadio", TwThemeKind::VisualStudioLight},
}};

}  // namespace

void ConfigureThemeSelector(QWidget& root, std::function<void()> afterThemeApplied) {
    auto* box = root.findChild<QComboBox*>("ThemeSelector");
    if (!box) return;
    auto state = std::make_shared<SelectorState>();
    RefreshItems(*box, *state);
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, state, afterThemeApplied](int index) {
        if (state->Updating || index < 0) return;
        IThemeApplication* application = IThemeApplication::Current();
        if (!application) return;
        const auto option = TwThemeManager::FindThemeOption(box->itemText(index).toStdString());
        // Picking the theme already in force stops here, so it is neither applied again nor
        // reported to the callback.
        if (!option || SameId(option->Id, TwThemeManager::CurrentId())) return;
        TwThemeManager::ApplyTheme(*application, option->Id, true);
        if (afterThemeApplied) afterThemeApplied();
    });
    // The combo box is the context: the subscription ends with it.
    QObject::connect(&TwThemeManager::Events(), &TwThemeEvents::ThemeChanged, box,
                     [box, state] { RefreshItems(*box, *state); });
}

void ConfigureRadioButtons(QWidget& root, std::function<void()> afterThemeApplied) {
    std::array<QRadioButton*, 4> buttons{};
    for (std::size_t i = 0; i < kRadioButtons.size(); ++i) {
        buttons[i] = root.findChild<QRadioButton*>(kRadioButtons[i].Name);
        // This runs before any connection is made, so an incomplete set leaves no radio button
        // half bound.
        if (!buttons[i]) {
            ConfigureThemeSelector(root, std::move(afterThemeApplied));
            return;
        }
    }
    auto updating = std::make_shared<bool>(false);
    // setChecked emits toggled synchronously. Going from Nord to AtomOneLight unchecks button 0
    // and checks button 1; both signals return early because the flag is set.
    const auto updateChecked = [buttons, updating] {
        *updating = true;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setChecked(TwThemeManager::Current().Kind == kRadioButtons[i].Kind);
        *updating = false;
    };
    for (QRadioButton* button : buttons) button->setAutoExclusive(false);  // all four may be off
    updateChecked();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const TwThemeKind kind = kRadioButtons[i].Kind;
        QObject::connect(buttons[i], &QRadioButton::toggled, buttons[i],
                         [kind, updating, updateChecked, afterThemeApplied](bool checked) {
                             if (*updating) return;
                             IThemeApplication* application = IThemeApplication::Current();
                             // An uncheck, or a check with no application, applies nothing and
                             // falls through to the resync below.
                             if (checked && application && TwThemeManager::Current().Kind != kind) {
                                 TwThemeManager::ApplyTheme(*application, kind, true);
                                 if (afterThemeApplied) afterThemeApplied();
                             }
                             updateChecked();  // a click on the button in force keeps it on
                         });
        QObject::connect(&TwThemeManager::Events(), &TwThemeEvents::ThemeChanged, buttons[i], updateChecked);
    }
}

}  // namespace tw
