/*
 * Converts beast settings to JSON bytes and back. Serialize walks the settings through
 * SettingsWriter, which puts the float texts in at the very end. Deserialize works in two stages:
 * the nlohmann parser feeds TreeBuilder, which builds a tree of Value nodes, and SettingsReader
 * then turns that tree into settings. CountingIterator and TreeBuilder share one byte counter, so
 * each node records where it ended and a type or range error can still name a line and column
 * after parsing is over.
 */
#include "beasts/BeastJsonContext.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/JsonWriter.h"
#include "core/base/TwError.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;

// ---- writing ---------------------------------------------------------------

// The shared writer has no float member; each component is written as a null
// placeholder whose offset is noted, and replaced by its number at the end.
class SettingsWriter {
public:
    // Call this directly after Name, as Color does: the offset noted here must be that of the
    // placeholder's first letter, with nothing written in between.
    void Float(float value) {
        // JSON has no way to write NaN or infinity, so such a colour stops the whole write.
        if (!std::isfinite(value))
            VuVereZaz::Throw(ErrorKind::Json, "A beast colour component is not a finite number.");
        floats_.emplace_back(out_.Text().size(), value);
        out_.Null();
    }

    // An absent list is written as null and an empty one as [], and List keeps the two apart when
    // reading.
    void Strings(const std::optional<std::vector<QString>>& list) {
        if (!list) {
            out_.Null();
            return;
        }
        out_.BeginArray();
        for (const QString& text : *list) out_.String(text);
        out_.EndArray();
    }

    void Color(const std::optional<BeastRgbColor>& color) {
        if (!color) {
            out_.Null();
            return;
        }
        out_.BeginObject();
        out_.Name(u"R");
        Float(color->R);
        out_.Name(u"G");
        Float(color->G);
        out_.Name(u"B");
        Float(color->B);
        out_.EndObject();
    }

    // Call this once the document is complete, since it fills the placeholders in a copy of the
    // text.
    QByteArray Finish() {
        QByteArray text = out_.Text();
        // Goes from back to front so that the offsets still to be used stay right. In
        // {"R":null,"G":null,"B":null} they are 5, 14 and 23; putting 0.5 in at 5 first would move
        // G's placeholder to 13.
        for (auto it = floats_.rbegin(); it != floats_.rend(); ++it) {
            char number[32];
            // Without a precision, to_chars gives the shortest text that reads back as the same
            // float, and 32 characters are ample for it. The 4 in the next line is the length of
            // "null".
            const auto end = std::to_chars(number, number + sizeof number, it->second).ptr;
            text.replace(static_cast<qsizetype>(it->first), 4, number, static_cast<qsizetype>(end - number));
        }
        return text;
    }

    // Public because WriteSettings writes everything but lists, colours and floats straight to it;
    // both must use the same writer, or the noted offsets would be wrong.
    JsonWriter out_;

private:
    std::vector<std::pair<std::size_t, float>> floats_;
};

// The names written here must match those that SettingsReader compares against, letter for letter.
// The reader skips a name it doesn't know, so a mismatch would lose the value without an error.
void WriteSettings(SettingsWriter& w, const BeastSettings& s) {
    JsonWriter& out = w.out_;
    out.BeginObject();
    out.Name(u"RankedBeasts");
    w.Strings(s.RankedBeasts);
    out.Name(u"EnabledBeasts");
    w.Strings(s.EnabledBeasts);
    out.Name(u"CustomBeasts");
    if (s.CustomBeasts) {
        out.BeginArray();
        for (const CustomBeastDefinition& beast : *s.CustomBeasts) {
            out.BeginObject();
            out.Name(u"Id").String(beast.Id);
            out.Name(u"DisplayName").String(beast.DisplayName);
            out.Name(u"TargetPaths");
            w.Strings(beast.TargetPaths);
            out.Name(u"Enabled").Bool(beast.Enabled);
            out.EndObject();
        }
        out.EndArray();
    } else {
        out.Null();
    }
    out.Name(u"RedIcon").Int(s.RedIcon);
    out.Name(u"MagentaIcon").Int(s.MagentaIcon);
    out.Name(u"YellowIcon").Int(s.YellowIcon);
    out.Name(u"LimeIcon").Int(s.LimeIcon);
    out.Name(u"BlackIcon").Int(s.BlackIcon);
    out.Name(u"CrimsonIcon").Int(s.CrimsonIcon);
    out.Name(u"CyanIcon").Int(s.CyanIcon);
    out.Name(u"WhiteIcon").Int(s.WhiteIcon);
    out.Name(u"Colors");
    if (s.Colors) {
        const BeastColorSettings& c = *s.Colors;
        out.BeginObject();
        out.Name(u"Red");
        w.Color(c.Red);
        out.Name(u"Magenta");
        w.Color(c.Magenta);
        out.Name(u"Lime");
        w.Color(c.Lime);
        out.Name(u"Black");
        w.Color(c.Black);
        out.Name(u"Crimson");
        w.Color(c.Crimson);
        out.Name(u"Cyan");
        w.Color(c.Cyan);
        out.Name(u"White");
        w.Color(c.White);
        out.Name(u"Yellow");
        w.Color(c.Yellow);
        out.EndObject();
    } else {
        out.Null();
    }
    out.Name(u"AppearanceOverrides");
    if (s.AppearanceOverrides) {
        out.BeginArray();
        for (const BeastAppearanceOverride& o : *s.AppearanceOverrides) {
            out.BeginObject();
            out.Name(u"BeastId").String(o.BeastId);
            out.Name(u"Tier");
            // The tier is stored as its number, so renumbering the enumerators would change the
            // meaning of files already written.
            if (o.Tier) out.Int(std::int64_t(static_cast<std::int32_t>(*o.Tier)));
            else out.Null();
            out.Name(u"Icon").Int(o.Icon);
            out.Name(u"NoColor").Bool(o.NoColor);
            out.EndObject();
        }
        out.EndArray();
    } else {
        out.Null();
    }
    out.EndObject();
}

// ---- reading ---------------------------------------------------------------

// A parsed value with the input offset just past it, for messages.
struct Value {
    // The kind decides which one of the fields below holds the value; the others keep their
    // defaults.
    enum class Kind { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    // A list of pairs rather than a map, so members keep their order and duplicates survive. The
    // reading loops assign in that order, so the last duplicate wins.
    std::vector<std::pair<std::string, Value>> members;
    std::size_t end = 0;
};

// Counts how far the parser has read, so that each value knows where it ends.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // Copies of an iterator share the counter behind this pointer, so the count reaches
    // TreeBuilder even though the parser works on its own copies.
    CountingIterator(const char* position, const char* begin, std::size_t* consumed)
        : position_(position), begin_(begin), consumed_(consumed) {}
    const char& operator*() const { return *position_; }
    CountingIterator& operator++() {
        // The count is derived from the position instead of being added to, so it always equals
        // the offset of the iterator that moved last.
        ++position_;
        *consumed_ = static_cast<std::size_t>(position_ - begin_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator copy = *this;
        ++*this;
        return copy;
    }
    bool operator==(const CountingIterator& other) const { return position_ == other.position_; }

private:
    const char* position_;
    const char* begin_;
    std::size_t* consumed_;
};

// Builds the tree from the parser's callbacks. Open arrays and objects wait on stack_, and each
// finished value goes into the innermost of them. For {"a":{"b":1}} the keys a and b are both
// waiting when 1 arrives; it takes b, and the closed inner object then takes a.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TreeBuilder(const std::size_t* consumed) : consumed_(consumed) {}

    bool null() override { return Add({}); }
    bool boolean(bool value) override {
        Value v;
        v.kind = Value::Kind::Bool;
        v.boolean = value;
        return Add(std::move(v));
    }
    bool number_integer(number_integer_t value) override {
        Value v;
        v.kind = Value::Kind::Integer;
        v.integer = value;
        return Add(std::move(v));
    }
    // The parser reports whole numbers without a minus sign here and negative ones as
    // number_integer, so Int and Float have to handle both kinds.
    bool number_unsigned(number_unsigned_t value) override {
        Value v;
        v.kind = Value::Kind::Unsigned;
        v.unsignedInteger = value;
        return Add(std::move(v));
    }
    bool number_float(number_float_t value, const string_t&) override {
        Value v;
        v.kind = Value::Kind::Float;
        v.number = value;
        return Add(std::move(v));
    }
    bool string(string_t& value) override {
        Value v;
        v.kind = Value::Kind::String;
        // The parser hands over its buffer by non-const reference, so the text can be moved out
        // instead of copied.
        v.text = std::move(value);
        return Add(std::move(v));
    }
    // JSON text has no binary values; the interface merely demands the method.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        Value v;
        v.kind = Value::Kind::Object;
        stack_.push_back(std::move(v));
        return true;
    }
    bool key(string_t& value) override {
        keys_.push_back(std::move(value));
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override {
        Value v;
        v.kind = Value::Kind::Array;
        stack_.push_back(std::move(v));
        return true;
    }
    bool end_array() override { return Close(); }
    // Throws instead of returning false, so a syntax error leaves the parser at once and no
    // half-built tree is ever read.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        VuVereZaz::Throw(ErrorKind::Json, std::string("The beast settings are not valid JSON: ") + e.what());
    }

    Value root;

private:
    // A container is added to its parent only when it closes, so its end offset lies behind the
    // closing bracket. It has to leave the stack first, or Add would put it into itself.
    bool Close() {
        Value v = std::move(stack_.back());
        stack_.pop_back();
        return Add(std::move(v));
    }
    bool Add(Value v) {
        v.end = *consumed_;
        // An empty stack means that this value is the document itself.
        if (stack_.empty()) {
            root = std::move(v);
        } else if (stack_.back().kind == Value::Kind::Array) {
            stack_.back().items.push_back(std::move(v));
        } else {
            // The last key belongs to the innermost open object, because nested objects use up
            // their own keys before they close.
            stack_.back().members.emplace_back(std::move(keys_.back()), std::move(v));
            keys_.pop_back();
        }
        return true;
    }

    const std::size_t* consumed_;
    std::vector<Value> stack_;
    std::vector<std::string> keys_;
};

class SettingsReader {
public:
    // Keeps only a view, so the text must outlive the reader. It has to be the same text the
    // parser read, since the offsets in the tree refer to it.
    explicit SettingsReader(std::string_view text) : text_(text) {}

    [[noreturn]] void Fail(const Value& at, const std::string& what) const {
        const std::size_t end = std::min(at.end, text_.size());
        std::size_t line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < end; ++i)
            if (text_[i] == '\n') ++line, lineStart = i + 1;
        VuVereZaz::Throw(ErrorKind::Json, "The beast settings are not valid JSON: " + what + " at line " +
                                              std::to_string(line) + ", column " +
                                              std::to_string(end - lineStart) + ".");
    }

    // Accepts whole numbers in the 32-bit range only. 3000000000 passes the first checks and fails
    // the last one; 5.0 and 1e3 arrive as Float and are refused although their values are whole.
    std::int32_t Int(const Value& v, const char* name) const {
        std::int64_t value = 0;
        if (v.kind == Value::Kind::Integer) value = v.integer;
        else if (v.kind == Value::Kind::Unsigned && v.unsignedInteger <= std::uint64_t(INT64_MAX))
            value = static_cast<std::int64_t>(v.unsignedInteger);
        else if (v.kind == Value::Kind::Unsigned) Fail(v, std::string("\"") + name + "\" is out of range");
        else if (v.kind == Value::Kind::Float) Fail(v, std::string("\"") + name + "\" is not a whole number");
        else Fail(v, std::string("\"") + name + "\" must be an integer");
        if (value < INT32_MIN || value > INT32_MAX) Fail(v, std::string("\"") + name + "\" is out of range");
        return static_cast<std::int32_t>(value);
    }

    std::optional<std::int32_t> OptionalInt(const Value& v, const char* name) const {
        if (v.kind == Value::Kind::Null) return std::nullopt;
        return Int(v, name);
    }

    bool Bool(const Value& v, const char* name) const {
        if (v.kind != Value::Kind::Bool) Fail(v, std::string("\"") + name + "\" must be true or false");
        return v.boolean;
    }

    float Float(const Value& v, const char* name) const {
        double value = 0;
        if (v.kind == Value::Kind::Integer) value = static_cast<double>(v.integer);
        else if (v.kind == Value::Kind::Unsigned) value = static_cast<double>(v.unsignedInteger);
        else if (v.kind == Value::Kind::Float) value = v.number;
        else Fail(v, std::string("\"") + name + "\" must be a number");
        const auto single = static_cast<float>(value);
        // A number such as 1e39 fits a double but becomes infinity as a float, so the check has to
        // follow the conversion.
        if (!std::isfinite(single)) Fail(v, std::string("\"") + name + "\" is out of range");
        return single;
    }

    std::optional<QString> OptionalString(const Value& v, const char* name) const {
        if (v.kind == Value::Kind::Null) return std::nullopt;
        if (v.kind != Value::Kind::String) Fail(v, std::string("\"") + name + "\" must be a string");
        return QString::fromStdString(v.text);
    }

    void RequireObject(const Value& v, const char* name) const {
        if (v.kind != Value::Kind::Object) Fail(v, std::string("\"") + name + "\" must be an object");
    }

    // Null elements are skipped: one null in a list must not cost the rest of the file.
    template <class Item>
    std::optional<std::vector<Item>> List(const Value& v, const char* name, Item (SettingsReader::*read)(const Value&) const) const {
        // Null gives no list and [] gives an empty one. The elements go through the given member
        // function, so ["a", null, "b"] yields two items.
        if (v.kind == Value::Kind::Null) return std::nullopt;
        if (v.kind != Value::Kind::Array) Fail(v, std::string("\"") + name + "\" must be an array");
        std::vector<Item> items;
        for (const Value& item : v.items)
            if (item.kind != Value::Kind::Null) items.push_back((this->*read)(item));
        return items;
    }

    // Must not be called with a null value, since the optional would then be empty; List drops
    // nulls beforehand.
    QString StringItem(const Value& v) const { return *OptionalString(v, "list element"); }

    // Members may come in any order, and those left out keep the defaults of
    // CustomBeastDefinition. Enabled has no null form, so null there is an error, unlike for the
    // other three.
    CustomBeastDefinition Custom(const Value& v) const {
        RequireObject(v, "CustomBeasts element");
        CustomBeastDefinition beast;
        for (const auto& [name, member] : v.members) {
            if (name == "Id") beast.Id = OptionalString(member, "Id");
            else if (name == "DisplayName") beast.DisplayName = OptionalString(member, "DisplayName");
            else if (name == "TargetPaths") beast.TargetPaths = List(member, "TargetPaths", &SettingsReader::StringItem);
            else if (name == "Enabled") beast.Enabled = Bool(member, "Enabled");
        }
        return beast;
    }

    BeastAppearanceOverride Override(const Value& v) const {
        RequireObject(v, "AppearanceOverrides element");
        BeastAppearanceOverride o;
        for (const auto& [name, member] : v.members) {
            if (name == "BeastId") o.BeastId = OptionalString(member, "BeastId");
            else if (name == "Tier") {
                // An explicit null clears the tier, whereas a missing member leaves the struct's
                // default in place.
                if (const auto tier = OptionalInt(member, "Tier")) o.Tier = static_cast<BeastTier>(*tier);
                else o.Tier.reset();
            } else if (name == "Icon") o.Icon = OptionalInt(member, "Icon");
            else if (name == "NoColor") o.NoColor = Bool(member, "NoColor");
        }
        return o;
    }

    // Null means no colour at all, while an object with a component left out keeps that
    // component's default.
    std::optional<BeastRgbColor> Color(const Value& v, const char* name) const {
        if (v.kind == Value::Kind::Null) return std::nullopt;
        RequireObject(v, name);
        BeastRgbColor color;
        for (const auto& [member, value] : v.members) {
            if (member == "R") color.R = Float(value, "R");
            else if (member == "G") color.G = Float(value, "G");
            else if (member == "B") color.B = Float(value, "B");
        }
        return color;
    }

    std::optional<BeastColorSettings> Colors(const Value& v) const {
        if (v.kind == Value::Kind::Null) return std::nullopt;
        RequireObject(v, "Colors");
        BeastColorSettings colors;
        // Ties each JSON name to the field that ForTier points to, so one loop serves all the
        // tiers. A new tier needs an entry here and a matching one in WriteSettings.
        static constexpr std::pair<const char*, BeastTier> kTiers[] = {
            {"Red", BeastTier::Red},         {"Magenta", BeastTier::Magenta}, {"Lime", BeastTier::Lime},
            {"Black", BeastTier::Black},     {"Crimson", BeastTier::Crimson}, {"Cyan", BeastTier::Cyan},
            {"White", BeastTier::White},     {"Yellow", BeastTier::Yellow}};
        for (const auto& [name, member] : v.members)
            for (const auto& [tierName, tier] : kTiers)
                if (name == tierName) *colors.ForTier(tier) = Color(member, tierName);
        return colors;
    }

    BeastSettings Settings(const Value& v) const {
        if (v.kind != Value::Kind::Object) Fail(v, "the document must be an object");
        BeastSettings s;
        // Pointers to members let one loop fill all the icon fields; a name not found here either
        // is passed over.
        static constexpr std::pair<const char*, std::optional<std::int32_t> BeastSettings::*> kIcons[] = {
            {"RedIcon", &BeastSettings::RedIcon},         {"MagentaIcon", &BeastSettings::MagentaIcon},
            {"YellowIcon", &BeastSettings::YellowIcon},   {"LimeIcon", &BeastSettings::LimeIcon},
            {"BlackIcon", &BeastSettings::BlackIcon},     {"CrimsonIcon", &BeastSettings::CrimsonIcon},
            {"CyanIcon", &BeastSettings::CyanIcon},       {"WhiteIcon", &BeastSettings::WhiteIcon}};
        for (const auto& [name, member] : v.members) {
            if (name == "RankedBeasts") s.RankedBeasts = List(member, "RankedBeasts", &SettingsReader::StringItem);
            else if (name == "EnabledBeasts") s.EnabledBeasts = List(member, "EnabledBeasts", &SettingsReader::StringItem);
            else if (name == "CustomBeasts") s.CustomBeasts = List(member, "CustomBeasts", &SettingsReader::Custom);
            else if (name == "Colors") s.Colors = Colors(member);
            else if (name == "AppearanceOverrides")
                s.AppearanceOverrides = List(member, "AppearanceOverrides", &SettingsReader::Override);
            else
                for (const auto& [iconName, field] : kIcons)
                    if (name == iconName) s.*field = OptionalInt(member, iconName);
        }
        return s;
    }

private:
    std::string_view text_;
};

}  // namespace

QByteArray BeastJsonContext::Serialize(const BeastSettings& settings) {
    SettingsWriter writer;
    WriteSettings(writer, settings);
    return writer.Finish();
}

std::optional<BeastSettings> BeastJsonContext::Deserialize(std::string_view utf8) {
    // Removed before anything is counted, so the columns in error messages don't include the mark.
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
    // Ill-formed UTF-8 becomes U+FFFD rather than making the file unreadable.
    const QByteArray repaired = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUtf8();
    // A view into repaired, which has to live until SettingsReader is done. Offsets and columns
    // refer to this repaired text, where a replaced byte can take up three.
    const std::string_view text(repaired.constData(), static_cast<std::size_t>(repaired.size()));

    std::size_t consumed = 0;
    TreeBuilder builder(&consumed);
    const CountingIterator first(text.data(), text.data(), &consumed);
    const CountingIterator last(text.data() + text.size(), text.data(), &consumed);
    // The result needs no check, because a syntax error throws from parse_error. Strict mode also
    // refuses anything but whitespace after the document, and empty input is an error rather than
    // an absent document.
    nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, /*strict=*/true,
                              /*ignore_comments=*/false);
    // Handled here because Settings would refuse null as a document that is not an object.
    if (builder.root.kind == Value::Kind::Null) return std::nullopt;
    return SettingsReader(text).Settings(builder.root);
}

}  // namespace tw
