// The probe clip's rules (folder, name, stretch) and its start; the encode is a ProbeClipOperation.
#include "model/AppModel.h"
#include "model/operations/ProbeClipOperation.h"
#include "platform/AppPaths.h"
#include "platform/Text.h"

#include <cmath>
#include <string>

namespace {


constexpr double kLongestClip = 60.0;

} // namespace

std::filesystem::path AppModel::probeClipFolder() {
    return platform::AppPaths::current().videosDir / "Quorrin Probeclips";
}

std::string AppModel::probeClipName(const std::filesystem::path& source, const ConversionSettings& settings) {
    // A long source name is shortened so that the clip's name still fits the file system's limit.
    return platform::fittedFileName("", source.stem().string(),
                                    " \u2013 Probeclip " + std::string(shortName(settings.codec)) + " " +
                                        std::string(title(settings.quality)) + "." +
                                        std::string(fileExtension(settings.container)));
}

// The start is 35 % in, pulled forward where the clip would run past the end. 6000 s gives 2100
// and 60; 80 s gives min(20, 28) = 20 and 60; 50 s gives 0 and the full 50.
Segment AppModel::probeClipSegment(double duration) {
    const double length = std::fmin(duration, kLongestClip);
    const double start = std::fmin(duration - length, 0.35 * duration);
    return {start < 0 ? 0.0 : start, length};
}

void AppModel::makeProbeClip() {
    if (!activity_.isIdle() || !tools_) {
        return;
    }
    ProbeClipOperation::start(*this);
}
