#include "model/ModelAccess.h"
