/*
 * Generates a large set of stat description files for load tests. The seed affects only the sizes
 * of the small files; texts and ids follow from the file and block index, so a test can work out
 * what any block holds without parsing it. Each file is filled with whole blocks up to its target
 * size and then encoded.
 */
#include "tests/support/colors/SyntheticStatDescriptions.h"

#include <random>

#include "common/gametext/GameTextEncoding.h"

namespace twtest {
namespace {

constexpr const char* kWords[] = {"Attack", "Speed", "Cast",  "Damage", "Fire",   "Cold",  "Lightning", "Chaos",
                                  "Life",   "Mana",  "Armour", "Evasion", "Energy", "Shield", "Critical", "Strike",
                                  "Chance", "Minion", "Totem", "Trap",   "Mine",   "Flask", "Charges",   "Duration"};
constexpr std::size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
constexpr const char* kLanguages[] = {"French", "German", "Russian"};

// Ten fixed sizes adding up to 98 MB, then random small ones up to 900 files. The 890 small files
// average 0.06 MB, so the set comes to about 151 MB at scale 1.
std::vector<double> FileMegabytes(std::mt19937_64& random) {
    std::vector<double> sizes = {40, 16, 12, 8, 6, 5, 4, 3, 2, 2};
    std::uniform_real_distribution<double> small(0.005, 0.115);
    while (sizes.size() < 900) sizes.push_back(small(random));
    return sizes;
}

}  // namespace

QString SyntheticStatText(std::size_t fileIndex, std::size_t blockIndex) {
    // The second word changes every seven blocks: block 8 of file 0 gives "{0}% increased Life
    // Speed of f0 b8". The words repeat, so the two indexes at the end are what make each text
    // unique.
    return QStringLiteral("{0}% increased %1 %2 of f%3 b%4")
        .arg(QLatin1String(kWords[blockIndex % kWordCount]), QLatin1String(kWords[(blockIndex / 7) % kWordCount]))
        .arg(fileIndex)
        .arg(blockIndex);
}

QString SyntheticStatId(std::size_t fileIndex, std::size_t blockIndex) {
    // The last percent sign has no digit after it, so arg leaves it in place: file 0, block 8
    // gives "stat_f0_b8_+%".
    return QStringLiteral("stat_f%1_b%2_+%").arg(fileIndex).arg(blockIndex);
}

std::vector<SyntheticStatFile> GenerateStatDescriptionSet(const SyntheticStatShape& shape) {
    std::mt19937_64 random(shape.seed);
    const std::vector<double> megabytes = FileMegabytes(random);
    std::vector<SyntheticStatFile> files;
    files.reserve(megabytes.size());
    for (std::size_t f = 0; f < megabytes.size(); ++f) {
        // Halved because UTF-16 takes two bytes per unit: 2 MB at scale 1 is 1,048,576 units.
        const std::size_t targetUnits = std::size_t(megabytes[f] * shape.scale * 1024 * 1024 / 2);
        QString text;
        text.reserve(qsizetype(targetUnits + 4096));
        text += QStringLiteral("include \"Metadata/StatDescriptions/stat_descriptions.txt\"\n\n");
        // The size is tested before each block, so a file may run over its target by part of a
        // block. A target no longer than the include header, as with scale 0, leaves a file
        // without blocks.
        for (std::size_t b = 0; std::size_t(text.size()) < targetUnits; ++b) {
            const QString english = SyntheticStatText(f, b);
            text += QStringLiteral("description\n\t1 ") + SyntheticStatId(f, b) + QStringLiteral("\n\t2\n\t\t1|# \"") +
                    english + QStringLiteral("\"\n\t\t#|-1 \"") + english + QStringLiteral(" reduced\" negate 1\n");
            for (const char* language : kLanguages) {
                // The language name is put before the English text, so the sections differ and can
                // still be traced to their block.
                text += QStringLiteral("\tlang \"") + QLatin1String(language) +
                        QStringLiteral("\"\n\t1\n\t\t# \"") + QLatin1String(language) + QLatin1Char(' ') + english +
                        QStringLiteral("\"\n");
            }
            text += QLatin1Char('\n');
        }
        // The limit of 10 matches the ten fixed sizes in FileMegabytes: file 0 gets the main name,
        // files 1 to 9 are the other large ones, and the rest go into the subfolder.
        std::string path = f < 10 ? (f == 0 ? std::string("stat_descriptions.txt")
                                            : "large_" + std::to_string(f) + "_stat_descriptions.txt")
                                  : "specific_skill_stat_descriptions/skill_" + std::to_string(f) + ".txt";
        files.push_back({std::move(path), tw::EncodeText(text, tw::GameTextEncoding::Utf16LeWithMark)});
    }
    return files;
}

}  // namespace twtest
