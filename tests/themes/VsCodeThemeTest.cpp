// Editor colour themes mapped to theme files: bases, names, colour keys,
// scope rules and ids, on small documents written by the tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/TwError.h"
#include "tests/support/Files.h"
#include "themes/TwColorText.h"
#include "themes/TwThemeManager.h"
#include "themes/TwVsCodeThemeImporter.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

// Light() and Dark() are the two bases passed to each import here, and they also supply the
// expected values, so a field the theme leaves alone is compared with its base instead of with a
// copied colour text.
const TwThemePalette& Light() { return TwThemeManager::GetPalette(TwThemeKind::AtomOneLight); }
const TwThemePalette& Dark() { return TwThemeManager::GetPalette(TwThemeKind::TarnwickDark); }

// Runs a JSON text through the importer as raw bytes, without touching the disk. The stem plays
// the part of the file name without its extension and becomes the display name when the JSON has
// no usable one. Errors thrown by the importer pass straight through, which the Failures test
// relies on.
TwThemeFile Map(const std::string& json, std::string_view stem = "file") {
    return TwVsCodeThemeImporter::ImportBytes(std::vector<std::uint8_t>(json.begin(), json.end()), stem, Light(),
                                              Dark());
}

std::string Hex(TwColor c) { return TwColorText::Hex(c); }

TEST(VsCodeTheme, EmptyColorsGiveTheBaseWithTheThemesNameIdAndRules) {
    const TwThemeFile file = Map(R"({"name": "Quiet Night", "colors": {},
        "tokenColors": [{"scope": "comment", "settings": {"foreground": "#123456"}}]})");
    // No type is given, so the dark palette is the base. The id is the name lowercased with its
    // space turned into a hyphen. Comparing whole files means that a change to any other compared
    // field would fail the test too.
    TwThemeFile expected = TwThemeFile::FromPalette("custom:quiet-night", Dark().WithDisplayName("Quiet Night"));
    expected.Syntax->Comment = "#123456";
    EXPECT_EQ(file, expected);
    TwThemePalette palette = file.ToPalette();
    EXPECT_EQ(palette.WindowBackground, Dark().WindowBackground);
    EXPECT_EQ(palette.Syntax.Comment, TwColorText::Parse("#123456"));
}

TEST(VsCodeTheme, TypePicksTheBase) {
    // Only the word "light", in any letter case, picks the light base; "hc-light", a number, null
    // or no type at all give the dark one. Each member brings its own trailing comma, so the case
    // without one still joins into valid JSON.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"("type": "Light",)", true},  {R"("type": "LIGHT",)", true},   {R"("type": "light",)", true},
        {R"("type": "dark",)", false},  {R"("type": "hc-black",)", false}, {R"("type": "hc-light",)", false},
        {"", false},                    {R"("type": 1,)", false},        {R"("type": null,)", false}};
    for (const auto& [member, light] : cases) {
        const TwThemeFile file = Map("{" + member + R"( "colors": {}})");
        EXPECT_EQ(file.IsLight, light) << member;
        EXPECT_EQ(*file.WindowBackground, Hex((light ? Light() : Dark()).WindowBackground)) << member;
        // The stroke thickness is not a colour, so this shows that the other kinds of field follow
        // the chosen base as well.
        EXPECT_EQ(file.CheckMarkStrokeThickness, (light ? Light() : Dark()).CheckMarkStrokeThickness);
    }
}

TEST(VsCodeTheme, NameFromTheFileWhenMissingOrNotAString) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "Monokai Pro.json", twtest::Bytes(R"({"colors": {}})"));
    const TwThemeFile file = TwVsCodeThemeImporter::Import(dir / "Monokai Pro.json", Light(), Dark());
    EXPECT_EQ(*file.DisplayName, "Monokai Pro");
    EXPECT_EQ(*file.Id, "custom:monokai-pro");
    // The number 5 is not a string, so the stem "Other" takes its place.
    EXPECT_EQ(*Map(R"({"name": 5, "colors": {}})", "Other").DisplayName, "Other");
    EXPECT_EQ(*Map(R"({"name": "", "colors": {}})", "Other").DisplayName, "");
    EXPECT_EQ(*Map(R"({"name": "", "colors": {}})", "Other").Id, "custom:");
}

TEST(VsCodeTheme, KeysTriedInOrderBlankOnesPassedOver) {
    const TwThemeFile file = Map(R"({"colors": {
        "editor.background": "  ", "sideBar.background": "#101010", "activityBar.background": "#202020",
        "input.foreground": null, "dropdown.foreground": 7, "button.secondaryForeground": "#303030",
        "foreground": "#404040", "disabledForeground": "#505050"}})");
    // The first key for the window is blank, so the next one, sideBar.background, supplies the
    // colour.
    EXPECT_EQ(*file.WindowBackground, "#101010");
    // The editor background does not fall back to the side bar: with its own key blank it keeps
    // the base colour.
    EXPECT_EQ(*file.EditorBackground, Hex(Dark().EditorBackground));
    EXPECT_EQ(*file.PanelBackground, "#101010");
    EXPECT_EQ(*file.HeaderBackground, "#202020");
    // Null and 7 are passed over like blanks, which leaves button.secondaryForeground as the first
    // usable key.
    EXPECT_EQ(*file.ControlForeground, "#303030");
    EXPECT_EQ(*file.Text, "#404040");
    EXPECT_EQ(*file.EditorForeground, "#404040");
    // The theme does set disabledForeground, yet the base colour stays: that key does not feed
    // this field.
    EXPECT_EQ(*file.DisabledText, Hex(Dark().DisabledText));
    EXPECT_EQ(*file.CompactCheckBoxGlyph, Hex(Dark().CompactCheckBoxGlyph));
}

TEST(VsCodeTheme, ColorTextsKeptOrTurnedAlphaFirst) {
    // Themes write alpha last and the stored text has it first: "#ffffff20" becomes "#20FFFFFF". A
    // full alpha is dropped, so "#112233ff" becomes "#112233". Short forms with alpha are doubled
    // digit by digit, so "#1234" is read as 11 22 33 with alpha 44. Texts without alpha, and those
    // that are not valid hex colours, are stored unchanged, letter case included.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#abc", "#abc"},          {"#A1B2C3", "#A1B2C3"},   {"#a1b2c3", "#a1b2c3"},
        {"#ffffff20", "#20FFFFFF"}, {"#112233ff", "#112233"}, {"#1234", "#44112233"},
        {"red", "red"},            {"#12345", "#12345"},     {"#zzzzzzzz", "#zzzzzzzz"}};
    for (const auto& [theme, stored] : cases) {
        // The same text goes in as an interface colour and as a token colour, to hold both paths
        // to the same conversion.
        const TwThemeFile file = Map(R"({"colors": {"editor.background": ")" + theme + R"("},
            "tokenColors": [{"scope": "string", "settings": {"foreground": ")" + theme + R"("}}]})");
        EXPECT_EQ(*file.WindowBackground, stored) << theme;
        EXPECT_EQ(*file.Syntax->String, stored) << theme;
    }
    // Follows the alpha one step further: 0x20 must still be the alpha after the stored text is
    // parsed into a palette, not the red or blue part.
    const TwThemePalette palette = Map(R"({"colors": {"list.hoverBackground": "#ffffff20"}})").ToPalette();
    EXPECT_EQ(palette.ControlHoverBackground, TwColor::FromArgb(0x20, 0xFF, 0xFF, 0xFF));
    EXPECT_EQ(palette.Kind, TwThemeKind::Custom);
}

TEST(VsCodeTheme, ScopeRules) {
    // The rules are read in order and the first usable one for a field wins, so the order of this
    // list decides the results below. Scopes match by more than equality: constant.numeric.integer
    // reaches Number, and "STORAGE.TYPE" matches despite its capitals.
    const TwThemeFile file = Map(R"({"colors": {}, "tokenColors": [
        {"settings": {"foreground": "#000001"}},
        {"scope": ["punctuation.definition.comment", "comment"], "settings": {"foreground": "#000002"}},
        {"scope": "comment", "settings": {"foreground": "#000003"}},
        {"scope": "keyword.control.directive", "settings": {"foreground": "#000004"}},
        {"scope": "keyword", "settings": {"foreground": "#000005"}},
        {"scope": "constant.character.escape", "settings": {"foreground": "#000006"}},
        {"scope": "constant.numeric.integer", "settings": {"foreground": "#000007"}},
        {"scope": "string, entity.name.function", "settings": {"foreground": "#000008"}},
        {"scope": [7, "STORAGE.TYPE"], "settings": {"foreground": "#000009"}},
        {"scope": "support.variable.property", "settings": {"foreground": ""}},
        {"scope": "support.variable.property", "settings": {"foreground": "#00000A"}},
        {"scope": "keyword.operator", "settings": {"foreground": "#00000B"}},
        {"scope": "constant.language"}
    ]})");
    const TwSyntaxThemeFile& s = *file.Syntax;
    const TwSyntaxPalette& base = Dark().Syntax;
    EXPECT_EQ(*s.Foreground, Hex(base.Foreground));  // a global rule does not reach it
    EXPECT_EQ(*s.Comment, "#000002");
    // The directive rule comes before the plain keyword rule and fills both Keyword and
    // Preprocessor, so #000005 arrives too late for either.
    EXPECT_EQ(*s.Keyword, "#000004");
    EXPECT_EQ(*s.Preprocessor, "#000004");
    EXPECT_EQ(*s.Number, "#000007");
    EXPECT_EQ(*s.String, "#000008");
    EXPECT_EQ(*s.Method, "#000008");
    EXPECT_EQ(*s.Type, "#000009");
    // A rule with an empty foreground does not claim the field, so the next rule with the same
    // scope can still fill it.
    EXPECT_EQ(*s.Property, "#00000A");
    EXPECT_EQ(*s.Operator, "#00000B");
    // Neither the escape rule nor the constant.language rule, which has no settings, changes this
    // field.
    EXPECT_EQ(*s.Constant, Hex(base.Constant));
}

TEST(VsCodeTheme, CommaListInOneScopeFillsBoth) {
    const TwThemeFile file = Map(R"({"colors": {}, "tokenColors": [
        {"scope": "comment, keyword", "settings": {"foreground": "#0000AA"}}]})");
    EXPECT_EQ(*file.Syntax->Comment, "#0000AA");
    EXPECT_EQ(*file.Syntax->Keyword, "#0000AA");
}

TEST(VsCodeTheme, TokenColorsNotAnArrayLeaveTheBase) {
    // A string here names another file. It is not followed; the syntax colours stay those of the
    // light base and the import still succeeds.
    const TwThemeFile file = Map(R"({"type": "light", "colors": {}, "tokenColors": "./syntaxes/theme.tmTheme"})");
    EXPECT_EQ(file.Syntax, TwThemeFile::FromPalette(std::nullopt, Light()).Syntax);
}

TEST(VsCodeTheme, Failures) {
    // One refused document with the error kind it must raise. The text is compared only for cases
    // that give a message.
    struct Case {
        std::string json;
        ErrorKind kind;
        std::string message;
    };
    // Two kinds of failure are told apart: JSON that parses but has no colors object at its root
    // is InvalidData, while broken JSON or a wrongly typed part of tokenColors is a Json error.
    const std::vector<Case> cases = {
        {R"({"name": "x"})", ErrorKind::InvalidData, "This does not look like a VS Code theme JSON file."},
        {R"({"colors": []})", ErrorKind::InvalidData, "This does not look like a VS Code theme JSON file."},
        {R"([])", ErrorKind::InvalidData, "This does not look like a VS Code theme JSON file."},
        {R"(null)", ErrorKind::InvalidData, "This does not look like a VS Code theme JSON file."},
        {R"({"colors": {}, "tokenColors": [1]})", ErrorKind::Json, ""},
        {R"({"colors": {}, "tokenColors": [{"scope": "comment", "settings": "#fff"}]})", ErrorKind::Json, ""},
        {R"({"colors": {})", ErrorKind::Json, ""},
        {"", ErrorKind::Json, ""},
    };
    for (const Case& c : cases) {
        try {
            Map(c.json);
            // Reached only when Map returns normally, so a document that is wrongly accepted fails
            // the test by name.
            ADD_FAILURE() << c.json;
        } catch (const TwError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.json << ": " << e.Message();
            if (!c.message.empty()) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
    }
    // Settings absent, or no usable foreground: the rule is skipped, not refused.
    EXPECT_NO_THROW(Map(R"({"colors": {}, "tokenColors": [{"scope": "comment"},
        {"scope": "comment", "settings": {"foreground": 3}}]})"));
}

TEST(VsCodeTheme, CommentsAndTrailingCommasAccepted) {
    const TwThemeFile file = Map("// theme\n{\"colors\": {\"editor.background\": \"#010203\",}, /* x */}\n");
    EXPECT_EQ(*file.WindowBackground, "#010203");
}

TEST(VsCodeTheme, SanitizeId) {
    // Letters are lowercased in any script and digits are kept. Each run of other characters
    // becomes a single hyphen, with none left at either end: "--a__b--" gives "a-b", and a name
    // with no letters or digits gives nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"One Dark Pro", "one-dark-pro"},
        {"Ayu  Mirage (Bordered)!", "ayu-mirage-bordered"},
        {"Café Noir Ärger", "café-noir-ärger"},
        {"Тёмная Тема 2", "тёмная-тема-2"},
        {"夜 の テーマ", "夜-の-テーマ"},
        {"!!!", ""},
        {"--a__b--", "a-b"},
        {"ＭＩＸ", "ｍｉｘ"},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(TwVsCodeThemeImporter::SanitizeId(name), id) << name;
}

TEST(VsCodeTheme, EnumerateScopes) {
    using nlohmann::json;
    // A string comes back whole, comma included, so the splitting that lets one rule fill two
    // fields happens outside this call.
    EXPECT_EQ(TwVsCodeThemeImporter::EnumerateScopes(json("a, b")), std::vector<std::string>{"a, b"});
    // Array elements that are not strings are dropped without an error, and the rest keep their
    // order.
    EXPECT_EQ(TwVsCodeThemeImporter::EnumerateScopes(json::parse(R"(["a", 1, null, "b"])")),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(TwVsCodeThemeImporter::EnumerateScopes(json::parse("{}")).empty());
}

}  // namespace
}  // namespace tw
