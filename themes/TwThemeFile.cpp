/*
 * Moves a theme between three forms: JSON text, TwThemeFile with its colours still as optional
 * text, and TwThemePalette with every colour resolved. Reading checks the JSON types and leaves
 * the colour texts as they are; ToPalette parses them and fills in fallbacks, so a bad colour
 * shows up there. FromPalette and ToJsonText go the other way. Two tables of member pointers drive
 * all of these steps, so a colour's name, members and fallback are stated once and their order
 * sets both output and resolution.
 */
#include "themes/TwThemeFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/TwError.h"
#include "themes/ThemeJson.h"
#include "themes/TwColorText.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;
using F = TwThemeFile;
using P = TwThemePalette;
using S = TwSyntaxThemeFile;
using SP = TwSyntaxPalette;

// The 39 interface colours in file order; an optional one names the member
// it falls back to in ToPalette.
struct ColorField {
    // Matched exactly, case included. It must start with a lower-case letter, which ToString turns
    // into a capital.
    std::string_view JsonName;
    OptionalText TwThemeFile::*File;
    TwColor TwThemePalette::*Palette;
    // Null marks a required colour: ToPalette fails when its text is absent.
    TwColor TwThemePalette::*Fallback;
};

// Row order is part of the format and of the logic. A fallback must name a colour from an earlier
// row, since ToPalette reads it from the palette being filled, and kColorMembersBeforeThickness
// counts rows to place the check-mark thickness. A new row also needs the array size raised.
const std::array<ColorField, 39> kColorFields{{
    {"windowBackground", &F::WindowBackground, &P::WindowBackground, nullptr},
    {"surfaceBackground", &F::SurfaceBackground, &P::SurfaceBackground, nullptr},
    {"headerBackground", &F::HeaderBackground, &P::HeaderBackground, nullptr},
    {"panelBackground", &F::PanelBackground, &P::PanelBackground, nullptr},
    {"controlBackground", &F::ControlBackground, &P::ControlBackground, nullptr},
    {"controlHoverBackground", &F::ControlHoverBackground, &P::ControlHoverBackground, nullptr},
    {"controlPressedBackground", &F::ControlPressedBackground, &P::ControlPressedBackground, nullptr},
    {"controlForeground", &F::ControlForeground, &P::ControlForeground, nullptr},
    {"text", &F::Text, &P::Text, nullptr},
    {"mutedText", &F::MutedText, &P::MutedText, nullptr},
    {"disabledText", &F::DisabledText, &P::DisabledText, nullptr},
    {"border", &F::Border, &P::Border, nullptr},
    {"focusBorder", &F::FocusBorder, &P::FocusBorder, nullptr},
    {"accent", &F::Accent, &P::Accent, nullptr},
    {"accentSecondary", &F::AccentSecondary, &P::AccentSecondary, nullptr},
    {"danger", &F::Danger, &P::Danger, nullptr},
    {"selectionBackground", &F::SelectionBackground, &P::SelectionBackground, nullptr},
    {"selectionForeground", &F::SelectionForeground, &P::SelectionForeground, nullptr},
    {"inputPlaceholder", &F::InputPlaceholder, &P::InputPlaceholder, nullptr},
    {"buttonBackground", &F::ButtonBackground, &P::ButtonBackground, nullptr},
    {"buttonForeground", &F::ButtonForeground, &P::ButtonForeground, nullptr},
    {"buttonHoverBackground", &F::ButtonHoverBackground, &P::ButtonHoverBackground, nullptr},
    {"buttonPressedBackground", &F::ButtonPressedBackground, &P::ButtonPressedBackground, nullptr},
    {"buttonPressedBorder", &F::ButtonPressedBorder, &P::ButtonPressedBorder, &P::Border},
    {"selectedButtonForeground", &F::SelectedButtonForeground, &P::SelectedButtonForeground, &P::ButtonForeground},
    {"checkBackground", &F::CheckBackground, &P::CheckBackground, nullptr},
    {"checkBoxBorder", &F::CheckBoxBorder, &P::CheckBoxBorder, &P::Border},
    {"compactCheckBoxGlyph", &F::CompactCheckBoxGlyph, &P::CompactCheckBoxGlyph, &P::Border},
    {"progressTrack", &F::ProgressTrack, &P::ProgressTrack, nullptr},
    {"progressValue", &F::ProgressValue, &P::ProgressValue, nullptr},
    {"progressForeground", &F::ProgressForeground, &P::ProgressForeground, &P::Accent},
    {"listHoverBackground", &F::ListHoverBackground, &P::ListHoverBackground, nullptr},
    {"listSelectedBackground", &F::ListSelectedBackground, &P::ListSelectedBackground, nullptr},
    {"listSelectedForeground", &F::ListSelectedForeground, &P::ListSelectedForeground, nullptr},
    {"scrollbarThumb", &F::ScrollbarThumb, &P::ScrollbarThumb, nullptr},
    {"scrollbarThumbHover", &F::ScrollbarThumbHover, &P::ScrollbarThumbHover, nullptr},
    {"editorBackground", &F::EditorBackground, &P::EditorBackground, nullptr},
    {"editorForeground", &F::EditorForeground, &P::EditorForeground, nullptr},
    {"editorLineNumbers", &F::EditorLineNumbers, &P::EditorLineNumbers, nullptr},
}};

// The syntax colours; the last five fall back to a theme colour or an earlier syntax colour.
struct SyntaxField {
    std::string_view JsonName;
    OptionalText TwSyntaxThemeFile::*File;
    TwColor TwSyntaxPalette::*Palette;
    // At most one of the two fallbacks is set in a row, and ToPalette looks at this one first.
    // With both null the colour is required.
    TwColor TwThemePalette::*ThemeFallback;
    TwColor TwSyntaxPalette::*SyntaxFallback;
};

// The theme colours are resolved before this table is used, so any of them can serve as a
// fallback. A syntax fallback must stand in an earlier row, as "foreground" does for "operator"
// and "number" for "constant".
const std::array<SyntaxField, 11> kSyntaxFields{{
    {"foreground", &S::Foreground, &SP::Foreground, nullptr, nullptr},
    {"keyword", &S::Keyword, &SP::Keyword, nullptr, nullptr},
    {"string", &S::String, &SP::String, nullptr, nullptr},
    {"comment", &S::Comment, &SP::Comment, nullptr, nullptr},
    {"number", &S::Number, &SP::Number, nullptr, nullptr},
    {"type", &S::Type, &SP::Type, nullptr, nullptr},
    {"method", &S::Method, &SP::Method, &P::Accent, nullptr},
    {"property", &S::Property, &SP::Property, &P::AccentSecondary, nullptr},
    {"operator", &S::Operator, &SP::Operator, nullptr, &SP::Foreground},
    {"preprocessor", &S::Preprocessor, &SP::Preprocessor, &P::MutedText, nullptr},
    {"constant", &S::Constant, &SP::Constant, nullptr, &SP::Number},
}};

// Gives a view into the optional's own string, so the text must outlive the result. Absent stays
// absent and is not turned into empty text, because Parse reports the two differently.
std::optional<std::string_view> View(const OptionalText& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// The path has no leading "$."; a colour inside the syntax object comes as "syntax.keyword" and is
// reported as "$.syntax.keyword".
[[noreturn]] void ThrowMemberType(std::string_view path, std::string_view expected) {
    VuVereZaz::Throw(ErrorKind::Json, "The JSON value at '$." + std::string(path) + "' could not be read: expected " +
                                          std::string(expected) + ".");
}

// A null value reads the same as a member that is not there. The text is not checked to be a
// colour here.
OptionalText ReadColorText(const nlohmann::json& value, std::string_view path) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) ThrowMemberType(path, "a string or null");
    return value.get<std::string>();
}

// Names outside the table are skipped, so a file with additional members still loads.
TwSyntaxThemeFile ReadSyntax(const nlohmann::json& object) {
    TwSyntaxThemeFile syntax;
    for (const auto& [name, value] : object.items()) {
        for (const SyntaxField& field : kSyntaxFields) {
            if (field.JsonName != name) continue;
            syntax.*field.File = ReadColorText(value, "syntax." + name);
            break;
        }
    }
    return syntax;
}

// JSON string contents with the escapes a reader needs; other text as UTF-8.
void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (const char c : text) {
        // Plain char may be signed, and then the bytes of a UTF-8 sequence are negative and would
        // pass the test for control characters below. The unsigned copy keeps them out of it.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Writes the members of one JSON object, each on its own line, with the commas between them. The
// caller writes the braces and must have put the opening one in place before the first member.
class MemberWriter {
public:
    // Two spaces for each level: the root object uses depth 1 and the syntax object depth 2.
    MemberWriter(std::string& out, int depth) : out_(out), indent_(std::size_t(depth) * 2, ' ') {}
    // Ends after the colon, so the caller must append the value before the next member is named.
    // The comma goes in front of each later member, so none is left hanging after the last.
    void Name(std::string_view name) {
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        out_ += indent_;
        AppendJsonString(out_, name);
        out_ += ": ";
    }
    // An absent value leaves the whole member out; nothing is written as null.
    void Text(std::string_view name, const OptionalText& value) {
        if (!value) return;
        Name(name);
        AppendJsonString(out_, *value);
    }
    // True until the first member is written; ToJsonText uses it to close an empty object on the
    // same line.
    bool Empty() const { return first_; }

private:
    // Refers to the caller's string, so the writers for the root and the syntax object append to
    // the same text in turn.
    std::string& out_;
    std::string indent_;
    bool first_ = true;
};


// Absent and empty text look the same in this form, which serves ToString and not the file.
std::string TextForm(const OptionalText& text) { return text ? *text : std::string(); }

}  // namespace

// The shortest digits that read back as the same double, independent of the locale: 1.0 gives "1"
// and 1.5 gives "1.5". Infinity and NaN are refused because JSON has no form for them.
std::string ShortestNumberText(double value) {
    if (!std::isfinite(value))
        VuVereZaz::Throw(ErrorKind::Argument, "A theme's check-mark thickness must be a finite number.");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating null, so the end comes from the returned pointer.
    return std::string(buffer, result.ptr);
}

std::string TwSyntaxThemeFile::ToString() const {
    std::string text = "TwSyntaxThemeFile { ";
    for (std::size_t i = 0; i < kSyntaxFields.size(); ++i) {
        std::string name(kSyntaxFields[i].JsonName);
        // Makes "keyword" into "Keyword"; this works for a lower-case ASCII first letter.
        name[0] = char(name[0] - 'a' + 'A');
        text += (i ? ", " : "") + name + " = " + TextForm(this->*kSyntaxFields[i].File);
    }
    return text + " }";
}

std::string TwThemeFile::ToString() const {
    std::string text = "TwThemeFile { Id = " + TextForm(Id) + ", DisplayName = " + TextForm(DisplayName) +
                       ", IsLight = " + (IsLight ? "True" : "False");
    for (std::size_t i = 0; i < kColorFields.size(); ++i) {
        // The thickness is no colour and has no row in the table, so it is put in when the loop
        // reaches its place, as in ToJsonText.
        if (i == kColorMembersBeforeThickness)
            text += ", CheckMarkStrokeThickness = " +
                    (CheckMarkStrokeThickness ? ShortestNumberText(*CheckMarkStrokeThickness) : std::string());
        std::string name(kColorFields[i].JsonName);
        name[0] = char(name[0] - 'a' + 'A');
        text += ", " + name + " = " + TextForm(this->*kColorFields[i].File);
    }
    return text + ", Syntax = " + (Syntax ? Syntax->ToString() : std::string()) + " }";
}

// Every colour is written out, including those the source file left to a fallback. A file without
// "checkBoxBorder" therefore gains the border colour under that name once it is normalised, and a
// later edit of "border" no longer changes it.
TwThemeFile TwThemeFile::FromPalette(OptionalText id, const TwThemePalette& palette) {
    TwThemeFile file;
    file.Id = std::move(id);
    file.DisplayName = palette.DisplayName;
    file.IsLight = palette.IsLight;
    for (const ColorField& field : kColorFields) file.*field.File = TwColorText::Hex(palette.*field.Palette);
    file.CheckMarkStrokeThickness = palette.CheckMarkStrokeThickness;
    TwSyntaxThemeFile syntax;
    for (const SyntaxField& field : kSyntaxFields) syntax.*field.File = TwColorText::Hex(palette.Syntax.*field.Palette);
    file.Syntax = std::move(syntax);
    return file;
}

// Resolves a theme read from a file and throws at the first required colour that is absent or any
// colour that is malformed. An optional colour falls back when its text is absent or blank, but
// not when it is wrong. The kind is Custom even when the id belongs to a built-in theme.
TwThemePalette TwThemeFile::ToPalette() const {
    TwThemePalette palette;
    palette.Kind = TwThemeKind::Custom;
    palette.DisplayName = DisplayName.value_or(std::string());
    palette.IsLight = IsLight;
    // File order parses every fallback target before the members that use it.
    for (const ColorField& field : kColorFields) {
        palette.*field.Palette = field.Fallback
                                     ? TwColorText::ParseOrFallback(View(this->*field.File), palette.*field.Fallback)
                                     : TwColorText::Parse(View(this->*field.File));
    }
    palette.CheckMarkStrokeThickness = CheckMarkStrokeThickness.value_or(1.0);
    // Tested after the interface colours, so a file with faults in both reports the colour first.
    if (!Syntax) VuVereZaz::Throw(ErrorKind::InvalidData, "Theme file has no syntax colors.");
    for (const SyntaxField& field : kSyntaxFields) {
        const auto text = View((*Syntax).*field.File);
        // A reference into the palette, so each colour is in place for later rows that fall back
        // to it.
        TwColor& target = palette.Syntax.*field.Palette;
        if (field.ThemeFallback)
            target = TwColorText::ParseOrFallback(text, palette.*field.ThemeFallback);
        else if (field.SyntaxFallback)
            target = TwColorText::ParseOrFallback(text, palette.Syntax.*field.SyntaxFallback);
        else
            target = TwColorText::Parse(text);
    }
    return palette;
}

// Checks the shape of the JSON and the type of each known member. Unknown members are ignored, and
// missing ones keep the value a new TwThemeFile has; ToPalette decides whether the theme is
// complete.
TwThemeFile TwThemeFile::FromJsonBytes(std::span<const std::uint8_t> bytes) {
    const nlohmann::json root = ParseThemeJson(bytes);
    // A lone null is valid JSON but holds no theme, so it gets a message of its own.
    if (root.is_null()) VuVereZaz::Throw(ErrorKind::InvalidData, "Theme file is empty.");
    if (!root.is_object()) ThrowMemberType("", "an object");
    TwThemeFile file;
    for (const auto& [name, value] : root.items()) {
        if (name == "id" || name == "displayName") {
            OptionalText text;
            if (!value.is_null()) {
                if (!value.is_string()) ThrowMemberType(name, "a string or null");
                text = value.get<std::string>();
            }
            (name == "id" ? file.Id : file.DisplayName) = std::move(text);
        } else if (name == "isLight") {
            if (!value.is_boolean()) ThrowMemberType(name, "true or false");
            file.IsLight = value.get<bool>();
        } else if (name == "checkMarkStrokeThickness") {
            if (value.is_null()) {
                file.CheckMarkStrokeThickness.reset();
            } else {
                if (!value.is_number()) ThrowMemberType(name, "a number or null");
                const double thickness = value.get<double>();
                // ShortestNumberText would refuse such a value when the theme is written; stopping
                // it here names the member at fault.
                if (!std::isfinite(thickness)) ThrowMemberType(name, "a finite number");
                file.CheckMarkStrokeThickness = thickness;
            }
        } else if (name == "syntax") {
            if (value.is_null()) {
                file.Syntax.reset();
            } else {
                if (!value.is_object()) ThrowMemberType(name, "an object or null");
                file.Syntax = ReadSyntax(value);
            }
        } else {
            for (const ColorField& field : kColorFields) {
                // The whole table is searched for each member. A name that matches no row leaves
                // the loop without effect.
                if (field.JsonName != name) continue;
                file.*field.File = ReadColorText(value, name);
                break;
            }
        }
    }
    return file;
}

TwThemeFile TwThemeFile::Load(const std::filesystem::path& path) { return FromJsonBytes(ReadThemeFileBytes(path)); }

// The same members give the same bytes, with no time stamp or other varying part. WriteIfChanged
// relies on this to recognise a file that is already in normal form.
std::string TwThemeFile::ToJsonText() const {
    std::string out = "{";
    MemberWriter root(out, 1);
    root.Text("id", Id);
    root.Text("displayName", DisplayName);
    // Written in every case, since IsLight is a plain bool and cannot be absent.
    root.Name("isLight");
    out += IsLight ? "true" : "false";
    for (std::size_t i = 0; i < kColorFields.size(); ++i) {
        // The value goes in before the row at this index, so the thickness keeps its place between
        // the colours.
        if (i == kColorMembersBeforeThickness && CheckMarkStrokeThickness) {
            root.Name("checkMarkStrokeThickness");
            out += ShortestNumberText(*CheckMarkStrokeThickness);
        }
        root.Text(kColorFields[i].JsonName, this->*kColorFields[i].File);
    }
    if (Syntax) {
        root.Name("syntax");
        // From here the inner writer appends to the same string; the root writer must not be used
        // until the inner object is closed.
        out += "{";
        MemberWriter syntax(out, 2);
        for (const SyntaxField& field : kSyntaxFields) syntax.Text(field.JsonName, (*Syntax).*field.File);
        // An object with no members closes at once as "{}"; otherwise the brace gets its own line
        // at the root members' indent.
        out += syntax.Empty() ? "}" : "\n  }";
    }
    out += "\n}";
    return out;
}

void TwThemeFile::Save(const std::filesystem::path& path) const {
    // The text is complete before the file is touched, so a thickness that cannot be written
    // throws and leaves the file as it was.
    const std::string text = ToJsonText();
    VuVereZaz::WriteFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace tw
