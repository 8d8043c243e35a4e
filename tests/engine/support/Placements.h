#pragma once

#include "engine/publish/Publishing.h"
#include "platform/FileIdentity.h"

#include <filesystem>

namespace placements {

// What the conversion job hands over to place `result` for `source` into `folder` as mkv, with the
// target noted as it is now.
inline Publishing::Placement placementFor(const std::filesystem::path& source,
                                          const std::filesystem::path& result,
                                          const std::filesystem::path& folder, OutputMode mode) {
    Publishing::Placement p;
    p.file = result;
    p.source = source;
    p.targetFolder = folder;
    p.base = source.stem().string();
    p.ext = "mkv";
    p.mode = mode;
    p.resultSize = static_cast<std::int64_t>(std::filesystem::file_size(result));
    p.sourceIdentity = platform::identify(source);
    p.notedTarget = Publishing::noteTarget(folder, p.base, p.ext, std::nullopt);
    return p;
}

} // namespace placements
