#include "model/operations/ScanOperation.h"
