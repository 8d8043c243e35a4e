#include "engine/media/Log.h"
