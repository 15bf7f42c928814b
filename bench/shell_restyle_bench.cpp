// One theme change on an open 600-widget window: the resources replaced,
// the style sheet regenerated and re-applied, and the window repainted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "tests/support/app/ShellBenchMain.h"
#include "themes/TwThemeManager.h"

namespace {

// The caller owns the window and through it the widgets. The five kinds take turns, so 600 widgets
// make 120 of each, and the test for i % 10 == 2 picks 60 of the labels, since those have i % 5 ==
// 2.
std::unique_ptr<QWidget> BuildWindow(int widgets) {
    auto window = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(window.get());
    for (int i = 0; i < widgets; ++i) {
        QWidget* w = nullptr;
        switch (i % 5) {
            case 0: w = new QPushButton("Apply"); break;
            case 1: w = new QCheckBox("Option"); break;
            case 2: w = new QLabel("Text"); break;
            case 3: w = new QLineEdit("Edit"); break;
            default: w = new QRadioButton("Choice"); break;
        }
        // One in ten sets its own colour by a dynamic reference.
        if (i % 10 == 2) tw::ResourceBinding::BindStyle(w, "color", tw::ResourceKeys::MutedText);
        // Twenty widgets to a row: number 45 goes to row 2, column 5. The layout is already
        // installed on the window, so adding a widget also makes the window its parent.
        grid->addWidget(w, i / 20, i % 20);
    }
    return window;
}

void BM_ThemeChangeRestylesWindow(benchmark::State& state) {
    using namespace tw;
    auto* shell = ShellStyles::Instance();
    auto window = BuildWindow(static_cast<int>(state.range(0)));
    window->show();
    // Lets the first show and layout happen before timing starts.
    QApplication::processEvents();
    const TwThemeKind kinds[] = {TwThemeKind::AtomOneLight, TwThemeKind::Nord};
    int next = 0;
    for (auto _ : state) {
        // Alternating two themes keeps successive iterations from asking for the same one twice.
        // The variant and the resources come from the same palette, and the shell is told of the
        // replacement after the dictionary is filled.
        const auto& palette = TwThemeManager::GetPalette(kinds[next++ % 2]);
        shell->SetRequestedThemeVariant(palette.IsLight ? ThemeVariant::Light : ThemeVariant::Dark);
        TwThemeManager::ApplyResources(shell->Resources(), palette);
        shell->ThemeResourcesReplaced();
        window->repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ThemeChangeRestylesWindow)->Arg(600)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return twtest::RunShellBenchmarks(argc, argv); }
