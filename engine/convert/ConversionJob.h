#pragma once

#include "engine/convert/ConversionOutcome.h"
#include "engine/media/ConversionSettings.h"
#include "engine/convert/FFmpegRunner.h"
#include "engine/media/MediaInfo.h"
#include "engine/plan/Plan.h"
#include "engine/tools/Tools.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

// The conversion of one file: encode with ffmpeg, verify the result, keep it only when it saves
// space, and publish it (separate output folder, or in place of the original). A file on a network
// volume is encoded in a local work folder and uploaded once, verified. Whatever fails, the job
// removes its own temporary files and the original stays untouched until a verified result is in
// place.
class ConversionJob {
public:
    using ProgressCallback = std::function<void(const FFmpegRunner::Progress&)>;

    // `expectedBytes` is the estimated size of the result (sizes the free-space check).
    // `assignedTarget`: where the result goes, as targetsInOrder() decided it for a run; none: the
    // target's own name, or the clash name when it is taken.
    ConversionJob(MediaInfo info, Plan plan, ConversionSettings settings, Tools tools,
                  std::filesystem::path rootURL, double expectedBytes,
                  std::optional<std::filesystem::path> assignedTarget = std::nullopt);
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    // Runs the conversion on the calling thread; once per job. `progress` is called on the runner's
    // reading thread, `onUpload` on this thread right before the result is copied to a network
    // volume. Throws ToolError for the job's own checks, Cancelled when `stop` was requested while
    // ffmpeg ran, and the file system's, the prober's or the runner's errors unchanged.
    ConversionOutcome run(ProgressCallback progress, std::function<void()> onUpload,
                          std::stop_token stop = {});

    // Pause and continue the running ffmpeg; nothing before it started. Any thread.
    void suspend();
    void resume();

    // The output root of an opened folder for the separate-folder mode: "<name> (Quorrin)" beside it.
    static std::filesystem::path outputRoot(const std::filesystem::path& root);
    // Where a source's result goes for the settings' output mode.
    static std::filesystem::path targetDirectory(const std::filesystem::path& source,
                                                 const ConversionSettings& settings,
                                                 const std::filesystem::path& root);
    // The result's name without a clash; the model skips files whose output already exists there.
    static std::filesystem::path targetURL(const std::filesystem::path& source,
                                           const ConversionSettings& settings,
                                           const std::filesystem::path& root);
    // The targets of several sources converted in one run, in their order: the first source bound
    // for a name gets it, and every later one the clash name, so that which file gets which name
    // never depends on which finishes first. In place of the originals a source that already has
    // the name keeps it. Names are compared as the target folder's volume compares them (where case
    // does not count, Film.avi and film.mp4 are bound for one name), and in the output folder a name
    // that another file holds in another case is passed over for the clash name.
    static std::vector<std::filesystem::path> targetsInOrder(const std::vector<std::filesystem::path>& sources,
                                                             const ConversionSettings& settings,
                                                             const std::filesystem::path& root);
    // The same decisions for `count` sources, told by position, giving only the targets that differ
    // from targetURL() (in order): a run of a hundred thousand files holds no second list of paths.
    static std::vector<std::pair<std::size_t, std::filesystem::path>>
    movedTargets(std::size_t count, const std::function<const std::filesystem::path&(std::size_t)>& source,
                 const ConversionSettings& settings, const std::filesystem::path& root);
    // The local folder in which results for network volumes are encoded.
    static std::filesystem::path localWorkRoot();
    // Start-up clean-up: removes the work folders of earlier runs from the local work root (never one
    // that a running job holds or whose files a live process still has open), the info files that
    // a crash left in the home trash without their item, and the temporary files of the program's own
    // saves (the record of made folders, the settings) that a kill left. Each removal is logged;
    // never fails.
    static void cleanLocalWork();
    // Scan clean-up of an opened folder: the info files without item in the trash of its volume and
    // the empty folders of its output root that a crashed run left (only folders this program made).
    // Each removal is logged; never fails.
    static void removeRunLeftovers(const std::filesystem::path& root);

    // The log entry of a file that failed: "Fehler (<stage>): <file name>" and the reason on the next
    // line, so that the log tells why a file was left as it was.
    static void logFailure(std::string_view stage, const std::filesystem::path& source, std::string_view reason);

    // The checks of a finished encode, in order; throws ToolError with the first failing rule's text.
    static void verify(const MediaInfo& source, const Plan& plan, const MediaInfo& result);
    // A re-encoded video must save more than 5 %, a copied or untouched one at least a byte.
    static bool savesSpace(const Plan& plan, std::int64_t originalSize, std::int64_t resultSize);
    // Throws ToolError when the volume of `folder` reports less than `bytes` free (0 counts as unknown).
    static void requireSpace(const std::filesystem::path& folder, std::int64_t bytes);

private:
    // run() without the log entry of a failure before the encode; `encoded` turns true once ffmpeg ended.
    ConversionOutcome runSteps(ProgressCallback progress, std::function<void()> onUpload, std::stop_token stop,
                               bool& encoded);
    std::shared_ptr<FFmpegRunner> currentRunner();

    const MediaInfo info_;
    const Plan plan_;
    const ConversionSettings settings_;
    const Tools tools_;
    const std::filesystem::path rootURL_;
    const double expectedBytes_;
    const std::optional<std::filesystem::path> assignedTarget_;

    std::mutex lock_; // guards runner_ only; never held while the runner is called
    std::shared_ptr<FFmpegRunner> runner_;
};
