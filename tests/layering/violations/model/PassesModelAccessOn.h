#pragma once

#include "model/ModelAccess.h"
