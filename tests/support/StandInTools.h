#pragma once

#include "engine/tools/Tools.h"

// Found tools that can encode everything, for tests and benchmarks that run no tool: nothing is
// executed, only the paths and capabilities are read.
inline Tools standInTools() {
    Tools tools;
    tools.ffmpeg = "/usr/bin/ffmpeg";
    tools.ffprobe = "/usr/bin/ffprobe";
    tools.hasX265 = true;
    tools.hasSVTAV1 = true;
    tools.version = "ffmpeg";
    return tools;
}
