#pragma once
#include "colors/ColorMods.h"
#include "colors/ui/ColorsWindow.h"
#include "themes/Theme.h"
#include "engine/Stopwatch.h"
#include "engine/IPatchEngine.h"
