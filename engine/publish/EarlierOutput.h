#pragma once

#include "platform/FileIdentity.h"

#include <cstdint>
#include <filesystem>

// An earlier run's output in the output folder, replaced by a new result. It is never removed by
// its name, which another program may have taken meanwhile, nor ever for good: it is renamed aside
// to a hidden name recorded in the swap journal, checked there, and sent to the trash only when it is
// the file noted before the encode, once the result has taken its name. After a crash at any step the
// journal's recovery brings the hidden file back to its name or, beside the result, to the trash.
namespace EarlierOutput {

// Puts `result` (a synced file of `resultSize` bytes in the target's folder) at `target` in place of
// the earlier output there, which goes to the trash ("Früheres Ergebnis in den Papierkorb: …" in
// the log). Returns false when both stay where they were: what lies at `target` is not the file noted
// in `noted` (a file that another program wrote or renamed there), or it cannot go to the trash; the
// caller then gives the result another name. Throws ToolError when the result cannot take the name;
// what lay there is then back under it.
bool replace(const std::filesystem::path& result, const std::filesystem::path& target,
             const platform::FileIdentity& noted, std::int64_t resultSize);

} // namespace EarlierOutput
