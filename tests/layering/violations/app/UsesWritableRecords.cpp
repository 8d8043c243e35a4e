#include "model/WritableRecord.h"
