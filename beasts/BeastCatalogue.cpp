// The built-in beast catalogue. Paths are the archive's own: lower case, "/".
#include "beasts/BeastsLocalGenerator.h"

namespace tw {
namespace {

// Builds one catalogue entry, keeping the paths in the order given. Nothing here changes case or
// separators, so each path must already be written in the archive's form. Text is read as Latin-1,
// one character per byte, so keep the literals to ASCII: a UTF-8 accent would turn into two
// characters.
BeastDefinition Beast(const char* id, const char* name, std::initializer_list<const char*> paths) {
    // The values go in by position, so reordering BeastDefinition's fields means changing this
    // line too. The paths start empty and are added by the loop below.
    BeastDefinition definition{QString::fromLatin1(id), QString::fromLatin1(name), {}, false};
    for (const char* path : paths) definition.TargetPaths.push_back(QString::fromLatin1(path));
    return definition;
}

}  // namespace

// Each entry pairs a fixed id and a display name with one or more full paths. The ids are written
// out, not derived, so rewording a name leaves its id alone: "Farrul, First of the Plains" is
// "farrul-first-of-the-plains". Ids and paths each occur once in this table, but nothing checks
// that, so compare a new entry with the existing ones.
const std::vector<BeastDefinition>& BeastsLocalGenerator::DefaultDefinitions() {
    // Built on the first call, which C++ makes thread-safe, and not at program start, so it does
    // not depend on the initialisation order of other globals. Variants need a path each, because
    // no suffix or wildcard is expanded here: "wild-bristle-matron" lists both beasttier3.ot and
    // beasttier3memoryline.ot, while "infested-ursa" needs five paths from two folder trees. File
    // names can't be worked out from the display name either; "primal-crushclaw" is nessacrab.ot.
    static const std::vector<BeastDefinition> definitions = {
        Beast("black-morrigan", "Black Morrigan", {"metadata/monsters/leagueazmeri/gullgoliath/gullgoliathbeast.ot"}),
        Beast("wild-bristle-matron", "Wild Bristle Matron",
              {"metadata/monsters/leagueharvest/red/beasttier3.ot",
               "metadata/monsters/leagueharvest/red/beasttier3memoryline.ot"}),
        Beast("fenumal-plagued-arachnid", "Fenumal Plagued Arachnid",
              {"metadata/monsters/leaguebestiary/arachnids/spiderplaguebestiary.ot"}),
        Beast("craicic-croaker", "Craicic Croaker", {"metadata/monsters/leaguebestiary/amphibians/gemfrogbestiary.ot"}),
        Beast("wild-hellion-alpha", "Wild Hellion Alpha",
              {"metadata/monsters/leagueharvest/red/helliontier3.ot",
               "metadata/monsters/leagueharvest/red/helliontier3memoryline.ot"}),
        Beast("vivid-vulture", "Vivid Vulture",
              {"metadata/monsters/leagueharvest/green/vultureparasite.ot",
               "metadata/monsters/leagueharvest/green/vultureparasitememoryline.ot"}),
        Beast("primal-crushclaw", "Primal Crushclaw",
              {"metadata/monsters/leagueharvest/blue/nessacrab.ot",
               "metadata/monsters/leagueharvest/blue/nessacrabmemoryline.ot"}),
        Beast("primal-cystcaller", "Primal Cystcaller",
              {"metadata/monsters/leagueharvest/blue/goatman.ot",
               "metadata/monsters/leagueharvest/blue/goatmanmemoryline.ot"}),
        Beast("wild-brambleback", "Wild Brambleback",
              {"metadata/monsters/leagueharvest/red/bramblehulk.ot",
               "metadata/monsters/leagueharvest/red/bramblehulkmemoryline.ot"}),
        Beast("farric-tiger-alpha", "Farric Tiger Alpha",
              {"metadata/monsters/leaguebestiary/cats/tigerrare.ot",
               "metadata/monsters/leaguebestiary/cats/tigerrarestandalone.ot"}),
        Beast("saqawine-rhex", "Saqawine Rhex", {"metadata/monsters/leaguebestiary/avians/marakethbirdbestiary.ot"}),
        Beast("fenumal-hybrid-arachnid", "Fenumal Hybrid Arachnid",
              {"metadata/monsters/leaguebestiary/arachnids/spiderplatedbestiary.ot"}),
        Beast("craicic-spider-crab", "Craicic Spider Crab",
              {"metadata/monsters/leaguebestiary/crustaceans/crabspiderbestiary.ot"}),
        Beast("vivid-watcher", "Vivid Watcher",
              {"metadata/monsters/leagueharvest/green/squid.ot",
               "metadata/monsters/leagueharvest/green/squidmemoryline.ot"}),
        Beast("farric-ape", "Farric Ape", {"metadata/monsters/leaguebestiary/primates/bloodmonkeybestiary.ot"}),
        Beast("vivid-abberarach", "Vivid Abberarach",
              {"metadata/monsters/leagueharvest/green/platedscorpion.ot",
               "metadata/monsters/leagueharvest/green/platedscorpionmemoryline.ot"}),
        Beast("primal-rhex-matriarch", "Primal Rhex Matriarch",
              {"metadata/monsters/leagueharvest/blue/rhexlarge.ot",
               "metadata/monsters/leagueharvest/blue/rhexlargememoryline.ot"}),
        Beast("infested-ursa", "Infested Ursa",
              {"metadata/monsters/dropbear/dropbearcausticgroundondeath.ot",
               "metadata/monsters/dropbear/dropbearnoambushcausticgroundondeath.ot",
               "metadata/monsters/dropbear/dropbearparasite/dropbearnoambushparasiteondeath.ot",
               "metadata/monsters/dropbear/dropbearparasite/dropbearspawnparasiteondeath.ot",
               "metadata/monsters/leaguebestiary/ursas/dropbearbestiary.ot"}),
        Beast("war-hound", "War Hound",
              {"metadata/monsters/leagueharvest/red/hound.ot", "metadata/monsters/leagueharvest/red/houndmemoryline.ot"}),
        Beast("wild-chimeral", "Wild Chimeral", {"metadata/monsters/leaguebestiary/reptiles/chimeraspiritbestiary.ot"}),
        Beast("farrul-first-of-the-plains", "Farrul, First of the Plains",
              {"metadata/monsters/leaguebestiary/cats/tigerbestiaryspiritboss.ot",
               "metadata/monsters/leaguebestiary/cats/tigerbestiaryspiritbossmenagerie.ot"}),
        Beast("fenumus-first-of-the-night", "Fenumus, First of the Night",
              {"metadata/monsters/leaguebestiary/arachnids/spiderplatedbestiaryspiritboss.ot",
               "metadata/monsters/leaguebestiary/arachnids/spiderplatedbestiaryspiritbossmenagerie.ot"}),
        Beast("infested-serpent", "Infested Serpent", {"metadata/monsters/snake/snakescorpion2.ot"}),
        Beast("ruins-hellion", "Ruins Hellion", {"metadata/monsters/hellion/hellion3.ot"}),
        Beast("primal-beast", "Primal Beast", {"metadata/monsters/leagueharvest/red/beast.ot"}),
        Beast("craiceann-first-of-the-deep", "Craiceann, First of the Deep",
              {"metadata/monsters/leaguebestiary/crustaceans/nessacrabspiritboss.ot",
               "metadata/monsters/leaguebestiary/crustaceans/nessacrabspiritbossmenagerie.ot"}),
        Beast("aboriginal-chieftain", "Aboriginal Chieftain",
              {"metadata/monsters/leaguebestiary/primates/bloodchieftainbestiary.ot"}),
        Beast("forest-beast", "Forest Beast", {"metadata/monsters/leaguebestiary/ursas/beastbestiary.ot"}),
        Beast("saqawal-first-of-the-sky", "Saqawal, First of the Sky",
              {"metadata/monsters/leaguebestiary/avians/marakethbirdbestiaryspiritboss.ot",
               "metadata/monsters/leaguebestiary/avians/marakethbirdbestiaryspiritbossmenagerie.ot"}),
        Beast("craicic-squid", "Craicic Squid", {"metadata/monsters/leaguebestiary/cephalopod/squidbestiary.ot"}),
    };
    // Hands out the one shared table without copying. It is const and never rebuilt, so references
    // to its entries hold until the program's statics are destroyed.
    return definitions;
}

// A plain list of full paths, without ids or names, kept separately from the catalogue; calling
// this does not filter the definitions above. Compare whole paths, not creature names:
// bloodchieftain/bloodchieftain.ot is listed here, while "aboriginal-chieftain" uses the different
// file leaguebestiary/primates/bloodchieftainbestiary.ot.
const std::vector<QString>& BeastsLocalGenerator::RetiredUnsafeTargetPaths() {
    // QStringLiteral lays out the string data at compile time but accepts only literals, which is
    // why Beast(), receiving pointers, converts at run time instead. New paths need the same
    // lower-case form with "/", since they are stored exactly as typed.
    static const std::vector<QString> paths = {
        QStringLiteral("metadata/monsters/crabparasite/crabparasite.ot"),
        QStringLiteral("metadata/monsters/crabparasite/crabparasitelarge.ot"),
        QStringLiteral("metadata/monsters/bloodchieftain/bloodchieftain.ot"),
        QStringLiteral("metadata/monsters/bloodchieftain/bloodchieftainstandalone.ot"),
        QStringLiteral("metadata/monsters/bloodchieftain/bloodchieftainthrow.ot"),
        QStringLiteral("metadata/monsters/cockerel/cockerelemergebow.ot"),
        QStringLiteral("metadata/monsters/cockerel/cockerel.ot"),
        QStringLiteral("metadata/monsters/snake/snakescorpion2.ot"),
    };
    // As with the catalogue, callers share this one list and must copy it if they want to change
    // it.
    return paths;
}

}  // namespace tw
