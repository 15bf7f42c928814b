#pragma once
#include "engine/IPatchEngine.h"
#include "engine/ErrorMessages.h"
#include "engine/Stopwatch.h"
#include "themes/ui/ThemeWindow.h"
#include "colors/ColorMods.h"
#include "engine/Inner/IHidden.h"
#include <QColor>
