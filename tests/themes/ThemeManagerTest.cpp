// The theme in force: the saved id, applying through the application seam,
// ThemeChanged, brushes and the editor's syntax choice.
#include <gtest/gtest.h>

#include <QColor>

#include <filesystem>
#include <string>

#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

using twtest::ScopedEnv;

namespace fs = std::filesystem;
using M = TwThemeManager;

// Drives the static TwThemeManager calls against a fake application that records what an apply
// hands over: the resource table, the requested variant and a count of replacement notices. The
// manager's state is shared by the whole process, so the fixture points XDG_CONFIG_HOME at a
// temporary folder, reloads the themes and resets the syntax choice and current palette before
// each test. The tests then plant or read the theme file, apply themes, and compare the manager's
// getters with the fake's records and a ThemeChanged counter.
class FakeApplication final : public IThemeApplication {
public:
    ResourceDictionary& Resources() override { return resources; }
    void SetRequestedThemeVariant(ThemeVariant v) override { variant = v; }
    void ThemeResourcesReplaced() override { ++replaced; }

    ResourceDictionary resources;
    // Empty until an apply sets it, so comparing it with a variant also fails when the manager
    // never called the setter.
    std::optional<ThemeVariant> variant;
    int replaced = 0;
};

class ThemeManager : public testing::Test {
protected:
    // The environment goes first, so that the reload already works with the temporary folder. The
    // resets follow because the manager's static state outlives each fixture.
    void SetUp() override {
        env_.Set("XDG_CONFIG_HOME", config_.Path().string());
        M::ReloadThemes();
        M::ApplySyntaxTheme(M::DefaultSyntaxDisplayName);
        M::SetCurrent(M::GetPalette(TwThemeKind::TarnwickDark), "TarnwickDark");
        // Connected after the resets, so the counter starts at zero whatever they raised.
        connection_ = QObject::connect(&M::Events(), &TwThemeEvents::ThemeChanged, [this] { ++themeChanged_; });
    }
    void TearDown() override {
        // The lambda holds this fixture and was connected without a context object, so Qt would
        // not drop it when the fixture dies; a later signal would then write to freed memory.
        QObject::disconnect(connection_);
        M::ReloadThemes();
    }
    // Must name the folder the manager itself uses below the config home, or the planted ids would
    // not be found.
    fs::path Data() const { return config_.Path() / "Tarnwick1"; }
    void SaveText(const std::string& text) const {
        fs::create_directories(Data());
        twtest::WriteFile(Data() / "theme", twtest::Bytes(text));
    }
    // Returns the raw content untrimmed, so a rewrite that changed only blanks or line ends would
    // show.
    std::string SavedText() const {
        const auto bytes = twtest::ReadFile(Data() / "theme");
        return {bytes.begin(), bytes.end()};
    }

    // Declared before env_, so the folder is destroyed after env_.
    twtest::TempDir config_;
    twtest::ScopedEnv env_;
    QMetaObject::Connection connection_;
    int themeChanged_ = 0;
};

TEST_F(ThemeManager, SavedIdsAtStartUp) {
    // id is what loading returns, currentId what is in force after applying. They differ when an
    // id is kept but matches no theme: "7" loads as "7", yet TarnwickDark is applied.
    struct Case {
        std::optional<std::string> saved;  // nullopt: no file
        std::string id;
        std::string currentId;
        TwThemeKind kind;
    };
    // Covers trimming, case, older names and numbers. "1" is read as a theme number and gives
    // AtomOneLight, and the byte order mark and line end round "Nord" are dropped. Blank text
    // counts as no choice, and an editable theme that exists reports the kind Custom.
    const std::vector<Case> cases = {
        {std::nullopt, "TarnwickDark", "TarnwickDark", TwThemeKind::TarnwickDark},
        {" nightowl ", "TarnwickDark", "TarnwickDark", TwThemeKind::TarnwickDark},
        {"NightOwlLight", "VisualStudioLight", "VisualStudioLight", TwThemeKind::VisualStudioLight},
        {"classictarnwick", "TarnwickDark", "TarnwickDark", TwThemeKind::TarnwickDark},
        {"visualstudiocpplight", "VisualStudioLight", "VisualStudioLight", TwThemeKind::VisualStudioLight},
        {"custom:one-dark-pro", "OneDarkPro", "OneDarkPro", TwThemeKind::OneDarkPro},
        {"atomonelight", "AtomOneLight", "AtomOneLight", TwThemeKind::AtomOneLight},
        {"1", "AtomOneLight", "AtomOneLight", TwThemeKind::AtomOneLight},
        {"\xEF\xBB\xBF" "Nord\r\n", "Nord", "Nord", TwThemeKind::Nord},
        {"7", "7", "TarnwickDark", TwThemeKind::TarnwickDark},
        {"editable:gone", "editable:gone", "TarnwickDark", TwThemeKind::TarnwickDark},
        {"editable:nord", "editable:nord", "editable:nord", TwThemeKind::Custom},
        {"   ", "TarnwickDark", "TarnwickDark", TwThemeKind::TarnwickDark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.value_or("(no file)"));
        std::error_code ec;
        // Clears the previous row's file, which the row without a file depends on. The error_code
        // form reports a failed removal without throwing.
        fs::remove(Data() / "theme", ec);
        if (c.saved) SaveText(*c.saved);
        EXPECT_EQ(M::LoadSavedThemeId(), c.id);
        FakeApplication application;
        M::ApplySavedTheme(application);
        EXPECT_EQ(M::CurrentId(), c.currentId);
        EXPECT_EQ(M::Current().Kind, c.kind);
        // Start-up must leave the file alone even where the id was normalised: " nightowl " keeps
        // its blanks on disk, and a missing file is not created.
        if (c.saved)
            EXPECT_EQ(SavedText(), *c.saved);
        else
            EXPECT_FALSE(fs::exists(Data() / "theme"));
        // The Custom row is built on Nord, so it belongs to the dark side of this choice.
        EXPECT_EQ(application.variant, c.kind == TwThemeKind::AtomOneLight || c.kind == TwThemeKind::VisualStudioLight
                                           ? ThemeVariant::Light
                                           : ThemeVariant::Dark);
    }
}

TEST_F(ThemeManager, ApplyFillsTheResourcesOnceAndTellsOnce) {
    FakeApplication application;
    // The last argument asks for saving. The spaced lower-case name is accepted, but the file
    // receives the canonical id.
    M::ApplyTheme(application, "one dark pro", true);
    EXPECT_EQ(SavedText(), "OneDarkPro");
    EXPECT_EQ(M::CurrentId(), "OneDarkPro");
    EXPECT_EQ(application.resources.Size(), 49u);
    EXPECT_EQ(application.variant, ThemeVariant::Dark);
    // One notice for the whole batch of 49 entries, not one for each entry.
    EXPECT_EQ(application.replaced, 1);
    EXPECT_EQ(themeChanged_, 1);
    const TwThemePalette& pro = M::GetPalette(TwThemeKind::OneDarkPro);
    EXPECT_EQ(application.resources.FindColor(ResourceKeys::Accent), pro.Accent);
    EXPECT_EQ(application.resources.FindColor(ResourceKeys::CheckMark), pro.CompactCheckBoxGlyph);
    EXPECT_EQ(application.resources.FindNumber(ResourceKeys::CheckMarkStrokeThickness), pro.CheckMarkStrokeThickness);

    M::ApplyTheme(application, TwThemeKind::AtomOneLight, false);
    EXPECT_EQ(application.variant, ThemeVariant::Light);
    // Applied without saving, so the file still holds the earlier choice.
    EXPECT_EQ(SavedText(), "OneDarkPro");
    EXPECT_EQ(application.resources.Size(), 49u);
    EXPECT_EQ(themeChanged_, 2);

    // An unknown name falls back to TarnwickDark, and the fallback id is what gets saved,
    // replacing "OneDarkPro".
    M::ApplyTheme(application, "no such theme", true);
    EXPECT_EQ(M::CurrentId(), "TarnwickDark");
    EXPECT_EQ(SavedText(), "TarnwickDark");
    EXPECT_EQ(themeChanged_, 3);
    EXPECT_EQ(application.replaced, 3);
}

TEST_F(ThemeManager, SaveFailureIsIgnored) {
    // The save cannot open a folder as a file, but the theme must still come into force without an
    // exception.
    fs::create_directories(Data() / "theme");  // a folder where the file would go
    FakeApplication application;
    M::ApplyTheme(application, "Nord", true);
    EXPECT_EQ(M::CurrentId(), "Nord");
    EXPECT_TRUE(fs::is_directory(Data() / "theme"));
}

TEST_F(ThemeManager, BrushesKeepTheColourOfTheirMoment) {
    FakeApplication application;
    M::ApplyTheme(application, "Nord", false);
    // Held across the next apply to show that a brush handed out earlier does not follow the
    // theme, while the resource entry does.
    const QBrush before = M::AccentBrush();
    M::ApplyTheme(application, "AtomOneLight", false);
    const TwColor nord = M::GetPalette(TwThemeKind::Nord).Accent;
    const TwColor atom = M::GetPalette(TwThemeKind::AtomOneLight).Accent;
    // QColor takes alpha last, FromArgb takes it first.
    EXPECT_EQ(before.color(), QColor(nord.R, nord.G, nord.B, nord.A));
    EXPECT_EQ(M::AccentBrush().color(), QColor(atom.R, atom.G, atom.B, atom.A));
    EXPECT_EQ(application.resources.FindColor(ResourceKeys::Accent), atom);
    EXPECT_EQ(M::Brush(TwColor::FromArgb(0x66, 1, 2, 3)).color().alpha(), 0x66);
    EXPECT_EQ(M::DisabledTextBrush().color().alpha(), M::GetPalette(TwThemeKind::AtomOneLight).DisabledText.A);
    // Opaque colours are written with six digits, others with alpha in front.
    EXPECT_EQ(M::ColorToHex(TwColor::FromRgb(0x2E, 0x34, 0x40)), "#2E3440");
    EXPECT_EQ(M::ColorToHex(TwColor::FromArgb(0x66, 0xD8, 0xDE, 0xE9)), "#66D8DEE9");
}

TEST_F(ThemeManager, SyntaxChoiceSurvivesThemeChanges) {
    FakeApplication application;
    const auto names = M::SyntaxDisplayNames();
    // Stops the test before the indexing below if the list is too short.
    ASSERT_GE(names.size(), 11u);
    EXPECT_EQ(names[0], "Theme syntax");
    EXPECT_EQ(names[1], "Nord Dark");
    EXPECT_EQ(M::CurrentSyntaxDisplayName(), "Theme syntax");

    M::ApplySyntaxTheme("Nord Dark");
    const int changes = themeChanged_;
    M::ApplyTheme(application, "AtomOneLight", false);
    EXPECT_EQ(M::CurrentSyntax(), M::GetPalette(TwThemeKind::Nord).Syntax);
    EXPECT_EQ(M::CurrentSyntaxDisplayName(), "Nord Dark");
    EXPECT_EQ(themeChanged_, changes + 1);  // the syntax choice itself raised nothing

    // An unknown syntax name keeps the choice in force, unlike an unknown theme name, which falls
    // back.
    M::ApplySyntaxTheme("no such theme");
    EXPECT_EQ(M::CurrentSyntaxDisplayName(), "Nord Dark");
    // Matched without regard to case. From here the syntax follows the theme now current,
    // AtomOneLight.
    M::ApplySyntaxTheme("THEME SYNTAX");
    EXPECT_EQ(M::CurrentSyntax(), M::GetPalette(TwThemeKind::AtomOneLight).Syntax);
    EXPECT_EQ(M::CurrentSyntaxDisplayName(), "Theme syntax");
    // Still one above the snapshot, so neither the unknown name nor the return to the theme's
    // syntax raised the signal.
    EXPECT_EQ(themeChanged_, changes + 1);
}

}  // namespace
}  // namespace tw
