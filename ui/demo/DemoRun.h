#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class AppModel;

// The picture of a conversion run in full swing, for screenshots: demonstration settings, the folder
// presented as lying on a network share, sizes made from the files' names and durations, and a run in
// which eight files are done, one is encoded, one analysed and the others wait. Model state only: no
// task, no child process, no file on disk.
namespace DemoRun {

// Hashes over the Unicode code points of a name (invalid UTF-8 counts as U+FFFD), each 0 to 999.
int sizeHash(std::string_view name);
int resultHash(std::string_view name);

// The size a file of `duration` seconds is shown with: 7.4 to just under 9.4 Mbit/s by its name.
// None when that is no finite size (the file keeps its measured one).
std::optional<std::int64_t> demoSize(std::string_view name, double duration);

// Stages the run. True when it was staged; false when the folder has fewer than ten files to convert,
// in which case settings, volume and sizes have changed but no run was staged.
bool stage(AppModel& model);

} // namespace DemoRun
