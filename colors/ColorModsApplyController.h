// Writes colour-mod entries into the archive's stat description files: the
// entries chosen in the list, or a whole profile. Entries are grouped by file
// (names ignoring case); each file is read, decoded and split once, gets all
// its entries, and is encoded and queued once; one flush ends the action,
// then the host's tree cache is dropped. Blocking: call on a worker.
//
// The flush goes to the session whose files were queued. When the host's
// session changed meanwhile, the action fails with kArchiveReloadedMessage
// and nothing is flushed.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "colors/ColorModEntry.h"
#include "colors/ColorModsControllerParts.h"

namespace tw {

inline constexpr const char* kArchiveReloadedMessage = "The archive was reloaded; nothing was written.";

struct ColorModsSelectedTexts {
    ColorModsText ColorApplied;
    ColorModsText GgpkIndexNotLoaded;
};

struct ColorModsProfileTexts {
    ColorModsText ApplyingProfile;
    ColorModsText ProfileApplied;
    ColorModsText ErrorPrefix;
    ColorModsText GgpkIndexNotLoaded;
};

class ColorModsApplyController {
public:
    explicit ColorModsApplyController(ColorModsControllerParts parts) : parts_(std::move(parts)) {}

    // Stores the colour in the saved list first, whatever happens later. True
    // when the flush wrote a file. Failures reach the caller after the overlay
    // is hidden. Without a ready archive the list still takes the colour and
    // the status says the archive is not loaded.
    bool ApplyColorToSelectedAsync(const std::vector<ColorModEntry>& selectedEntries, std::uint8_t red,
                                   std::uint8_t green, std::uint8_t blue, const QString& statDescriptionsPath,
                                   IColorModsApplyView& view, const ColorModsSelectedTexts& texts,
                                   std::stop_token token = {});

    // Applies the profile's enabled entries and, after the flush, makes the
    // normalised profile the current list. Failures become the status text.
    // True when the flush wrote a file.
    bool ApplyFullProfileAsync(const QString& profileName, const ProfilesStore& profilesStore,
                               const QString& statDescriptionsPath, IColorModsApplyView& view,
                               const ColorModsProfileTexts& texts, std::stop_token token = {});

    // Queues one entry's change without flushing; reports through log.
    void ApplyColorToSourceFileAsync(const ColorModEntry& entry, const QString& statDescriptionsPath,
                                     const ColorModsLog& log);

    static std::vector<ColorModEntry> NormalizeProfileEntries(const std::vector<ColorModEntry>& profileMods,
                                                              const std::vector<ColorModEntry>& currentMods);
    static bool HasSameEntryIdentity(const ColorModEntry& a, const ColorModEntry& b);

private:
    ColorModsControllerParts parts_;
};

}  // namespace tw
