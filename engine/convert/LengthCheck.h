#pragma once

#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"

#include <optional>
#include <string>

// Whether a converted file is as long as what its plan keeps of the source: its container and each
// kept video and audio track, wherever both files state a length, each within an allowance that
// grows with the length. Pure.
namespace LengthCheck {

// The first length in which `result` differs from what `plan` keeps of `source`, as a German sentence
// ("Laufzeit 2 s statt 6 s.", "Tonspur 2 endet nach 2 s statt 6 s."); none when all agree.
// Audio tracks are paired in output order, only when the result has as many as the plan keeps.
std::optional<std::string> mismatch(const MediaInfo& source, const Plan& plan, const MediaInfo& result);

} // namespace LengthCheck
