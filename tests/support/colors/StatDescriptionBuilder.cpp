/*
 * Collects header lines and blocks, and lays them out only when asked. Lines makes the list, Text
 * joins it with the chosen line break and Bytes encodes that text, so a setter may be called in
 * any order before them. Headers and blocks keep the order in which they were added.
 */
#include "tests/support/colors/StatDescriptionBuilder.h"

namespace twtest {

// The suffix must bring its own leading space, as in " negate 1", and quotes inside the text are
// not escaped.
QString VariantLine(const StatVariant& variant) {
    return QStringLiteral("\t\t") + variant.condition + QStringLiteral(" \"") + variant.text + QLatin1Char('"') +
           variant.suffix;
}

StatDescriptionBuilder& StatDescriptionBuilder::Header(const QString& line) {
    header_.append(line);
    return *this;
}

StatDescriptionBuilder& StatDescriptionBuilder::Block(StatBlock block) {
    blocks_.push_back(std::move(block));
    return *this;
}

StatDescriptionBuilder& StatDescriptionBuilder::LineBreak(QString lineBreak) {
    lineBreak_ = std::move(lineBreak);
    return *this;
}

StatDescriptionBuilder& StatDescriptionBuilder::FinalBreak(bool on) {
    finalBreak_ = on;
    return *this;
}

QStringList StatDescriptionBuilder::Lines() const {
    QStringList lines = header_;
    for (const StatBlock& block : blocks_) {
        lines.append(QStringLiteral("description"));
        // The count comes from the list: ids a and b give a tab and "2 a b".
        lines.append(QLatin1Char('\t') + QString::number(block.statIds.size()) + QLatin1Char(' ') +
                     block.statIds.join(QLatin1Char(' ')));
        const auto section = [&](const std::vector<StatVariant>& variants) {
            // The flag drops the count line from the language sections as well as from the main
            // one.
            if (!block.omitRuleCount) lines.append(QLatin1Char('\t') + QString::number(variants.size()));
            for (const StatVariant& variant : variants) lines.append(VariantLine(variant));
        };
        section(block.variants);
        for (const StatLanguageSection& language : block.languages) {
            lines.append(QStringLiteral("\tlang \"") + language.language + QLatin1Char('"'));
            section(language.variants);
        }
        // An empty line closes each block. It is empty, not null, which the test printer would
        // show differently.
        lines.append(QString(QLatin1String("")));
    }
    return lines;
}

QString StatDescriptionBuilder::Text() const {
    QString text = Lines().join(lineBreak_);
    // Joining puts breaks only between lines. As a block ends in an empty line, the text ends in
    // two breaks with the final one and in one without it.
    if (finalBreak_) text += lineBreak_;
    return text;
}

std::vector<std::uint8_t> StatDescriptionBuilder::Bytes(tw::GameTextEncoding kind) const {
    return tw::EncodeText(Text(), kind);
}

}  // namespace twtest
