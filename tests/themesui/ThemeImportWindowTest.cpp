// The theme import window offscreen: texts per language, the link and file
// paths out, the picker and browser seams, closing and the top-bar drag.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "app/ui/PageRegistry.h"
#include "app/ui/ShellStyles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwThemeManager.h"
#include "themes/ui/ThemeImportWindow.h"

namespace {

using twtest::ScopedEnv;

namespace fs = std::filesystem;
namespace test = tw::test;
using W = tw::ThemeImportWindow;
using tw::PageRegistry;
using tw::RegisterThemeImportWindowPage;
using tw::StyleClasses;
using tw::ThemeImportRequest;
using tw::ThemeImportTranslations;
using tw::TwColor;
using tw::TwThemeKind;
using tw::TwThemeManager;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Stands in for the file dialog, the browser and the window move, recording each call instead of
// performing it. The callables capture this object by pointer, so it has to outlive the window
// that holds them; as a fixture member it outlives the windows local to each test.
struct Fakes {
    std::vector<W::FilePickRequest> picks;
    // The answer callback of the latest pick. A test calls it by hand, with nothing for a
    // cancelled dialog or with a path, so it decides when the picker finishes. Each new pick
    // replaces it.
    std::function<void(std::optional<QString>)> pending;
    std::vector<QString> opened;
    int moves = 0;

    // The three callables are matched by position: file picker, address opener, window move.
    W::Seams Seams() {
        return {[this](QWidget&, const W::FilePickRequest& request, std::function<void(std::optional<QString>)> done) {
                    picks.push_back(request);
                    pending = std::move(done);
                },
                [this](const QString& address) { opened.push_back(address); },
                [this](QWindow*) { ++moves; }};
    }
};

class ThemeImportWindow : public testing::Test {
protected:
    void SetUp() override {
        test::Shell();
        // Importing a file creates the themes folder under the configuration home, so that home is
        // moved into the temporary folder before a window is made.
        env_.Set("XDG_CONFIG_HOME", config_.Path().string());
    }
    twtest::TempDir config_;
    // Declared after config_ and therefore destroyed before it, while the folder that the variable
    // names still exists.
    twtest::ScopedEnv env_;
    Fakes fakes_;
};

TEST_F(ThemeImportWindow, TextsPerLanguageOnTheirParts) {
    EXPECT_EQ(ThemeImportTranslations::ForLanguage(0).Instructions,
              "Open vscodethemes.com, choose a theme, click VS Code for Web, then copy/paste that link here:");
    EXPECT_EQ(ThemeImportTranslations::ForLanguage(2).OpenThemes, "vscodethemes.com 열기");
    EXPECT_EQ(ThemeImportTranslations::ForLanguage(1).Title, "导入主题");
    EXPECT_EQ(ThemeImportTranslations::ForLanguage(3).ImportFile, "Importar Arquivo");
    EXPECT_EQ(ThemeImportTranslations::ForLanguage(4).ThemeFiles, "Файлы тем");
    // Indexes outside 0 to 4 fall back to the first language: 5 is one past the end and -1 one
    // before the start.
    for (int steps : {5, -1, 0}) EXPECT_EQ(ThemeImportTranslations::ForLanguage(steps), ThemeImportTranslations::ForLanguage(0));
    for (int steps = 0; steps <= 4; ++steps) {
        SCOPED_TRACE(steps);
        const auto t = ThemeImportTranslations::ForLanguage(steps);
        // No seams are passed, since this window is only built and read, never shown or clicked.
        W window(steps);
        EXPECT_EQ(window.windowTitle(), Q(t.Title));
        EXPECT_EQ(window.TitleText->text(), Q(t.Title));
        EXPECT_EQ(window.InstructionsText->text(), Q(t.Instructions));
        EXPECT_EQ(window.OpenThemesButton->text(), Q(t.OpenThemes));
        EXPECT_EQ(window.FileHintText->text(), Q(t.FileHint));
        EXPECT_EQ(window.ImportFileButton->text(), Q(t.ImportFile));
        EXPECT_EQ(window.ImportLinkButton->text(), Q(t.ImportLink));
        EXPECT_EQ(window.CancelButton->text(), Q(t.Cancel));
        EXPECT_EQ(window.CloseButton->toolTip(), Q(t.Close));
        // The sample link is the same in all five languages and so is not part of the
        // translations.
        EXPECT_EQ(window.ThemeLinkTextBox->placeholderText(),
                  "https://vscode.dev/editor/theme/publisher.extension/Theme%20Name");
        EXPECT_EQ(window.width(), 560);
        // The parts must also be reachable by object name, not only through the window's members.
        for (const char* name : {"TopBar", "TitleText", "CloseButton", "InstructionsText", "OpenThemesButton",
                                 "ThemeLinkTextBox", "FileHintText", "ImportFileButton", "ImportLinkButton", "CancelButton"})
            EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
        EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(StyleClasses(window.CloseButton), (QStringList{"window-control", "close"}));
    }
}

TEST_F(ThemeImportWindow, LinkComesBackTrimmedBlankStaysOpen) {
    W window(0, nullptr, fakes_.Seams());
    window.show();
    // Text made of spaces only counts as no link: the click neither closes the window nor sets a
    // request.
    window.ThemeLinkTextBox->setText("   ");
    window.ImportLinkButton->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.Result());
    window.ThemeLinkTextBox->setText("  https://vscode.dev/editor/theme/a.b/C  ");
    window.ImportLinkButton->click();
    EXPECT_FALSE(window.isVisible());
    // Two different results are checked: result() is the dialog code kept by QDialog, while
    // Result() is the request handed to the caller, here without the surrounding spaces.
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.Result(), ThemeImportRequest::FromLink("https://vscode.dev/editor/theme/a.b/C"));
}

TEST_F(ThemeImportWindow, CancelCloseButtonAndWindowManagerCloseGiveNothing) {
    // Way 0 is the Cancel button, 1 the close button in the top bar, and 2 a plain close() as a
    // window manager would cause.
    for (int way = 0; way < 3; ++way) {
        W window(0, nullptr, fakes_.Seams());
        window.show();
        // A usable link is typed first, so the empty result below comes from the way of closing
        // and not from an empty box.
        window.ThemeLinkTextBox->setText("https://example.com/a.json");
        if (way == 0) window.CancelButton->click();
        if (way == 1) window.CloseButton->click();
        if (way == 2) window.close();
        EXPECT_FALSE(window.isVisible()) << way;
        EXPECT_FALSE(window.Result()) << way;
        EXPECT_EQ(window.result(), QDialog::Rejected) << way;
    }
}

TEST_F(ThemeImportWindow, PickerOffersTheThemesFolderAndOneFile) {
    W window(2, nullptr, fakes_.Seams());
    window.show();
    // Typed text is put in place to show further down that a cancelled pick leaves it alone.
    window.ThemeLinkTextBox->setText("typed");
    const fs::path themes = config_.Path() / "Tarnwick1" / "Themes";
    // The folder must be absent here, otherwise finding it after the click would not prove that
    // the click created it.
    ASSERT_FALSE(fs::exists(themes));
    window.ImportFileButton->click();
    // Stops the test if no request came, because the next lines read the first element.
    ASSERT_EQ(fakes_.picks.size(), 1u);
    EXPECT_TRUE(fs::is_directory(themes));
    // This refers into the picks vector, and a later click adds to that vector and may move its
    // elements, so everything is read from it before the next click.
    const auto& request = fakes_.picks[0];
    EXPECT_EQ(request.StartFolder, QString::fromStdString(themes.string()));
    EXPECT_EQ(request.Title, "파일 가져오기");
    EXPECT_EQ(request.FilterName, "테마 파일");
    EXPECT_EQ(request.Patterns, (QStringList{"*.json", "*.vsix", "*.zip"}));
    EXPECT_EQ(request.MediaTypes, (QStringList{"application/json", "application/zip"}));
    EXPECT_TRUE(request.SingleSelection);

    fakes_.pending(std::nullopt);  // cancelled
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.ThemeLinkTextBox->text(), "typed");
    // Every attempt needs its own click, which hands over a fresh callback. A path of spaces only
    // is treated like a cancelled pick.
    window.ImportFileButton->click();
    fakes_.pending(QString("  "));
    EXPECT_TRUE(window.isVisible());
    window.ImportFileButton->click();
    // A real path ends the dialog at once, without a press on the import link button, and comes
    // back as a file request rather than a link.
    fakes_.pending(QString("/home/me/Night Owl.vsix"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Result(), ThemeImportRequest::FromFile("/home/me/Night Owl.vsix"));
}

TEST_F(ThemeImportWindow, GalleryButtonOpensTheAddressOnce) {
    W window(0, nullptr, fakes_.Seams());
    window.show();
    // The address lands in the fake's list, so no browser starts. The window stays open because
    // the user still has to come back and paste a link.
    window.OpenThemesButton->click();
    EXPECT_EQ(fakes_.opened, std::vector<QString>{"https://vscodethemes.com/"});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ThemeImportWindow, TopBarPressStartsAMoveButNotOnTheCloseButton) {
    W window(0, nullptr, fakes_.Seams());
    window.show();
    // The press goes to the title label, a part of the bar, and must start a move just like a
    // press on the bar itself.
    QTest::mousePress(window.TitleText, Qt::LeftButton);
    EXPECT_EQ(fakes_.moves, 1);
    QTest::mousePress(window.TopBar, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(fakes_.moves, 2);
    // Only the left button drags, so the count stays at 2.
    QTest::mousePress(window.TopBar, Qt::RightButton, {}, QPoint(300, 10));
    EXPECT_EQ(fakes_.moves, 2);
    QTest::mousePress(window.CloseButton, Qt::LeftButton);
    EXPECT_EQ(fakes_.moves, 2);
    // This press is delivered to the bar itself, but at the spot the close button covers. It must
    // be ignored too, so the position counts and not only the widget that receives the event.
    QTest::mousePress(window.TopBar, Qt::LeftButton, {}, window.CloseButton->geometry().center());
    EXPECT_EQ(fakes_.moves, 2);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ThemeImportWindow, PageBuildsAnEnglishWindow) {
    // The page has to be registered before the registry can load it by its address.
    RegisterThemeImportWindowPage();
    // The loaded object belongs to the caller. The cast below gives only a view of it, and the
    // unique_ptr deletes the window at the end of the test.
    std::unique_ptr<QObject> page(PageRegistry::Load("avares://Tarnwick1/ThemeImportWindow.axaml"));
    auto* window = qobject_cast<W*>(page.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Import Theme");
}

TEST_F(ThemeImportWindow, FollowsThemeChanges) {
    W window(0, nullptr, fakes_.Seams());
    window.show();
    TwThemeManager::ApplyTheme(test::Shell(), "AtomOneLight", false);
    // The window is already on screen and is not rebuilt between the two samples, so a different
    // pixel means that it repainted itself when the theme changed.
    const QColor light = test::PixelAt(window, QPoint(5, 100));
    TwThemeManager::ApplyTheme(test::Shell(), "TarnwickDark", false);
    const QColor dark = test::PixelAt(window, QPoint(5, 100));
    EXPECT_NE(light, dark);
    const TwColor panel = TwThemeManager::GetPalette(TwThemeKind::TarnwickDark).PanelBackground;
    // The expected colour is built from red, green and blue only, which makes it opaque.
    EXPECT_EQ(dark, QColor(panel.R, panel.G, panel.B)) << test::Argb(dark);
}

}  // namespace
