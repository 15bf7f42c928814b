// Writes JSON text member by member, in the order the caller gives, as the
// settings files store it: compact on one line, absent values as null, and
// strings escaped so that the text is plain printable ASCII. Every unit
// outside 0x20..0x7E and each of " & ' + < > \ ` becomes \u and four
// upper-case hex digits.
//
// The writer does not check the structure: callers write objects and arrays
// in a fixed shape.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

class JsonWriter {
public:
    // Compact (one line) unless indented: then each element of an object or
    // array on its own line, two spaces per level, LF breaks, "name": value,
    // and an empty container as [] or {}.
    explicit JsonWriter(bool indented = false) : indented_(indented) {}

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();

    // The name of the next member of the open object.
    JsonWriter& Name(QStringView name);

    JsonWriter& String(QStringView value);
    JsonWriter& String(const QString& value) { return String(QStringView(value)); }
    JsonWriter& Int(std::int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    JsonWriter& String(const std::optional<QString>& value);
    JsonWriter& Int(const std::optional<std::int32_t>& value);
    JsonWriter& Bool(const std::optional<bool>& value);

    // The text written so far, as UTF-8 (ASCII, in fact).
    const QByteArray& Text() const noexcept { return text_; }

private:
    void BeforeValue();
    void CloseContainer(char bracket);
    void NewLine(std::size_t depth);

    QByteArray text_;
    // Per open container: whether it already holds an element.
    std::vector<bool> hasElement_;
    bool afterName_ = false;
    bool indented_ = false;
};

// The quoted, escaped form of one string.
QByteArray JsonQuote(QStringView value);

}  // namespace tw
