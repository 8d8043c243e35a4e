#pragma once
#include <QWidget>
#include "model/AppModel.h"
