#include "service/Client.h"
#include "../themes/Theme.h"
#include "Local.h"
#include "engine/Local.h"
