// Opens a web link in the desktop's browser. Only https links are opened,
// and never through a shell; anything else is refused and logged.
#pragma once

#include <string_view>

namespace tw {

// True when the link was handed to the desktop.
bool OpenURL(std::string_view link);

}  // namespace tw
