#pragma once
#include <QString>
#include <QWidget>
#include "service/Client.h"
#include "core/package/Bad.h"
