#pragma once
#include "ui/window/MainWindow.h"
