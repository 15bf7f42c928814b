// The main window's services as the running tool has them. The process entry
// sets MainWindowServices::Default() with this, and the end-to-end tests build
// their windows over the same wiring.
#pragma once

#include "mainwindow/ui/MainWindowServices.h"

namespace tw {

// The real tool windows and theme import, the theme selector binding, the
// start window's gateway prewarm, the real engine with the local generators,
// the footer links from service.json through OpenURL, the QProcess launcher
// and the connection diagnostics of the shared service client.
void ConfigureMainWindowServices(ui::MainWindowServices& services);

}  // namespace tw
