// The engine's static members of the main window: the main log, the footer
// texts and the error messages. The window class inherits them.
#pragma once

#include "engine/ErrorMessages.h"
#include "common/log/MainLog.h"
#include "engine/StatusTexts.h"

namespace tw {

struct MainWindowStatics : MainWindowLog, MainWindowStatus, MainWindowErrors {};

}  // namespace tw
