#pragma once

#include "engine/media/ConversionSettings.h"
#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "engine/plan/Segment.h"

#include <filesystem>
#include <memory>
#include <string>

class AppModel;

// The probe clip: at most 60 s of the selected file, about a third into it, encoded with exactly the
// arguments of a conversion into the probe-clip folder, then shown in the file manager. Its steps run
// on the main thread; its worker holds a weak reference to it only.
class ProbeClipOperation : public std::enable_shared_from_this<ProbeClipOperation> {
public:
    // Encodes the clip of the selected analysed and planned file; a file without a playing time is
    // refused with a notice. The caller has checked that the model is idle and has the tools.
    static void start(AppModel& model);

    ProbeClipOperation(AppModel& model, MediaInfo info, Plan plan, ConversionSettings settings);

private:
    struct Answer;

    void encode(const std::filesystem::path& ffmpeg);
    void progressed(double fraction);
    void ended(const Answer& answer);

    AppModel& model_;
    MediaInfo info_;
    Plan plan_;
    ConversionSettings settings_;
    std::filesystem::path folder_;
    std::string name_;
    Segment segment_;
};
