// Takes the colour off one entry's lines: the block and key the apply would
// colour, in every language section, become "<enchanted>" again; the file is
// queued and flushed once and the entry turns white in the saved list.
// Blocking: call on a worker. Never throws; failures go to log.
#pragma once

#include <stop_token>

#include "colors/ColorModEntry.h"
#include "colors/ColorModsControllerParts.h"

namespace tw {

class ColorModsRestoreController {
public:
    explicit ColorModsRestoreController(ColorModsControllerParts parts) : parts_(std::move(parts)) {}

    // True when a line was un-coloured and the archive flushed.
    bool RestoreFormattingAsync(const ColorModEntry& entry, const QString& statDescriptionsPath,
                                const ColorModsLog& log, std::stop_token token = {});

private:
    ColorModsControllerParts parts_;
};

}  // namespace tw
