// One coloured item-modifier line of the user's list: its text as the game
// shows it, its colour, the stat description file it was found in, and the
// stat id and variant key of its description block. Texts keep null apart
// from empty: the stores write a null VariantKey back as null.
#pragma once

#include <cstdint>
#include <utility>

#include <QString>

namespace tw {

struct ColorModEntry {
    QString Line = QStringLiteral("");
    std::int32_t Red = 0;
    std::int32_t Green = 0;
    std::int32_t Blue = 0;
    QString FileName = QStringLiteral("unknown");
    bool IsDisabled = false;
    QString StatId = QStringLiteral("");
    QString VariantKey = QStringLiteral("");

    ColorModEntry() = default;
    ColorModEntry(QString line, std::int32_t red, std::int32_t green, std::int32_t blue, QString fileName,
                  bool isDisabled, QString statId, QString variantKey)
        : Line(std::move(line)), Red(red), Green(green), Blue(blue), FileName(std::move(fileName)),
          IsDisabled(isDisabled), StatId(std::move(statId)), VariantKey(std::move(variantKey)) {}

    // Member-wise, null and empty texts told apart.
    friend bool operator==(const ColorModEntry& a, const ColorModEntry& b) {
        return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue && a.IsDisabled == b.IsDisabled &&
               SameText(a.Line, b.Line) && SameText(a.FileName, b.FileName) && SameText(a.StatId, b.StatId) &&
               SameText(a.VariantKey, b.VariantKey);
    }

private:
    static bool SameText(const QString& a, const QString& b) { return a.isNull() == b.isNull() && a == b; }
};

}  // namespace tw
