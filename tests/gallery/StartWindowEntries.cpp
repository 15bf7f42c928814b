// "start-window" in the language of --lang, and "start-window-updating".
#include <QPushButton>

#include "service/ui/StartWindow.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

std::unique_ptr<StartWindow> Build(int language) {
    auto window = std::make_unique<StartWindow>(StartWindow::Dependencies{});
    window->SetPreviewOnly();
    // The language is reached by pressing the button once per step, so 2 means two clicks and 0
    // keeps the starting one.
    for (int i = 0; i < language; ++i) window->LanguageButton->click();
    window->LoadingTimer().stop();
    return window;
}

TW_GALLERY_ENTRY("start-window", [](int language) -> std::unique_ptr<QWidget> { return Build(language); });
TW_GALLERY_ENTRY("start-window-updating", [](int language) -> std::unique_ptr<QWidget> {
    auto window = Build(language);
    window->SetUpdateLoadingText();
    // Stopped again after the text change, so the timer is idle on return even if that call
    // started it.
    window->LoadingTimer().stop();
    return window;
});

}  // namespace
}  // namespace tw::gallery
