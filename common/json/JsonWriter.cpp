/*
 * Appends JSON text to one buffer while a stack of flags, one per open container, records whether
 * a comma is due. Each value and each name passes through BeforeValue, which places the comma and,
 * when indented, the line break. A name then sets afterName_, so that the value after it adds
 * neither. Begin calls push a flag and End calls pop it, so they must be paired.
 */
#include "common/json/JsonWriter.h"

namespace tw {

namespace {

bool NeedsEscape(char16_t unit) {
    if (unit < 0x20 || unit > 0x7E) return true;
    switch (unit) {
        case u'"': case u'&': case u'\'': case u'+': case u'<': case u'>': case u'\\': case u'`':
            return true;
        default:
            return false;
    }
}

}  // namespace

QByteArray JsonQuote(QStringView value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(value.size() + 2);
    out.append('"');
    for (const QChar c : value) {
        const char16_t unit = c.unicode();
        if (!NeedsEscape(unit)) {
            out.append(char(unit));
            continue;
        }
        const char escaped[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                                 kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
        out.append(escaped, 6);
    }
    out.append('"');
    return out;
}

void JsonWriter::NewLine(std::size_t depth) {
    text_.append('\n');
    text_.append(QByteArray(qsizetype(2 * depth), ' '));
}

void JsonWriter::BeforeValue() {
    // The separator was already written before the name; this value only uses up the flag.
    if (afterName_) {
        afterName_ = false;
        return;
    }
    // With no container open this is the top-level value, which needs no separator.
    if (!hasElement_.empty()) {
        if (hasElement_.back()) text_.append(',');
        hasElement_.back() = true;
        if (indented_) NewLine(hasElement_.size());
    }
}

void JsonWriter::CloseContainer(char bracket) {
    // Read before the pop, which discards the flag. An empty container then closes on the same
    // line.
    const bool hadElements = !hasElement_.empty() && hasElement_.back();
    if (!hasElement_.empty()) hasElement_.pop_back();
    // After the pop the depth is that of the parent, which lines the bracket up with the line that
    // opened the container.
    if (indented_ && hadElements) NewLine(hasElement_.size());
    text_.append(bracket);
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    text_.append('{');
    hasElement_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    CloseContainer('}');
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    text_.append('[');
    hasElement_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    CloseContainer(']');
    return *this;
}

// The name counts as the element, not its value. BeginObject, Name a, Int 1, Name b, Null,
// EndObject gives {"a":1,"b":null} in compact form.
JsonWriter& JsonWriter::Name(QStringView name) {
    BeforeValue();
    text_.append(JsonQuote(name));
    text_.append(indented_ ? ": " : ":");
    afterName_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(QStringView value) {
    BeforeValue();
    text_.append(JsonQuote(value));
    return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
    BeforeValue();
    text_.append(QByteArray::number(qlonglong(value)));
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    text_.append(value ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    text_.append("null");
    return *this;
}

// An absent value is still written, as null, so a name before it is never left without a value.
JsonWriter& JsonWriter::String(const std::optional<QString>& value) {
    return value ? String(QStringView(*value)) : Null();
}

JsonWriter& JsonWriter::Int(const std::optional<std::int32_t>& value) {
    return value ? Int(std::int64_t(*value)) : Null();
}

JsonWriter& JsonWriter::Bool(const std::optional<bool>& value) {
    return value ? Bool(*value) : Null();
}

}  // namespace tw
