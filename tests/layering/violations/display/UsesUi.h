#pragma once
#include "ui/MainWindow.h"
