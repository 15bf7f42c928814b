// Writes stat description text the way the game's files lay it out, for
// tests and benchmarks:
//
//   description
//   	1 base_attack_speed_+%
//   	2
//   		1|# "{0}% increased Attack Speed"
//   		#|-1 "{0}% reduced Attack Speed" negate 1
//   	lang "French"
//   	1
//   		# "Vitesse"
//
// and encodes it in any of the three game text kinds.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "common/gametext/GameTextEncoding.h"

namespace twtest {

struct StatVariant {
    QString condition;  // "#", "1|#", "#|-1", "1"…
    QString text;       // inside the quotes
    QString suffix;     // after the closing quote, e.g. " negate 1"
};

struct StatLanguageSection {
    QString language;  // "French"
    std::vector<StatVariant> variants;
};

struct StatBlock {
    QStringList statIds;  // the stat line: the count, then these ids
    std::vector<StatVariant> variants;
    std::vector<StatLanguageSection> languages;
    bool omitRuleCount = false;
};

class StatDescriptionBuilder {
public:
    // Lines before the first block (a header such as "include ...").
    StatDescriptionBuilder& Header(const QString& line);
    StatDescriptionBuilder& Block(StatBlock block);
    StatDescriptionBuilder& LineBreak(QString lineBreak);  // "\n" unless told
    StatDescriptionBuilder& FinalBreak(bool on);

    QStringList Lines() const;
    QString Text() const;
    std::vector<std::uint8_t> Bytes(tw::GameTextEncoding kind) const;

private:
    QStringList header_;
    std::vector<StatBlock> blocks_;
    QString lineBreak_ = QStringLiteral("\n");
    bool finalBreak_ = true;
};

// One variant line as the builder writes it: two tabs, the condition, a space
// and the quoted text.
QString VariantLine(const StatVariant& variant);

}  // namespace twtest
