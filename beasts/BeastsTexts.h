// The beasts editor's texts in the five interface languages.
#pragma once

#include "beasts/BeastSettings.h"

#include <QString>

namespace tw {

enum class BeastText { Title, Reset, SaveAs, Load, Save, AreYouSure, Confirm, On, Up, Down, NoColor, PickColor, ChooseBeastColor,
                       CustomBeasts, DisplayName, SearchOrPaste, Add, SaveBeastsProfile, ProfileName, EnterProfileName,
                       ExistingProfiles, Cancel, ProfileExists, ProfileSaved, Done, SaveFailed, LoadBeastsProfile,
                       NoProfileYet, ProfileLoaded, ProfileNotLoaded, LoadFailed };

// languageStep is clamped into 0 to 4 first.
QString BeastsText(BeastText text, int languageStep);
// "Red aura/flames", …; the decimal number for a value outside the eight tiers.
QString GetTierDisplayName(BeastTier tier, int languageStep);

}  // namespace tw
