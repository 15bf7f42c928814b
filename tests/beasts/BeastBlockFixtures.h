// Small object scripts of the shapes the beast blocks meet, as decoded text.
#pragma once

#include <QString>

namespace tw::beasttest {

// Neither "MinimapIcon" nor "client"; trailing blank lines.
inline const QString kPlainScript =
    u"version 2\nextends \"Metadata/Monsters/Monster\"\n\nPositioned\n{\n\tteam = 1\n}\n\nLife\n{\n\tmax_life = 100\n}\n\n"_qs;
// A minimap icon of its own.
inline const QString kOwnIconScript =
    u"version 2\n\nMinimapIcon\n{\n\ticon = 12\n\tview_distance = 100\n}\n\nLife\n{\n}\n"_qs;
// A "client" block of its own.
inline const QString kOwnClientScript =
    u"version 2\n\nLife\n{\n}\n\nclient\n{\n\tAnimated\n\t{\n\t\tspeed = 1\n\t}\n\n\tBaseEvents\n\t{\n\t\ton_wake = { "
    u"PlaySound( 'tw_beasts_is_not_ours' ); }\n\t}\n}\n"_qs;
// No "Life": a custom beast's script that gets no block.
inline const QString kNoLifeScript = u"version 2\n\nPositioned\n{\n}\n"_qs;

}  // namespace tw::beasttest
