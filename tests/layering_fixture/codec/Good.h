#pragma once
#include "codec/Other.h"
#include <cstdint>
#include <queue>
