#pragma once
#include "model/AppModel.h"
