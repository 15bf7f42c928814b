#include "core/package/Bad.h"
#include "engine/StatusTexts.h"
#include <QString>
#include "codec/Good.h"
// #include "engine/Commented.h"
  #  include   "service/Spaced.h"
