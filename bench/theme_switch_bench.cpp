// A theme choice in the selector of a main-window-sized window (625 widgets,
// 408 of them radio buttons) with 100 theme files listed: the whole switch
// through ApplyTheme and the real application styles to the repaint, and
// the manager's own share (the 49 entries, the selector refresh, the signal)
// against an application that does nothing with them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <memory>

#include "app/ui/ShellStyles.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellBenchMain.h"
#include "themes/TwThemeFile.h"
#include "themes/TwThemeManager.h"
#include "themes/ui/ThemeSelector.h"

namespace {

using namespace tw;

// Hands back the selector through the pointer as well; the window owns it once it is in the grid.
// One selector, 408 radio buttons and 216 other widgets make the 625.
std::unique_ptr<QWidget> MainWindowStandIn(QComboBox** selector) {
    auto window = std::make_unique<QWidget>();
    window->resize(1100, 760);
    auto* grid = new QGridLayout(window.get());
    *selector = new QComboBox;
    (*selector)->setObjectName("ThemeSelector");
    grid->addWidget(*selector, 0, 0);
    // 408 buttons at 24 to a row fill rows 1 to 17, which is why the next loop starts at row 18.
    for (int i = 0; i < 408; ++i) grid->addWidget(new QRadioButton, 1 + i / 24, i % 24);
    for (int i = 0; i < 216; ++i) {
        // The casts give the branches of the conditional one common type, which three unrelated
        // widget pointers lack.
        QWidget* w = i % 3 == 0 ? static_cast<QWidget*>(new QCheckBox("- option"))
                     : i % 3 == 1 ? static_cast<QWidget*>(new QLabel("text"))
                                  : static_cast<QWidget*>(new QPushButton("Apply"));
        grid->addWidget(w, 18 + i / 24, i % 24);
    }
    return window;
}

// Takes the resource entries like a real application but ignores the variant and the replacement
// notice, so no style work enters the timing.
class NullApplication final : public IThemeApplication {
public:
    ResourceDictionary& Resources() override { return resources_; }
    void SetRequestedThemeVariant(ThemeVariant) override {}
    void ThemeResourcesReplaced() override {}

private:
    ResourceDictionary resources_;
};

struct Fixture {
    // Declared before the window, so it is destroyed after it.
    twtest::TempDir config;
    QComboBox* selector = nullptr;
    std::unique_ptr<QWidget> window;

    Fixture() {
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        // Asked for once XDG_CONFIG_HOME points at the temporary folder, so that the files are not
        // meant for the user's own themes.
        const auto folder = TwThemeManager::CustomThemesPath();
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 100; ++i) {
            const std::string id = "custom:switch-" + std::to_string(i);
            TwThemeFile::FromPalette(id, TwThemeManager::GetPalette(TwThemeKind::Nord).WithDisplayName("Switch " + std::to_string(i)))
                .Save(folder / (TwThemeManager::MakeFileName(id) + ".json"));
        }
        // The reload follows the saving of the 100 files so that they can be listed, and the list
        // is requested once here, ahead of any timing.
        TwThemeManager::ReloadThemes();
        TwThemeManager::GetThemeOptions();
        window = MainWindowStandIn(&selector);
        // Gets the window alone, so the selector must already be in it under its object name.
        ConfigureThemeSelector(*window);
        window->show();
        QApplication::processEvents();
    }
};

void BM_SelectorChoiceToRepaint(benchmark::State& state) {
    Fixture fixture;
    const int nord = fixture.selector->findText("Nord Dark");
    const int atom = fixture.selector->findText("Atom One Light");
    int next = 0;
    for (auto _ : state) {
        // The first choice is Atom One Light, the next Nord Dark, and so on. A combo box signals a
        // change only when the index differs, so choosing the same entry again would measure
        // nothing.
        fixture.selector->setCurrentIndex(next++ % 2 ? nord : atom);
        fixture.window->repaint();
        QApplication::processEvents();
    }
    // Either theme is accepted because the last choice depends on whether the number of iterations
    // was odd or even.
    if (TwThemeManager::CurrentId() != "Nord" && TwThemeManager::CurrentId() != "AtomOneLight")
        state.SkipWithError("the choice did not apply");
}
BENCHMARK(BM_SelectorChoiceToRepaint)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ManagerShare(benchmark::State& state) {
    Fixture fixture;
    NullApplication application;
    // Remembered before the themes are applied to the local application and set again at the end,
    // so that the local one is not left current after it is destroyed.
    IThemeApplication* shell = IThemeApplication::Current();
    const TwThemeKind kinds[] = {TwThemeKind::AtomOneLight, TwThemeKind::Nord};
    int next = 0;
    for (auto _ : state) TwThemeManager::ApplyTheme(application, kinds[next++ % 2], false);  // selector refreshes on the signal
    IThemeApplication::SetCurrent(shell);
}
BENCHMARK(BM_ManagerShare)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return twtest::RunShellBenchmarks(argc, argv); }
