// Theme files: golden texts, the reading rules on small documents, and saves
// that fail part-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/InvariantText.h"
#include "core/base/TwError.h"
#include "tests/support/Files.h"
#include "themes/ThemeJson.h"
#include "themes/TwColorText.h"
#include "themes/TwThemeFile.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

std::filesystem::path GoldenDir() { return TW_THEME_GOLDEN_DIR; }

// Turns an id into the name of its golden file: "editable:nord" becomes "editable-nord". Just the
// colon is replaced, which is enough for the template ids.
std::string FileStem(std::string_view id) {
    std::string stem(id);
    for (char& c : stem)
        if (c == ':') c = '-';
    return stem;
}

// Changes the display name alone. The palette keeps the built-in kind, which matters when it is
// compared with one read from a file.
TwThemePalette TemplatePalette(const TwThemeManager::EditableTemplate& t) {
    return TwThemeManager::GetPalette(t.Kind).WithDisplayName(std::string(t.DisplayName));
}

TEST(ThemeFile, EditableTemplatesSaveAsTheGoldenTexts) {
    twtest::TempDir dir;
    // Stops the test when the count is off, because the loop would otherwise pass over a missing
    // template without a word. The file count at the end relies on the same number.
    ASSERT_EQ(TwThemeManager::EditableBuiltInThemeTemplates().size(), 5u);
    for (const auto& t : TwThemeManager::EditableBuiltInThemeTemplates()) {
        SCOPED_TRACE(std::string(t.Id));
        const auto file = TwThemeFile::FromPalette(std::string(t.Id), TemplatePalette(t));
        const auto path = dir / (FileStem(t.Id) + ".json");
        file.Save(path);
        // Compares bytes, so member order, indentation and line ends are pinned along with the
        // values.
        EXPECT_EQ(twtest::ReadFile(path), twtest::ReadFile(GoldenDir() / (FileStem(t.Id) + ".json")));
        EXPECT_EQ(TwThemeFile::Load(path), file);
        TwThemePalette expected = TemplatePalette(t);
        // The kind is not carried by a theme file: whatever the palette was made from, ToPalette
        // gives Custom.
        expected.Kind = TwThemeKind::Custom;
        EXPECT_EQ(file.ToPalette(), expected);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 5) << "no temporary files left";
}

TEST(ThemeFile, NoDisplayNameMeansNoMember) {
    twtest::TempDir dir;
    TwThemeFile file = TwThemeFile::FromPalette(std::nullopt, TwThemeManager::GetPalette(TwThemeKind::Nord));
    // Has to follow FromPalette, which fills the name in from the palette.
    file.DisplayName.reset();
    file.CheckMarkStrokeThickness = 1.5;
    file.Save(dir / "t.json");
    const auto text = file.ToJsonText();
    EXPECT_EQ(text.find("displayName"), std::string::npos);
    EXPECT_EQ(text.find("\"id\""), std::string::npos);
    // The line break and two spaces in front and the comma behind pin the layout as well as the
    // number.
    EXPECT_NE(text.find("\n  \"checkMarkStrokeThickness\": 1.5,\n"), std::string::npos);
    // With neither id nor display name written, isLight moves up to be the first member.
    EXPECT_TRUE(text.starts_with("{\n  \"isLight\": false,\n"));
    EXPECT_EQ(TwThemeFile::Load(dir / "t.json"), file);
}

// A complete document from the Nord palette, with members replaced by raw
// JSON texts or (nullopt) removed; "syntax.x" names a syntax member.
std::string Document(const std::map<std::string, std::optional<std::string>>& changes) {
    // The ordered type keeps the members in the order they were written. The plain json type would
    // sort them by name.
    nlohmann::ordered_json doc =
        nlohmann::ordered_json::parse(TwThemeFile::FromPalette("t", TwThemeManager::GetPalette(TwThemeKind::Nord)).ToJsonText());
    for (const auto& [name, raw] : changes) {
        auto& target = name.starts_with("syntax.") ? doc["syntax"] : doc;
        // Seven is the length of "syntax.", so "syntax.method" leaves "method".
        const std::string key = name.starts_with("syntax.") ? name.substr(7) : name;
        // The text "null" stores a JSON null, while nullopt takes the member out; the reading
        // rules are tested on both. String values need quotes of their own, as in "\"#FFF\"".
        if (raw)
            target[key] = nlohmann::ordered_json::parse(*raw);
        else
            target.erase(key);
    }
    // The text ends with the closing brace and no line break, which the trailing comma cases count
    // on when they cut or search from the end.
    return doc.dump(2);
}

std::vector<std::uint8_t> Utf8(const std::string& text) { return {text.begin(), text.end()}; }

// An empty message in an expected outcome means that the text is not compared. Because Generic
// stands for success, a case cannot expect a failure of that kind.
struct Outcome {
    ErrorKind kind = ErrorKind::Generic;  // Generic: no failure
    std::string message;
};

template <typename F>
Outcome Capture(F&& f) {
    try {
        f();
    } catch (const TwError& e) {
        return {e.Kind(), e.Message()};
    }
    return {};
}

// A document is read in two stages, parsing and then conversion to a palette, and each has its own
// expected outcome. A malformed colour string loads and fails in the second stage, while a number
// in place of a colour fails in the first.
struct ReadCase {
    std::string name;
    std::string text;
    Outcome load;                          // Generic: loads
    Outcome convert;                       // Generic: converts
    std::function<void(const TwThemePalette&)> check = nullptr;  // on the converted palette
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by its name
// and not as a dump of bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ThemeFileReading : public testing::TestWithParam<ReadCase> {};

TEST_P(ThemeFileReading, LoadsAndConvertsAsTheRulesSay) {
    const ReadCase& c = GetParam();
    std::optional<TwThemeFile> file;
    // The assignment happens only when parsing does not throw, so an empty file afterwards means
    // that the load failed.
    const Outcome load = Capture([&] { file = TwThemeFile::FromJsonBytes(Utf8(c.text)); });
    EXPECT_EQ(load.kind, c.load.kind) << load.message;
    if (!c.load.message.empty()) {
        EXPECT_EQ(load.message, c.load.message);
    }
    // The convert column is not looked at for a document that does not load; such rows carry kOk
    // there as a filler.
    if (!file) return;
    std::optional<TwThemePalette> palette;
    const Outcome convert = Capture([&] { palette = file->ToPalette(); });
    EXPECT_EQ(convert.kind, c.convert.kind) << convert.message;
    if (!c.convert.message.empty()) {
        EXPECT_EQ(convert.message, c.convert.message);
    }
    if (palette && c.check) c.check(*palette);
}

const TwThemePalette& Nord() { return TwThemeManager::GetPalette(TwThemeKind::Nord); }
// Writes the palette out again and reads one member back, which shows the form a saved file would
// have. It suits string members; get throws for other types.
std::string NormalisedMember(const TwThemePalette& p, const std::string& member) {
    const auto json = nlohmann::json::parse(TwThemeFile::FromPalette("t", p).ToJsonText());
    return json.at(member).get<std::string>();
}

const Outcome kOk{};
// The message is left empty because parser texts vary from case to case.
// JsonFailuresNameLineAndColumn checks one of them in detail.
const Outcome kJson{ErrorKind::Json, ""};

// Most rows start from a complete Nord document and change one thing, so the result can be put
// down to that change. The rows near the end are parse failures. In the nesting rows the root
// object counts as a level: 64 arrays inside it make 65 and fail, 63 make 64 and load.
std::vector<ReadCase> ReadCases() {
    // Unchanged text for the rows that edit characters directly, since commas and comments in odd
    // places cannot be made through the JSON library.
    const std::string full = Document({});
    std::vector<ReadCase> cases = {
        {"LowerCaseHexNormalisesUpper", Document({{"windowBackground", "\"#a1b2c3\""}}), kOk, kOk,
         [](const TwThemePalette& p) { EXPECT_EQ(NormalisedMember(p, "windowBackground"), "#A1B2C3"); }},
        {"ThreeDigitsAreOpaque", Document({{"windowBackground", "\"#FFF\""}}), kOk, kOk,
         [](const TwThemePalette& p) { EXPECT_EQ(NormalisedMember(p, "windowBackground"), "#FFFFFF"); }},
        {"FourDigitsHaveAlphaFirst", Document({{"windowBackground", "\"#8000\""}}), kOk, kOk,
         [](const TwThemePalette& p) {
             // Each digit is doubled and alpha comes first: 8, 0, 0, 0 becomes 0x88, 0, 0, 0. With
             // alpha last the same text would give a different colour.
             EXPECT_EQ(p.WindowBackground, TwColor::FromArgb(0x88, 0, 0, 0));
             EXPECT_EQ(NormalisedMember(p, "windowBackground"), "#88000000");
         }},
        {"ThicknessAbsentIsOne", Document({{"checkMarkStrokeThickness", std::nullopt}}), kOk, kOk,
         [](const TwThemePalette& p) { EXPECT_EQ(p.CheckMarkStrokeThickness, 1.0); }},
        {"ThicknessNullIsOne", Document({{"checkMarkStrokeThickness", "null"}}), kOk, kOk,
         [](const TwThemePalette& p) { EXPECT_EQ(p.CheckMarkStrokeThickness, 1.0); }},
        {"ThicknessKept", Document({{"checkMarkStrokeThickness", "2.25"}}), kOk, kOk,
         [](const TwThemePalette& p) { EXPECT_EQ(p.CheckMarkStrokeThickness, 2.25); }},
        {"DisplayNameAndIsLightCopied", Document({{"displayName", "\"Mine\""}, {"isLight", "true"}}), kOk, kOk,
         [](const TwThemePalette& p) {
             EXPECT_EQ(p.DisplayName, "Mine");
             EXPECT_TRUE(p.IsLight);
             EXPECT_EQ(p.Kind, TwThemeKind::Custom);
         }},
        {"MalformedColorFails", Document({{"windowBackground", "\"#12\""}}), kOk,
         {ErrorKind::Format, "Invalid color string: '#12'."}},
        {"MalformedOptionalColorFails", Document({{"buttonPressedBorder", "\"nope\""}}), kOk,
         {ErrorKind::Format, "Invalid color string: 'nope'."}},
        {"RequiredColorAbsentFails", Document({{"windowBackground", std::nullopt}}), kOk, {ErrorKind::Argument, ""}},
        {"RequiredColorNullFails", Document({{"windowBackground", "null"}}), kOk, {ErrorKind::Argument, ""}},
        {"RequiredColorEmptyFails", Document({{"windowBackground", "\"\""}}), kOk,
         {ErrorKind::Format, "Invalid color string: ''."}},
        {"RequiredColorBlankFails", Document({{"windowBackground", "\"  \""}}), kOk,
         {ErrorKind::Format, "Invalid color string: '  '."}},
        {"PascalCaseIsIgnored",
         Document({{"windowBackground", std::nullopt}, {"WindowBackground", "\"#FFFFFF\""}}), kOk,
         {ErrorKind::Argument, ""}},
        {"UnknownMembersSkipped", Document({{"extra", "{\"isLight\": \"x\", \"a\": [1, 2]}"}, {"IsLight", "\"no\""}}),
         kOk, kOk, nullptr},
        {"NoSyntaxLoadsButDoesNotConvert", Document({{"syntax", std::nullopt}}), kOk, {ErrorKind::InvalidData, ""}},
        {"NullSyntaxLoadsButDoesNotConvert", Document({{"syntax", "null"}}), kOk, {ErrorKind::InvalidData, ""}},
        {"SixSyntaxMembersGetTheFallbacks",
         Document({{"syntax.method", std::nullopt},
                   {"syntax.property", "null"},
                   {"syntax.operator", "\"\""},
                   {"syntax.preprocessor", "\" \""},
                   {"syntax.constant", std::nullopt}}),
         kOk, kOk,
         [](const TwThemePalette& p) {
             // Absent, null, empty and blank members all lead to the fallback here, unlike a
             // required colour, where an empty or blank text is a format failure. The fallbacks
             // come partly from the main palette and partly from the other syntax colours.
             EXPECT_EQ(p.Syntax.Method, Nord().Accent);
             EXPECT_EQ(p.Syntax.Property, Nord().AccentSecondary);
             EXPECT_EQ(p.Syntax.Operator, Nord().Syntax.Foreground);
             EXPECT_EQ(p.Syntax.Preprocessor, Nord().MutedText);
             EXPECT_EQ(p.Syntax.Constant, Nord().Syntax.Number);
         }},
        {"RequiredSyntaxMemberAbsentFails", Document({{"syntax.keyword", std::nullopt}}), kOk,
         {ErrorKind::Argument, ""}},
        {"OptionalColorsFallBack",
         Document({{"buttonPressedBorder", std::nullopt},
                   {"selectedButtonForeground", "null"},
                   {"checkBoxBorder", "\"\""},
                   {"compactCheckBoxGlyph", "\" \\t \""},
                   {"progressForeground", std::nullopt}}),
         kOk, kOk,
         [](const TwThemePalette& p) {
             // The rows mix absent, null, empty and blank. The JSON escape in the blank one
             // decodes to a tab, so tabs count as blank too.
             EXPECT_EQ(p.ButtonPressedBorder, Nord().Border);
             EXPECT_EQ(p.SelectedButtonForeground, Nord().ButtonForeground);
             EXPECT_EQ(p.CheckBoxBorder, Nord().Border);
             EXPECT_EQ(p.CompactCheckBoxGlyph, Nord().Border);
             EXPECT_EQ(p.ProgressForeground, Nord().Accent);
         }},
        {"CommentsAndTrailingCommas",
         "// leading\n/* block */" + full.substr(0, full.size() - 1) + ", // last\n} /* after */ // end\n", kOk, kOk,
         nullptr},
        {"TrailingCommaInSyntax", [&] {
             std::string text = full;
             // The last character is the root's closing brace, so the search starts one before it
             // and finds the brace that closes syntax. Stepping back one more puts the comma
             // inside the indentation, ahead of that brace.
             text.insert(text.rfind('}', text.size() - 2) - 1, ",");
             return text;
         }(), kOk, kOk, nullptr},
        {"CommaInsideStringStays", Document({{"displayName", "\"a,}\""}}), kOk, kOk,
         [](const TwThemePalette& p) { EXPECT_EQ(p.DisplayName, "a,}"); }},
        {"NullDocument", " null ", {ErrorKind::InvalidData, "Theme file is empty."}, kOk, nullptr},
        {"EmptyFile", "", kJson, kOk, nullptr},
        {"NotJson", "{\"id\": ", kJson, kOk, nullptr},
        {"RootArray", "[]", kJson, kOk, nullptr},
        {"LoneComma", "{,}", kJson, kOk, nullptr},
        {"IsLightString", Document({{"isLight", "\"true\""}}), kJson, kOk, nullptr},
        {"IsLightNull", Document({{"isLight", "null"}}), kJson, kOk, nullptr},
        {"ThicknessString", Document({{"checkMarkStrokeThickness", "\"1\""}}), kJson, kOk, nullptr},
        {"ThicknessBeyondDouble", [&] {
             std::string text = full;
             // Relies on Nord's thickness being written as "1". The edit turns it into 1e400, far
             // above the largest double of about 1.8e308.
             const std::string member = "\"checkMarkStrokeThickness\": 1";
             return text.replace(text.find(member), member.size(), member + "e400");
         }(), kJson, kOk, nullptr},
        {"ColorNumber", Document({{"border", "255"}}), kJson, kOk, nullptr},
        {"SyntaxColorArray", Document({{"syntax.keyword", "[]"}}), kJson, kOk, nullptr},
        {"SyntaxArray", Document({{"syntax", "[]"}}), kJson, kOk, nullptr},
        {"IdNumber", Document({{"id", "7"}}), kJson, kOk, nullptr},
        {"DeepNesting", Document({{"extra", std::string(64, '[') + std::string(64, ']')}}), kJson, kOk, nullptr},
        {"NestingWithinLimit", Document({{"extra", std::string(63, '[') + std::string(63, ']')}}), kOk, kOk, nullptr},
    };
    return cases;
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(ThemeFile, ThemeFileReading, testing::ValuesIn(ReadCases()),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Returns the text with its byte order mark in front, in UTF-16 or UTF-32 and either byte order.
std::vector<std::uint8_t> Encode(const std::string& utf8, bool utf16, bool bigEndian) {
    // Characters above U+FFFF become two units here: U+1D11E gives D834 DD1E. In UTF-32 it stays
    // one.
    const std::u16string units = VuVereZaz::Utf8ToUtf16(utf8);
    std::vector<std::uint8_t> bytes;
    if (utf16) {
        bytes = bigEndian ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
        for (char16_t u : units) {
            const std::uint8_t hi = std::uint8_t(u >> 8), lo = std::uint8_t(u);
            bytes.push_back(bigEndian ? hi : lo);
            bytes.push_back(bigEndian ? lo : hi);
        }
    } else {
        const std::u32string points = VuVereZaz::Utf8ToUtf32(utf8);
        // The little-endian mark FF FE 00 00 begins with the UTF-16 mark FF FE, so a reader has to
        // look for the longer one first.
        bytes = bigEndian ? std::vector<std::uint8_t>{0, 0, 0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE, 0, 0};
        // The shifts run 24, 16, 8, 0 for big-endian and 0, 8, 16, 24 for little-endian.
        for (char32_t p : points)
            for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(p >> (bigEndian ? 24 - 8 * i : 8 * i)));
    }
    return bytes;
}

TEST(ThemeFile, ByteOrderMarksReadAlike) {
    // The name has characters of two, three and four UTF-8 bytes. The last of them needs a
    // surrogate pair in UTF-16, so the decoding of pairs is covered as well.
    const std::string text = Document({{"displayName", "\"Ünïcode ✓ 𝄞\""}});
    // The reading without a mark is the reference that the five marked encodings are held against.
    const TwThemeFile expected = TwThemeFile::FromJsonBytes(Utf8(text));
    EXPECT_EQ(*expected.DisplayName, "Ünïcode ✓ 𝄞");
    std::vector<std::uint8_t> withMark = {0xEF, 0xBB, 0xBF};
    withMark.insert(withMark.end(), text.begin(), text.end());
    EXPECT_EQ(TwThemeFile::FromJsonBytes(withMark), expected);
    for (bool utf16 : {true, false})
        for (bool bigEndian : {false, true})
            EXPECT_EQ(TwThemeFile::FromJsonBytes(Encode(text, utf16, bigEndian)), expected) << utf16 << bigEndian;
}

TEST(ThemeFile, JsonFailuresNameLineAndColumn) {
    const Outcome outcome = Capture([] { TwThemeFile::FromJsonBytes(Utf8("{\n  \"id\": \"x\",\n  \"isLight\": tru, \"a\": 1\n}")); });
    EXPECT_EQ(outcome.kind, ErrorKind::Json);
    // On the third line "tru" fills columns 14 to 16, so the comma in column 17 is where the word
    // breaks off. The position refers to the text as the user wrote it.
    EXPECT_NE(outcome.message.find("line 3, column 17"), std::string::npos) << outcome.message;
    EXPECT_FALSE(outcome.message.starts_with("[json.exception")) << outcome.message;
}

TEST(ThemeFile, LoadOfMissingFileOrFolderFails) {
    twtest::TempDir dir;
    EXPECT_EQ(Capture([&] { TwThemeFile::Load(dir / "absent.json"); }).kind, ErrorKind::FileNotFound);
    // Which kind a folder gives is left open; the check asks just for a failure that is a TwError.
    EXPECT_NE(Capture([&] { TwThemeFile::Load(dir.Path()); }).kind, ErrorKind::Generic);
}

TEST(ThemeFile, LoadNeverChangesTheFile) {
    twtest::TempDir dir;
    // The comment, the short colour and the lower case would all be lost in a normalising rewrite,
    // so a Load that wrote the file back would be noticed.
    const std::string text = "// mine\n" + Document({{"windowBackground", "\"#abc\""}});
    twtest::WriteFile(dir / "t.json", Utf8(text));
    const auto before = std::filesystem::last_write_time(dir / "t.json");
    TwThemeFile::Load(dir / "t.json").ToPalette();
    EXPECT_EQ(twtest::ReadFile(dir / "t.json"), Utf8(text));
    // The time catches a rewrite that happens to put the same bytes back.
    EXPECT_EQ(std::filesystem::last_write_time(dir / "t.json"), before);
}

TEST(ThemeFile, FailedSaveLeavesTheOldFile) {
    twtest::TempDir dir;
    const auto path = dir / "t.json";
    const std::vector<std::uint8_t> old = Utf8("{ \"old\": true }");
    const TwThemeFile file = TwThemeFile::FromPalette("x", Nord());
    // The names are the points at which the atomic write calls its hook. Together they cover a
    // failure before, during and after the new content reaches the disk, up to the replacement of
    // the old file.
    for (const std::string step : {"write", "sync", "rename"}) {
        // Put back in every round, so each step starts from the same single file.
        twtest::WriteFile(path, old);
        // Throws at the chosen step and lets the others go on. It throws a plain runtime_error and
        // not a TwError, which is why the check below accepts any exception.
        VuVereZaz::SetAtomicWriteHookForTesting([&](std::string_view at, const std::filesystem::path&) {
            if (at == step) throw std::runtime_error("disk full at " + step);
        });
        EXPECT_ANY_THROW(file.Save(path)) << step;
        // The hook refers to the loop's variables and would affect later saves, so it is taken out
        // before the round ends.
        VuVereZaz::SetAtomicWriteHookForTesting(nullptr);
        EXPECT_EQ(twtest::ReadFile(path), old) << step;
        // One entry means that the failed save also removed its temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << step;
    }
    // Saving to the same path works once the hook is gone, so the failures left nothing behind
    // that blocks a later save.
    file.Save(path);
    EXPECT_EQ(TwThemeFile::Load(path), file);
}

TEST(ThemeFile, ThicknessInShortestForm) {
    // The text is the shortest that reads back as the same double. Whole numbers get no ".0",
    // which is why the golden files and the 1e400 case can count on a plain "1".
    for (auto [value, text] : {std::pair{1.0, "1"}, {1.5, "1.5"}, {0.1, "0.1"}, {2.0 / 3.0, "0.6666666666666666"},
                               {1e21, "1e+21"}}) {
        EXPECT_EQ(ShortestNumberText(value), text);
        EXPECT_EQ(nlohmann::json::parse(ShortestNumberText(value)).get<double>(), value);
    }
}

}  // namespace
}  // namespace tw
