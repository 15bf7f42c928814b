/*
 * Turns file bytes into entries, string lists and a language step, and writes those back as JSON.
 * ColorModsJsonText goes first: it settles the encoding, so that the parsers get UTF-8. Each
 * parser builds a whole JSON tree through Parse, then picks its members out with the typed Read
 * helpers, and a value of the wrong type ends the whole parse through Fail. The writers go the
 * other way through JsonWriter. Both directions keep a null string apart from an empty one.
 */
#include "colors/ColorModsJson.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "common/json/JsonWriter.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "core/base/ThrowHelper.h"
#include "core/base/TwError.h"

namespace tw {
namespace {

using nlohmann::json;
using VuVereZaz::ErrorKind;

[[noreturn]] void Fail(const std::string& what) { VuVereZaz::Throw(ErrorKind::InvalidData, what); }

// Rethrows the library's own exceptions as InvalidData, so callers meet one kind of error. Empty
// input is malformed too and throws here.
json Parse(std::string_view utf8) {
    try {
        return json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const json::exception& e) {
        Fail(std::string("Malformed JSON: ") + e.what());
    }
}

// The library stores a parsed non-negative integer as unsigned, and is_number_integer is true for
// those as well, so the unsigned case is tested first. 2147483647 passes, while 2147483648 falls
// through to Fail. A number written as 5.0 is a float, matches neither branch and fails too.
std::int32_t ReadInt32(const json& value, const char* member) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())) {
            return std::int32_t(value.get<std::uint64_t>());
        }
    } else if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
            return std::int32_t(v);
        }
    }
    Fail(std::string("The member '") + member + "' is not a 32-bit integer.");
}

QString ReadString(const json& value, const char* member) {
    if (value.is_null()) return QString();
    if (!value.is_string()) Fail(std::string("The member '") + member + "' is not a string.");
    const std::string& text = value.get_ref<const std::string&>();
    QString out = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // An empty JSON string must come back non-null, because a null QString stands for JSON null
    // and WriteText would write it as null.
    return out.isNull() ? QString(QLatin1String("")) : out;
}

bool ReadBool(const json& value, const char* member) {
    if (!value.is_boolean()) Fail(std::string("The member '") + member + "' is not true or false.");
    return value.get<bool>();
}

// The name is read as Latin-1 and the key as UTF-8, which agree for ASCII, so member names passed
// here should stay ASCII.
bool NameIs(const std::string& key, const char* name) {
    return EqualsOrdinalIgnoreCase(QString::fromUtf8(key.data(), qsizetype(key.size())), QString::fromLatin1(name));
}

// Starts from a default ColorModEntry, so a member absent from the object keeps its default. A
// null is accepted for the string members only; for a number or IsDisabled it throws.
ColorModEntry ReadEntry(const json& object) {
    if (!object.is_object()) Fail("A list element is not an object.");
    ColorModEntry entry;
    // The object iterates in sorted key order, not file order, and a later match overwrites an
    // earlier one. With both "Line" and "line" present, "line" wins because capitals sort first.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        const json& value = it.value();
        if (NameIs(key, "Line")) entry.Line = ReadString(value, "Line");
        else if (NameIs(key, "Red")) entry.Red = ReadInt32(value, "Red");
        else if (NameIs(key, "Green")) entry.Green = ReadInt32(value, "Green");
        else if (NameIs(key, "Blue")) entry.Blue = ReadInt32(value, "Blue");
        else if (NameIs(key, "FileName")) entry.FileName = ReadString(value, "FileName");
        else if (NameIs(key, "IsDisabled")) entry.IsDisabled = ReadBool(value, "IsDisabled");
        else if (NameIs(key, "StatId")) entry.StatId = ReadString(value, "StatId");
        else if (NameIs(key, "VariantKey")) entry.VariantKey = ReadString(value, "VariantKey");
    }
    return entry;
}

// The counterpart of ReadString: null is written as null and an empty string as "", so a saved
// value loads back as the same kind.
void WriteText(JsonWriter& out, const QString& text) {
    if (text.isNull()) {
        out.Null();
    } else {
        out.String(QStringView(text));
    }
}

}  // namespace

std::string ColorModsJsonText(std::string_view bytes) {
    // Past the end this gives 0x100, a value no byte can have, so input shorter than a mark fails
    // the comparisons without a separate length check.
    const auto at = [&](std::size_t i) { return i < bytes.size() ? std::uint8_t(bytes[i]) : 0x100; };
    const auto units = [&](std::size_t skip, auto decode) { return decode(bytes.substr(skip)); };
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return std::string(bytes.substr(3));
    // Must come before the UTF-16 test: the UTF-32 little-endian mark FF FE 00 00 begins with the
    // UTF-16 one, FF FE, and would be taken for it.
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) {
        return units(4, [](std::string_view rest) {
            std::u32string text;
            // Takes whole units of four bytes; one to three bytes left at the end are dropped.
            for (std::size_t i = 0; i + 3 < rest.size(); i += 4) {
                // The top byte is widened to unsigned before its shift, because a byte of 0x80 or
                // more shifted by 24 does not fit a signed int.
                text.push_back(char32_t(std::uint8_t(rest[i]) | std::uint8_t(rest[i + 1]) << 8 |
                                        std::uint8_t(rest[i + 2]) << 16 | std::uint32_t(std::uint8_t(rest[i + 3])) << 24));
            }
            return QString::fromUcs4(text.data(), qsizetype(text.size())).toStdString();
        });
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
        return units(4, [](std::string_view rest) {
            std::u32string text;
            for (std::size_t i = 0; i + 3 < rest.size(); i += 4) {
                text.push_back(char32_t(std::uint32_t(std::uint8_t(rest[i])) << 24 | std::uint8_t(rest[i + 1]) << 16 |
                                        std::uint8_t(rest[i + 2]) << 8 | std::uint8_t(rest[i + 3])));
            }
            return QString::fromUcs4(text.data(), qsizetype(text.size())).toStdString();
        });
    }
    const bool littleEndian = at(0) == 0xFF && at(1) == 0xFE;
    if (littleEndian || (at(0) == 0xFE && at(1) == 0xFF)) {
        std::u16string text;
        // Starts after the two-byte mark and drops an odd last byte. For "A" the little-endian
        // bytes 41 00 give lo = 0x41 and hi = 0; the big-endian bytes 00 41 give the same pair,
        // since the two indexes swap.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = std::uint8_t(bytes[littleEndian ? i : i + 1]);
            const auto hi = std::uint8_t(bytes[littleEndian ? i + 1 : i]);
            text.push_back(char16_t(lo | hi << 8));
        }
        return QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString();
    }
    // Without a mark the bytes are passed on as they are, and Parse decides whether they read.
    return std::string(bytes);
}

// All or nothing: one bad element throws, and the entries read before it are lost with the local
// list.
std::vector<ColorModEntry> ParseColorModList(std::string_view utf8) {
    const json root = Parse(utf8);
    std::vector<ColorModEntry> list;
    if (root.is_null()) return list;
    if (!root.is_array()) Fail("The colour-mod list is not a JSON array.");
    list.reserve(root.size());
    for (const json& element : root) {
        if (element.is_null()) Fail("The colour-mod list holds a null element.");
        list.push_back(ReadEntry(element));
    }
    return list;
}

std::vector<std::optional<QString>> ParseStringList(std::string_view utf8) {
    const json root = Parse(utf8);
    std::vector<std::optional<QString>> list;
    if (root.is_null()) return list;
    if (!root.is_array()) Fail("The list is not a JSON array.");
    for (const json& element : root) {
        if (element.is_null()) {
            // Kept as an empty optional, so the positions in the result match those in the array.
            list.emplace_back(std::nullopt);
        } else {
            list.emplace_back(ReadString(element, "element"));
        }
    }
    return list;
}

std::optional<std::int32_t> ParseLanguageStep(std::string_view utf8) {
    const json root = Parse(utf8);
    if (root.is_null()) return std::nullopt;
    if (!root.is_object()) Fail("The settings are not a JSON object.");
    // Stays 0 when no member matches. A member that is present but null is not the same as a
    // missing one: ReadInt32 throws for it.
    std::int32_t step = 0;
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (NameIs(it.key(), "LanguageStep")) step = ReadInt32(it.value(), "LanguageStep");
    }
    return step;
}

// The member names must stay the ones ReadEntry looks for, or saved values would be skipped as
// unknown on the next load.
QByteArray WriteColorModList(const std::vector<ColorModEntry>& list) {
    JsonWriter out(/*indented=*/true);
    out.BeginArray();
    for (const ColorModEntry& entry : list) {
        out.BeginObject();
        out.Name(u"Line");
        WriteText(out, entry.Line);
        out.Name(u"Red").Int(entry.Red);
        out.Name(u"Green").Int(entry.Green);
        out.Name(u"Blue").Int(entry.Blue);
        out.Name(u"FileName");
        WriteText(out, entry.FileName);
        out.Name(u"IsDisabled").Bool(entry.IsDisabled);
        out.Name(u"StatId");
        WriteText(out, entry.StatId);
        out.Name(u"VariantKey");
        WriteText(out, entry.VariantKey);
        out.EndObject();
    }
    out.EndArray();
    return out.Text();
}

QByteArray WriteStringList(const std::vector<QString>& strings) {
    JsonWriter out(/*indented=*/true);
    out.BeginArray();
    for (const QString& text : strings) WriteText(out, text);
    out.EndArray();
    return out.Text();
}

QByteArray WriteLanguageStep(std::int32_t step) {
    JsonWriter out;
    out.BeginObject().Name(u"LanguageStep").Int(step).EndObject();
    return out.Text();
}

}  // namespace tw
