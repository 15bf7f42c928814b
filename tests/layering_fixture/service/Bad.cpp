#include "engine/ErrorMessages.h"
#include "common/texts/Bad.h"
#include "service/ui/Panel.h"
#include <QtWidgets/QLabel>
