// The standard colour-mod profile of the selected platform, fetched from the
// service: the profile file's bytes, or nothing when the service has none or
// cannot be reached. Nothing is logged, shown or cached here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/UiDispatcher.h"

namespace tw {

class ServiceClient;

using StandardColorModsProfileBytes = std::optional<std::vector<std::uint8_t>>;
// What the colour-mods window is handed: blocking, call it off the UI thread.
using StandardColorModsProfileDownload = std::function<StandardColorModsProfileBytes()>;

// applyTag: the Apply button's tag (the UI platform name); none or empty
// means "Official". Blocking. HTTP failures of the transfer itself, I/O and
// Base64 failures give nothing; a TLS authentication failure, a JSON failure,
// a time-out or an unknown platform name reach the caller.
StandardColorModsProfileBytes DownloadStandardColorModsProfileAsync(ServiceClient& service,
                                                                    const std::optional<std::string>& applyTag);

// The operation as the main window hands it over: the tag is read on the UI
// thread through the dispatcher, then the download blocks the caller.
StandardColorModsProfileDownload MakeStandardColorModsProfileDownload(
    IUiDispatcher& dispatcher, std::function<std::optional<std::string>()> readApplyTag, ServiceClient& service);

}  // namespace tw
