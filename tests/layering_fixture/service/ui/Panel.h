#pragma once
#include <QWidget>
#include "app/ui/MessageBox.h"
