// The theme values, the built-in themes, colour texts and the resource table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <unordered_set>

#include "core/base/TwError.h"
#include "themes/ThemeResources.h"
#include "themes/TwColorText.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

// Checks the values behind the themes: colour texts read and written, palette equality, hashing
// and text form, the five built-in themes, and the resource table filled from a palette. Tables of
// member pointers let the loops visit each palette and syntax colour under its name, so a colour
// left out of equality, hashing or the key mapping shows up by name or by count. Expected colours
// are spelt out as literals, apart from the palettes under test. A parse failure is reduced here
// to its error kind and message, which the refusal tests compare.
ErrorKind KindOfParseFailure(std::optional<std::string_view> text, std::string* message) {
    try {
        TwColorText::Parse(text);
    } catch (const TwError& e) {
        *message = e.Message();
        return e.Kind();
    }
    // Reached when nothing was thrown. The callers expect Format or Argument, so a text that was
    // wrongly accepted fails their comparison, and message stays as it was.
    return ErrorKind::Generic;
}

TEST(ThemePalette, ColorTextsReadAndWrite) {
    struct Case {
        std::string_view Text;
        TwColor Expected;
        std::string_view Written;
    };
    // Short forms double each digit, and four or eight digits start with alpha: "#8000" reads as
    // alpha 0x88 with black and is written "#88000000". Writing uses upper case and drops an alpha
    // of 0xFF, so "#FFF" comes back as "#FFFFFF". The name transparent is white with alpha 0, not
    // black.
    const Case cases[] = {
        {"#FFF", TwColor::FromArgb(0xFF, 0xFF, 0xFF, 0xFF), "#FFFFFF"},
        {"#8000", TwColor::FromArgb(0x88, 0, 0, 0), "#88000000"},
        {"#a1b2c3", TwColor::FromRgb(0xA1, 0xB2, 0xC3), "#A1B2C3"},
        {"#66D8DEE9", TwColor::FromArgb(0x66, 0xD8, 0xDE, 0xE9), "#66D8DEE9"},
        {"#5666604E", TwColor::FromArgb(0x56, 0x66, 0x60, 0x4E), "#5666604E"},
        {"#76966067", TwColor::FromArgb(0x76, 0x96, 0x60, 0x67), "#76966067"},
        {"#80ffffff", TwColor::FromArgb(0x80, 0xFF, 0xFF, 0xFF), "#80FFFFFF"},
        {"cornFlowerBLUE", TwColor::FromRgb(0x64, 0x95, 0xED), "#6495ED"},
        {"transparent", TwColor::FromArgb(0, 0xFF, 0xFF, 0xFF), "#00FFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text));
        const TwColor color = TwColorText::Parse(c.Text);
        EXPECT_EQ(color, c.Expected);
        // Both writers must agree, since the manager's form is the one the built-in table is
        // compared with.
        EXPECT_EQ(TwColorText::Hex(color), c.Written);
        EXPECT_EQ(TwThemeManager::ColorToHex(color), c.Written);
    }
}

TEST(ThemePalette, MalformedColorTextsAreRefusedWithTheirText) {
    // Wrong digit counts, digits that are not hexadecimal, unknown names and unfinished forms.
    // Parse does not trim, so a blank before or after a good colour is refused too.
    const std::string_view refused[] = {"", "#12", "#GGGGGG", "rgb(", "#1234567", " #FFF", "#FFFFFF ", "nosuchcolor", "#"};
    for (auto text : refused) {
        SCOPED_TRACE(std::string(text));
        std::string message;
        EXPECT_EQ(KindOfParseFailure(text, &message), ErrorKind::Format);
        // The message quotes the text exactly as given, outer blanks included.
        EXPECT_EQ(message, "Invalid color string: '" + std::string(text) + "'.");
    }
    std::string message;
    // A missing text is an Argument error, while an empty one is a Format error like other bad
    // text.
    EXPECT_EQ(KindOfParseFailure(std::nullopt, &message), ErrorKind::Argument);
}

TEST(ThemePalette, BlankTextFallsBackButMalformedTextStillFails) {
    const TwColor fallback = TwColor::FromRgb(1, 2, 3);
    EXPECT_EQ(TwColorText::ParseOrFallback(std::nullopt, fallback), fallback);
    EXPECT_EQ(TwColorText::ParseOrFallback("", fallback), fallback);
    // Text made up of blanks alone counts as blank here, although Parse itself refuses blanks
    // round a colour.
    EXPECT_EQ(TwColorText::ParseOrFallback(" \t ", fallback), fallback);
    EXPECT_EQ(TwColorText::ParseOrFallback("#000", fallback), TwColor::FromRgb(0, 0, 0));
    // The fallback stands in for missing or blank text; it must not hide a malformed colour.
    EXPECT_THROW(TwColorText::ParseOrFallback("#0", fallback), TwError);
}

// This form is separate from Hex: it prefers a known name, and otherwise writes lower-case digits
// with alpha always present, even when it is ff.
TEST(ThemePalette, ColorTextFormUsesKnownNamesElseLowerCaseDigits) {
    EXPECT_EQ(TwColor::FromRgb(255, 255, 255).ToString(), "White");
    // This value is known as both Aqua and Cyan; the test fixes which name is written.
    EXPECT_EQ(TwColor::FromRgb(0, 255, 255).ToString(), "Aqua");
    EXPECT_EQ(TwColor::FromRgb(0x2E, 0x34, 0x40).ToString(), "#ff2e3440");
    EXPECT_EQ(TwColor::FromArgb(0x66, 0xD8, 0xDE, 0xE9).ToString(), "#66d8dee9");
}

TEST(ThemePalette, ValueEqualityCoversEveryMember) {
    const TwThemePalette& nord = TwThemeManager::GetPalette(TwThemeKind::Nord);

    const TwThemePalette renamed = nord.WithDisplayName(".Nord Dark");
    EXPECT_NE(renamed, nord);
    // Renaming back gives an equal palette, which shows that WithDisplayName changed the name
    // alone and left nord itself untouched.
    EXPECT_EQ(renamed.WithDisplayName("Nord Dark"), nord);
    EXPECT_EQ(renamed.Syntax, nord.Syntax);
    EXPECT_EQ(renamed.CheckMarkStrokeThickness, nord.CheckMarkStrokeThickness);
    // Compares colour by colour, so a failure names the member that the copy lost.
    for (const auto& member : kPaletteColorMembers) EXPECT_EQ(renamed.*member.Member, nord.*member.Member) << member.Name;

    // Every member, the nested syntax colours included, takes part; alpha 254 differs from 255.
    std::unordered_set<TwThemePalette> seen{nord};
    // Each round starts from a fresh copy of nord and changes one colour, so the inequality can
    // come from that member alone.
    for (const auto& member : kPaletteColorMembers) {
        TwThemePalette changed = nord;
        TwColor& color = changed.*member.Member;
        // Gives a different alpha whatever the start value: 255 becomes 254, and 0x66 becomes 255.
        color.A = color.A == 255 ? 254 : 255;
        EXPECT_NE(changed, nord) << member.Name;
        seen.insert(changed);
    }
    // Flipping the lowest blue bit always changes the colour: Keyword #81A1C1 becomes #81A1C0.
    for (const auto& member : kSyntaxColorMembers) {
        TwThemePalette changed = nord;
        (changed.Syntax.*member.Member).B ^= 1;
        EXPECT_NE(changed, nord) << member.Name;
        seen.insert(changed);
    }
    // The members that are not colours: thickness, lightness and kind. The display name was
    // covered by the renamed copy above.
    TwThemePalette thicker = nord;
    thicker.CheckMarkStrokeThickness = 1.5;
    TwThemePalette light = nord;
    light.IsLight = true;
    TwThemePalette custom = nord;
    custom.Kind = TwThemeKind::Custom;
    for (const auto* p : {&thicker, &light, &custom}) {
        EXPECT_NE(*p, nord);
        seen.insert(*p);
    }
    // The original, 39 palette colours, 11 syntax colours and 3 other members make 54 entries. Two
    // variants that compared equal would share one entry and lower the count.
    EXPECT_EQ(seen.size(), 1 + 39 + 11 + 3u);

    // Built separately from the same colours: equal, with equal hashes.
    TwSyntaxPalette syntax;
    for (const auto& member : kSyntaxColorMembers) syntax.*member.Member = nord.Syntax.*member.Member;
    EXPECT_EQ(syntax, nord.Syntax);
    TwThemePalette rebuilt = nord;
    rebuilt.Syntax = syntax;
    EXPECT_EQ(rebuilt, nord);
    // The set above relies on this rule: palettes that compare equal must hash equal, or a lookup
    // could miss them.
    EXPECT_EQ(std::hash<TwThemePalette>{}(rebuilt), std::hash<TwThemePalette>{}(nord));

    const TwThemeManager::ThemeOption option{"Nord", nord};
    // The option compares its palette by value, so the separately built copy matches, while its
    // text is compared with case.
    EXPECT_EQ(option, (TwThemeManager::ThemeOption{"Nord", rebuilt}));
    EXPECT_NE(option, (TwThemeManager::ThemeOption{"nord", nord}));
}

TEST(ThemePalette, StructuredBindingsFollowDeclarationOrder) {
    const TwThemePalette& p = TwThemeManager::GetPalette(TwThemeKind::OneDarkPro);
    // The number of names must equal the number of members, so adding or removing one stops this
    // from compiling. Two swapped colours would still compile, which is why the values are checked
    // below.
    const auto& [kind, name, isLight, window, surface, header, panel, control, controlHover, controlPressed,
                 controlForeground, text, muted, disabled, border, focus, accent, accent2, danger, selection,
                 selectionForeground, placeholder, button, buttonForeground, buttonHover, buttonPressed,
                 buttonPressedBorder, selectedButton, check, checkBoxBorder, glyph, thickness, track, value,
                 progressForeground, listHover, listSelected, listSelectedForeground, thumb, thumbHover, editor,
                 editorForeground, lineNumbers, syntax] = p;
    // Picks members from the start, from both sides of the thickness and from the end, so a
    // shifted order is likely to show.
    EXPECT_EQ(kind, TwThemeKind::OneDarkPro);
    EXPECT_EQ(name, "One Dark Pro");
    EXPECT_FALSE(isLight);
    EXPECT_EQ(window, TwColorText::Parse("#16191D"));
    EXPECT_EQ(glyph, TwColorText::Parse("#ABB2BF"));
    EXPECT_EQ(thickness, 1.0);
    EXPECT_EQ(track, TwColorText::Parse("#16191D"));
    EXPECT_EQ(lineNumbers, TwColorText::Parse("#667187"));
    // The nested syntax colours follow the same rule with their own eleven names.
    const auto& [foreground, keyword, string, comment, number, type, method, property, op, pre, constant] = syntax;
    EXPECT_EQ(keyword, TwColorText::Parse("#C678DD"));
    EXPECT_EQ(constant, TwColorText::Parse("#D19A66"));
}

TEST(ThemePalette, TextFormListsMembersInOrder) {
    const TwThemePalette& nord = TwThemeManager::GetPalette(TwThemeKind::Nord);
    const std::string text = nord.ToString();
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // the prefix. Booleans are written with a capital, and an opaque colour without a name keeps
    // its ff.
    EXPECT_EQ(text.rfind("TwThemePalette { Kind = Nord, DisplayName = Nord Dark, IsLight = False, "
                         "WindowBackground = #ff2e3440, SurfaceBackground = #ff3b4252, ", 0), 0u) << text;
    // The glyph #F5F5F5 is written by its known name, and the whole number 1.0 without decimals.
    EXPECT_NE(text.find(", CompactCheckBoxGlyph = WhiteSmoke, CheckMarkStrokeThickness = 1, ProgressTrack = #ff434c5e, "),
              std::string::npos) << text;
    EXPECT_NE(text.find("DisabledText = #66d8dee9"), std::string::npos);
    EXPECT_NE(text.find(", Syntax = TwSyntaxPalette { Foreground = #ffd8dee9, Keyword = #ff81a1c1, "), std::string::npos);
    // Two closing braces: one ends the nested syntax palette, the other the theme palette.
    EXPECT_TRUE(text.ends_with(", Constant = #ffb48ead } }")) << text;
    EXPECT_EQ(ToString(TwThemeKind::Custom), "Custom");
    // A value outside the enumeration is written as its number instead of failing.
    EXPECT_EQ(ToString(static_cast<TwThemeKind>(9)), "9");
}

// The built-in colours as the theme table lists them: member, then Nord,
// Atom One Light, VisualStudio Light, Tarnwick Dark, One Dark Pro.
struct ColorRow {
    std::string_view Member;
    // The position in the array is the sole link to a theme, so this order must stay the same as
    // the columns array in the test that reads the table.
    std::array<std::string_view, 5> Texts;
};
// Compared as text with what ColorToHex writes, so entries need upper case, six digits for an
// opaque colour and eight with alpha first otherwise. For DisabledText, "#808099" is therefore
// opaque, while "#99808080" is a grey with alpha 0x99. Syntax colours carry the prefix "Syntax."
// so that the lookup finds them in the nested palette.
const ColorRow kBuiltInColorTable[] = {
    {"WindowBackground", {"#2E3440", "#FAFAFA", "#F3F3F3", "#1F2428", "#16191D"}},
    {"SurfaceBackground", {"#3B4252", "#F0F0F0", "#FFFFFF", "#313338", "#1E2227"}},
    {"HeaderBackground", {"#2E3440", "#EAEAEB", "#F3F3F3", "#313338", "#16191D"}},
    {"PanelBackground", {"#434C5E", "#FFFFFF", "#FFFFFF", "#1F2428", "#16191D"}},
    {"ControlBackground", {"#3B4252", "#F3F3F3", "#F3F3F3", "#313338", "#1D1F23"}},
    {"ControlHoverBackground", {"#434C5E", "#E5E5E6", "#E8E8E8", "#3A3C41", "#2C313A"}},
    {"ControlPressedBackground", {"#4C566A", "#DADADB", "#E5EBF1", "#505050", "#2C313A"}},
    {"ControlForeground", {"#ECEFF4", "#383A42", "#000000", "#F5F5F5", "#ABB2BF"}},
    {"Text", {"#ECEFF4", "#383A42", "#000000", "#ABB2BF", "#ABB2BF"}},
    {"MutedText", {"#D8DEE9", "#696C77", "#6F6F6F", "#808080", "#ABB2BF"}},
    {"DisabledText", {"#66D8DEE9", "#66383A42", "#99767676", "#99808080", "#808099"}},
    {"Border", {"#4C566A", "#DBDBDC", "#CECECE", "#000000", "#000000"}},
    {"FocusBorder", {"#3B4252", "#526FFF", "#617CB9", "#7289DA", "#3E4452"}},
    {"Accent", {"#708090", "#7289DA", "#617CB9", "#7289DA", "#ABB2BF"}},
    {"AccentSecondary", {"#7289DA", "#7289DA", "#7289DA", "#7289DA", "#7289DA"}},
    {"Danger", {"#FF0000", "#FF0000", "#FF0000", "#FF0000", "#C24038"}},
    {"SelectionBackground", {"#434C5E", "#E5E5E6", "#E5EBF1", "#505050", "#76966067"}},
    {"SelectionForeground", {"#D8DEE9", "#232324", "#000000", "#F5F5F5", "#D7DAE0"}},
    {"InputPlaceholder", {"#99D8DEE9", "#696C77", "#767676", "#808080", "#ABB2BF"}},
    {"ButtonBackground", {"#434C5E", "#FFFFFF", "#F3F3F3", "#313338", "#30333D"}},
    {"ButtonForeground", {"#D8DEE9", "#383A42", "#000000", "#F5F5F5", "#C0BDBD"}},
    {"ButtonHoverBackground", {"#4C566A", "#EAEAEB", "#E8E8E8", "#3A3C41", "#2C313A"}},
    {"ButtonPressedBackground", {"#3B4252", "#DBDBDC", "#E5EBF1", "#505050", "#2C313A"}},
    {"ButtonPressedBorder", {"#3B4252", "#526FFF", "#007ACC", "#7289DA", "#1E2227"}},
    {"SelectedButtonForeground", {"#D8DEE9", "#383A42", "#FFFFFF", "#F5F5F5", "#C0BDBD"}},
    {"CheckBackground", {"#2E3440", "#CCDDFF", "#617CB9", "#505050", "#30333D"}},
    {"CheckBoxBorder", {"#4C566A", "#DBDBDC", "#CECECE", "#000000", "#374049"}},
    {"CompactCheckBoxGlyph", {"#F5F5F5", "#383A42", "#FFFFFF", "#FFFFFF", "#ABB2BF"}},
    {"ProgressTrack", {"#434C5E", "#DBDBDC", "#CECECE", "#313338", "#16191D"}},
    {"ProgressValue", {"#2E3440", "#CCDDFF", "#617CB9", "#3A3C41", "#313338"}},
    {"ProgressForeground", {"#A3BE8C", "#000000", "#000000", "#ABB2BF", "#ABB2BF"}},
    {"ListHoverBackground", {"#3B4252", "#66DBDBDC", "#E8E8E8", "#3A3C41", "#2C313A"}},
    {"ListSelectedBackground", {"#88C0D0", "#DBDBDC", "#E5EBF1", "#505050", "#2C313A"}},
    {"ListSelectedForeground", {"#2E3440", "#232324", "#000000", "#F5F5F5", "#D7DAE0"}},
    {"ScrollbarThumb", {"#99434C5E", "#804E5666", "#806F6F6F", "#99505050", "#5666604E"}},
    {"ScrollbarThumbHover", {"#AA434C5E", "#805A6375", "#AA6F6F6F", "#AA606060", "#6375805A"}},
    {"EditorBackground", {"#2E3440", "#FAFAFA", "#FFFFFF", "#1E1E1E", "#16191D"}},
    {"EditorForeground", {"#D8DEE9", "#383A42", "#000000", "#D4D4D4", "#ABB2BF"}},
    {"EditorLineNumbers", {"#81A1C1", "#9D9D9F", "#2B91AF", "#D3D3D3", "#667187"}},
    {"Syntax.Foreground", {"#D8DEE9", "#383A42", "#000000", "#D4D4D4", "#D4D4D4"}},
    {"Syntax.Keyword", {"#81A1C1", "#A626A4", "#0000FF", "#569CD6", "#C678DD"}},
    {"Syntax.String", {"#A3BE8C", "#50A14F", "#A31515", "#CE9178", "#98C379"}},
    {"Syntax.Comment", {"#616E88", "#A0A1A7", "#008000", "#6A9955", "#5C6370"}},
    {"Syntax.Number", {"#B48EAD", "#986801", "#098658", "#B5CEA8", "#D19A66"}},
    {"Syntax.Type", {"#8FBCBB", "#C18401", "#2B91AF", "#4EC9B0", "#D19A66"}},
    {"Syntax.Method", {"#88C0D0", "#4078F2", "#000000", "#DCDCAA", "#3E4452"}},
    {"Syntax.Property", {"#D8DEE9", "#E45649", "#0451A5", "#9CDCFE", "#C0BDBD"}},
    {"Syntax.Operator", {"#81A1C1", "#383A42", "#000000", "#D4D4D4", "#D4D4D4"}},
    {"Syntax.Preprocessor", {"#5E81AC", "#A626A4", "#0000FF", "#C586C0", "#ABB2BF"}},
    {"Syntax.Constant", {"#B48EAD", "#986801", "#0000FF", "#569CD6", "#D19A66"}},
};

// Finds a colour by its table name, first among the palette members, then among the syntax members
// with the prefix put in front. The reference points into p, so p must outlive its use.
const TwColor& MemberOf(const TwThemePalette& p, std::string_view name) {
    for (const auto& m : kPaletteColorMembers) {
        if (m.Name == name) return p.*m.Member;
    }
    for (const auto& m : kSyntaxColorMembers) {
        if ("Syntax." + std::string(m.Name) == name) return p.Syntax.*m.Member;
    }
    // A misspelt row name ends the test with this text instead of being skipped.
    throw std::runtime_error("no member " + std::string(name));
}

TEST(ThemePalette, BuiltInColorsMatchTheThemeTable) {
    // Same order as the texts in each row; changing one without the other would compare a theme
    // with another theme's colours.
    const TwThemeKind columns[] = {TwThemeKind::Nord, TwThemeKind::AtomOneLight, TwThemeKind::VisualStudioLight,
                                   TwThemeKind::TarnwickDark, TwThemeKind::OneDarkPro};
    // 39 palette colours and 11 syntax colours, so a member added to the palette needs a row here
    // and a new count.
    ASSERT_EQ(std::size(kBuiltInColorTable), 50u);
    int compared = 0;
    for (const auto& row : kBuiltInColorTable) {
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(TwThemeManager::ColorToHex(MemberOf(TwThemeManager::GetPalette(columns[k]), row.Member)),
                      row.Texts[k])
                << row.Member << " of " << ToString(columns[k]);
            ++compared;
        }
    }
    // 50 rows times 5 themes, which shows that no cell was passed over.
    EXPECT_EQ(compared, 250);
}

TEST(ThemePalette, BuiltInThemeTables) {
    const auto& palettes = TwThemeManager::Palettes();
    EXPECT_EQ(palettes.size(), 5u);
    EXPECT_EQ(palettes.count(TwThemeKind::Custom), 0u);
    // Custom has no built-in palette, so asking for it gives TarnwickDark, and its display name
    // follows the same fallback.
    EXPECT_EQ(TwThemeManager::GetPalette(TwThemeKind::Custom), TwThemeManager::GetPalette(TwThemeKind::TarnwickDark));
    EXPECT_EQ(TwThemeManager::ToDisplayName(TwThemeKind::Custom), "Tarnwick Dark");
    // A number outside the enumeration takes the same fallback instead of failing.
    EXPECT_EQ(TwThemeManager::GetPalette(static_cast<TwThemeKind>(42)).Kind, TwThemeKind::TarnwickDark);

    struct Expected {
        TwThemeKind Kind;
        std::string_view Name;
        bool IsLight;
    };
    const Expected expected[] = {
        {TwThemeKind::Nord, "Nord Dark", false},
        {TwThemeKind::AtomOneLight, "Atom One Light", true},
        {TwThemeKind::VisualStudioLight, "VisualStudio Light", true},
        {TwThemeKind::TarnwickDark, "Tarnwick Dark", false},
        {TwThemeKind::OneDarkPro, "One Dark Pro", false},
    };
    for (const auto& e : expected) {
        const auto& p = TwThemeManager::GetPalette(e.Kind);
        EXPECT_EQ(p.Kind, e.Kind);
        EXPECT_EQ(p.DisplayName, e.Name);
        EXPECT_EQ(TwThemeManager::ToDisplayName(e.Kind), e.Name);
        EXPECT_EQ(p.IsLight, e.IsLight);
        EXPECT_EQ(p.CheckMarkStrokeThickness, 1.0);
    }

    // The vectors are compared in order as well as content. This order differs from the template
    // list below, where VisualStudioLight comes third instead of last.
    EXPECT_EQ(TwThemeManager::VisibleBuiltInThemes(),
              (std::vector<TwThemeKind>{TwThemeKind::Nord, TwThemeKind::AtomOneLight, TwThemeKind::TarnwickDark,
                                        TwThemeKind::OneDarkPro, TwThemeKind::VisualStudioLight}));
    const auto& templates = TwThemeManager::EditableBuiltInThemeTemplates();
    // Must hold before the loop, which uses the size of templates to index the five expected rows.
    ASSERT_EQ(templates.size(), 5u);
    // Each display name is the built-in name with a dot in front. The id of the VisualStudio Light
    // template still says night-owl-light, and ids are compared exactly, so renaming it to match
    // the display name would break this test.
    const std::tuple<std::string_view, std::string_view, TwThemeKind> expectedTemplates[] = {
        {"editable:nord", ".Nord Dark", TwThemeKind::Nord},
        {"editable:atom-one-light", ".Atom One Light", TwThemeKind::AtomOneLight},
        {"editable:night-owl-light", ".VisualStudio Light", TwThemeKind::VisualStudioLight},
        {"editable:tarnwick-dark", ".Tarnwick Dark", TwThemeKind::TarnwickDark},
        {"editable:one-dark-pro", ".One Dark Pro", TwThemeKind::OneDarkPro},
    };
    for (std::size_t i = 0; i < templates.size(); ++i) {
        EXPECT_EQ(templates[i].Id, std::get<0>(expectedTemplates[i]));
        EXPECT_EQ(templates[i].DisplayName, std::get<1>(expectedTemplates[i]));
        EXPECT_EQ(templates[i].Kind, std::get<2>(expectedTemplates[i]));
    }

    // One Dark Pro's disabled text is opaque; the other four are translucent.
    for (auto kind : TwThemeManager::VisibleBuiltInThemes()) {
        // Comparing two truth values checks both directions: One Dark Pro must have alpha 255, and
        // each other theme must not.
        EXPECT_EQ(TwThemeManager::GetPalette(kind).DisabledText.A == 255, kind == TwThemeKind::OneDarkPro)
            << ToString(kind);
    }
}

TEST(ThemePalette, CurrentStartsAtTarnwickDark) {
    // Reads the shared state without resetting it, so it needs a process in which no earlier test
    // has left another theme current.
    EXPECT_EQ(TwThemeManager::CurrentId(), "TarnwickDark");
    EXPECT_EQ(TwThemeManager::Current(), TwThemeManager::GetPalette(TwThemeKind::TarnwickDark));
}

TEST(ThemePalette, ApplyResourcesWritesTheKeysInTableOrder) {
    const TwThemePalette& atom = TwThemeManager::GetPalette(TwThemeKind::AtomOneLight);
    ResourceDictionary resources;
    TwThemeManager::ApplyResources(resources, atom);
    // Stops before the loop below indexes the entries by key position.
    ASSERT_EQ(resources.Size(), 49u);
    // The dictionary keeps the order in which keys were first set, so entry i must carry key i of
    // the table.
    for (std::size_t i = 0; i < kThemeResourceKeys.size(); ++i) EXPECT_EQ(resources.Entries()[i].first, kThemeResourceKeys[i]);

    // A key named after a member carries that member.
    int sameName = 0;
    for (const auto& member : kPaletteColorMembers) {
        // Accent, for example, gives the key "TwAccentBrush". A member without such a key is
        // passed over here, and the count below keeps that from going unnoticed.
        const std::string key = "Tw" + std::string(member.Name) + "Brush";
        if (auto color = resources.FindColor(key)) {
            EXPECT_EQ(*color, atom.*member.Member) << key;
            ++sameName;
        }
    }
    // Two of the 39 colours have no key of their own name: CheckBoxBorder feeds the compact check
    // box border keys, and EditorLineNumbers feeds a key spelt in the singular.
    EXPECT_EQ(sameName, 37);

    // The keys fed by another member.
    struct Fed {
        std::string_view Key;
        TwColor Expected;
    };
    // One member may feed several keys: DisabledText colours both the disabled border and the
    // disabled foreground. The glyph key also matches by name above, so these rows add 11 keys to
    // the 37, and the stroke thickness makes 49.
    const Fed fed[] = {
        {"TwCheckMarkBrush", atom.CompactCheckBoxGlyph},
        {"TwCompactCheckBoxBackgroundBrush", atom.ControlBackground},
        {"TwCompactCheckBoxPressedBackgroundBrush", atom.ControlPressedBackground},
        {"TwCompactCheckBoxBorderBrush", atom.CheckBoxBorder},
        {"TwCompactCheckBoxHoverBorderBrush", atom.FocusBorder},
        {"TwCompactCheckBoxCheckedBackgroundBrush", atom.CheckBackground},
        {"TwCompactCheckBoxCheckedBorderBrush", atom.CheckBoxBorder},
        {"TwCompactCheckBoxDisabledBackgroundBrush", atom.ControlPressedBackground},
        {"TwCompactCheckBoxDisabledBorderBrush", atom.DisabledText},
        {"TwCompactCheckBoxForegroundDisabledBrush", atom.DisabledText},
        {"TwCompactCheckBoxGlyphBrush", atom.CompactCheckBoxGlyph},
        {"TwEditorLineNumberBrush", atom.EditorLineNumbers},
    };
    for (const auto& f : fed) EXPECT_EQ(resources.FindColor(f.Key), f.Expected) << f.Key;
    // The border colour is published under the compact keys alone, not under its own member name.
    EXPECT_FALSE(resources.Contains("TwCheckBoxBorderBrush"));
    EXPECT_EQ(resources.FindNumber("TwCheckMarkStrokeThickness"), 1.0);
    // The thickness is stored as a number, so asking for it as a colour gives nothing, although
    // the key exists.
    EXPECT_FALSE(resources.FindColor("TwCheckMarkStrokeThickness"));
}

TEST(ThemePalette, ApplyingAnotherThemeReplacesEntriesInPlace) {
    ResourceDictionary resources;
    // An entry that the themes do not own, set first to show that applying a theme keeps both it
    // and its place.
    resources.Set("AppOwn", TwColor::FromRgb(1, 1, 1));
    TwThemeManager::ApplyResources(resources, TwThemeManager::GetPalette(TwThemeKind::Nord));
    TwThemePalette thick = TwThemeManager::GetPalette(TwThemeKind::OneDarkPro);
    // The built-in themes all use 1.0, so without this change the second apply could not be seen
    // to replace the number.
    thick.CheckMarkStrokeThickness = 2.5;
    TwThemeManager::ApplyResources(resources, thick);
    // The application's own entry plus 49 theme entries. The second apply overwrote its keys;
    // appending them again would have given 99.
    EXPECT_EQ(resources.Size(), 50u);
    EXPECT_EQ(resources.Entries().front().first, "AppOwn");
    EXPECT_EQ(resources.FindColor(ResourceKeys::WindowBackground), TwColorText::Parse("#16191D"));
    EXPECT_EQ(resources.FindNumber(ResourceKeys::CheckMarkStrokeThickness), 2.5);
    // Setting one brush on a key that is already present also replaces its value in place, so the
    // size stays at 50.
    TwThemeManager::SetBrush(resources, ResourceKeys::Accent, TwColor::FromRgb(9, 9, 9));
    EXPECT_EQ(resources.FindColor("TwAccentBrush"), TwColor::FromRgb(9, 9, 9));
    EXPECT_EQ(resources.Size(), 50u);
}

}  // namespace
}  // namespace tw
