#include "engine/convert/ConversionJob.h"

#include "engine/convert/DriveFailure.h"
#include "engine/convert/LengthCheck.h"
#include "engine/convert/TargetNames.h"
#include "engine/media/ByteFormat.h"
#include "engine/tools/Cancellation.h"
#include "engine/plan/CommandBuilder.h"
#include "engine/media/Log.h"
#include "engine/tools/Prober.h"
#include "engine/publish/CreatedFolders.h"
#include "engine/publish/ErrorText.h"
#include "engine/publish/Publishing.h"
#include "engine/publish/StorageLocation.h"
#include "engine/publish/UnchangedSource.h"
#include "engine/tools/ToolError.h"
#include "platform/AppPaths.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/FreeSpace.h"
#include "platform/InstanceLock.h"
#include "platform/OpenFiles.h"
#include "platform/ScopeGuard.h"
#include "platform/SettingsStore.h"
#include "platform/Trash.h"
#include "platform/Text.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <fmt/format.h>
#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;

namespace {

// Bytes as a whole number: expected × factor, cut off, plus a fixed reserve.
std::int64_t neededBytes(double expected, double factor, std::int64_t reserve) {
    // An estimate that is not finite or not positive counts as 0, so only the reserve is asked
    // for. 2,000,000,000 bytes with factor 1.3 and a reserve of 500,000,000 give 3,100,000,000.
    double scaled = std::isfinite(expected) && expected > 0 ? std::trunc(expected * factor) : 0;
    // Half the integer range as the ceiling keeps the cast defined and leaves room to add the
    // reserve without overflow.
    scaled = std::fmin(scaled, static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2));
    return static_cast<std::int64_t>(scaled) + reserve;
}

// A part of the temporary and upload names that no sibling job shares (two sources of one base name
// share every other part).
std::string uniquePart() {
    return platform::newUuid().substr(0, 8);
}

std::string fileName(const fs::path& path) {
    return path.filename().string();
}

// Held by a job for as long as it works in its local work folder.
constexpr const char* kWorkLockName = ".in-use";

void removeTrashInfoWithoutItem(const std::optional<platform::trash::Location>& trash) {
    if (!trash) {
        return;
    }
    for (const fs::path& info : platform::trash::removeInfoWithoutItem(*trash)) {
        Log::write("Rest entfernt: " + info.string());
    }
}

std::string folderFailure(const char* what, const fs::path& folder, const std::exception& error) {
    return std::string(what) + " „" + folder.string() + "“ konnte nicht angelegt werden (" +
           ErrorText::errorDescription(error) + ")";
}

} // namespace

ConversionJob::ConversionJob(MediaInfo info, Plan plan, ConversionSettings settings, Tools tools,
                             fs::path rootURL, double expectedBytes, std::optional<fs::path> assignedTarget)
    : info_(std::move(info)), plan_(std::move(plan)), settings_(std::move(settings)),
      tools_(std::move(tools)), rootURL_(std::move(rootURL)), expectedBytes_(expectedBytes),
      assignedTarget_(std::move(assignedTarget)) {}

std::shared_ptr<FFmpegRunner> ConversionJob::currentRunner() {
    // The copy of the shared pointer keeps the runner alive after the lock is released, while the
    // caller still uses it.
    std::scoped_lock lock(lock_);
    return runner_;
}

// The runner is called outside the lock, so that a pause from the main thread never waits on the job.
void ConversionJob::suspend() {
    if (auto runner = currentRunner()) {
        runner->suspend();
    }
}

void ConversionJob::resume() {
    if (auto runner = currentRunner()) {
        runner->resume();
    }
}

fs::path ConversionJob::outputRoot(const fs::path& root) {
    fs::path folder = root.lexically_normal();
    if (!folder.has_filename()) {
        folder = folder.parent_path(); // "/Filme/" names the folder "Filme"
    }
    return folder.parent_path() / (folder.filename().string() + " (Quorrin)");
}

fs::path ConversionJob::targetDirectory(const fs::path& source, const ConversionSettings& settings,
                                        const fs::path& root) {
    fs::path folder = source.parent_path();
    if (settings.outputMode == OutputMode::replaceOriginal) {
        return folder;
    }
    // A source directly in the root has an empty relative path and goes into the output root
    // itself; deeper ones keep their subfolders, so /Filme/A/x.avi ends up in "/Filme
    // (Quorrin)/A".
    std::string relative = Prober::relativePath(folder, root);
    return relative.empty() ? outputRoot(root) : outputRoot(root) / relative;
}

fs::path ConversionJob::targetURL(const fs::path& source, const ConversionSettings& settings,
                                  const fs::path& root) {
    return targetDirectory(source, settings, root) /
           (source.stem().string() + "." + std::string(fileExtension(settings.container)));
}

std::vector<fs::path> ConversionJob::targetsInOrder(const std::vector<fs::path>& sources,
                                                    const ConversionSettings& settings, const fs::path& root) {
    std::vector<fs::path> targets;
    targets.reserve(sources.size());
    for (const fs::path& source : sources) {
        targets.push_back(targetURL(source, settings, root));
    }
    for (auto& [index, target] : movedTargets(
             sources.size(), [&](std::size_t i) -> const fs::path& { return sources[i]; }, settings, root)) {
        targets[index] = std::move(target);
    }
    return targets;
}

std::vector<std::pair<std::size_t, fs::path>>
ConversionJob::movedTargets(std::size_t count, const std::function<const fs::path&(std::size_t)>& source,
                            const ConversionSettings& settings, const fs::path& root) {
    TargetNames names;
    // The names taken, as plain strings: a path keeps a list of its components besides.
    std::unordered_set<std::string> claimed;
    claimed.reserve(count);
    const bool separate = settings.outputMode == OutputMode::separateFolder;
    if (!separate) {
        for (std::size_t i = 0; i < count; ++i) {
            fs::path target = targetURL(source(i), settings, root);
            if (names.isSource(target, source(i))) {
                claimed.insert(names.key(target)); // Film.mkv stays Film.mkv
            }
        }
    }
    std::vector<std::pair<std::size_t, fs::path>> moved;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path& from = source(i);
        const fs::path target = targetURL(from, settings, root);
        const bool own = !separate && names.isSource(target, from);
        const bool claimedBefore = !claimed.insert(names.key(target)).second;
        // In the output folder a name that another file holds in another case is not this file's
        // output: its own, from an earlier run, is under the clash name.
        if (!own && (claimedBefore || (separate && names.takenInAnotherCase(target)))) {
            moved.emplace_back(i, Publishing::clashPath(target.parent_path(), from.stem().string(),
                                                        std::string(fileExtension(settings.container))));
        }
    }
    return moved;
}

fs::path ConversionJob::localWorkRoot() {
    return platform::AppPaths::current().localWorkFolder();
}

void ConversionJob::cleanLocalWork() {
    const fs::path root = localWorkRoot();
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        folders.push_back(it->path());
    }
    std::optional<std::set<platform::FileKey>> open;
    for (const fs::path& folder : folders) {
        if (platform::lockIsHeld(folder / kWorkLockName)) {
            continue; // a job of a running instance works in it
        }
        if (!open) {
            open = platform::filesOpenByProcesses();
        }
        if (platform::anyOpen(folder, *open)) {
            continue; // an encode that outlived its run still writes here
        }
        try {
            fileops::removeAll(folder);
            Log::write("Rest entfernt: " + folder.string());
        } catch (const std::exception&) {
        }
    }
    try {
        fileops::remove(root); // only when nothing is left in it
    } catch (const std::exception&) {
    }
    removeTrashInfoWithoutItem(platform::trash::existingLocationFor(platform::AppPaths::current().dataHome));
    CreatedFolders::removeUnfinishedSaves();
    for (const fs::path& temporary : platform::JsonFileSettingsStore::removeUnfinishedSaves()) {
        Log::write("Rest entfernt: " + temporary.string());
    }
}

void ConversionJob::removeRunLeftovers(const fs::path& root) {
    removeTrashInfoWithoutItem(platform::trash::existingLocationFor(root));
    const fs::path output = outputRoot(root);
    // Records of folders the user deleted (perhaps with the whole tree) or made anew go first: a new
    // folder that got an old one's inode number back must never pass for ours.
    CreatedFolders::forgetGoneBelow(output);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(output, ec))) {
        return;
    }
    // Deepest first, so that a chain of empty folders goes as a whole.
    std::vector<fs::path> folders;
    for (fs::recursive_directory_iterator it(output, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            folders.push_back(it->path());
        }
    }
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    folders.push_back(output);
    for (const fs::path& folder : folders) {
        if (fs::is_empty(folder, ec) && !ec && CreatedFolders::isOurs(folder)) { // never one the user made
            try {
                fileops::remove(folder);
                CreatedFolders::forget(folder);
                Log::write("Rest entfernt: " + folder.string());
            } catch (const std::exception&) {
            }
        }
    }
}

void ConversionJob::verify(const MediaInfo& source, const Plan& plan, const MediaInfo& result) {
    if (!plan.video.isNone() && !result.video) {
        throw ToolError::failed("Prüfung fehlgeschlagen: Videospur fehlt.");
    }
    const std::size_t kept = plan.keptAudio().size();
    if (result.audio.size() != kept) {
        throw ToolError::failed(
            fmt::format("Prüfung fehlgeschlagen: {} statt {} Tonspuren.", result.audio.size(), kept));
    }
    if (std::optional<std::string> mismatch = LengthCheck::mismatch(source, plan, result)) {
        throw ToolError::failed("Prüfung fehlgeschlagen: " + *mismatch);
    }
}

bool ConversionJob::savesSpace(const Plan& plan, std::int64_t originalSize, std::int64_t resultSize) {
    // For an original of 1000 bytes an encoded video may have at most 950 bytes, any other plan at
    // most 999.
    double threshold = plan.video.isEncode() ? 0.95 * static_cast<double>(originalSize)
                                             : static_cast<double>(originalSize) - 1;
    return static_cast<double>(resultSize) <= threshold;
}

void ConversionJob::requireSpace(const fs::path& folder, std::int64_t bytes) {
    std::optional<std::uint64_t> free = platform::availableBytes(folder);
    if (!free || *free == 0) {
        return; // unknown: the encode itself will say when the disk is full
    }
    // A negative demand becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number. Free space exactly equal to the demand is refused as well.
    if (*free <= static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0))) {
        throw ToolError::failed("Zu wenig freier Speicher auf „" + folder.string() + "“ (" +
                                ByteFormat::string(static_cast<std::int64_t>(*free)) + " frei, etwa " +
                                ByteFormat::string(bytes) + " nötig).");
    }
}

void ConversionJob::logFailure(std::string_view stage, const fs::path& source, std::string_view reason) {
    Log::write(fmt::format("Fehler ({}): {}\n{}", stage, fileName(source), reason));
}

ConversionOutcome ConversionJob::run(ProgressCallback progress, std::function<void()> onUpload,
                                     std::stop_token stop) {
    bool encoded = false;
    try {
        return runSteps(std::move(progress), std::move(onUpload), stop, encoded);
    } catch (const Cancelled&) {
        throw; // a stop, not a failure
    } catch (const std::exception& error) {
        // From the encode on, each step logs its own failure; one before it would leave no trace.
        if (!encoded) {
            logFailure("Vorbereitung", info_.url, ErrorText::errorDescription(error));
        }
        throw;
    }
}

ConversionOutcome ConversionJob::runSteps(ProgressCallback progress, std::function<void()> onUpload,
                                          std::stop_token stop, bool& encoded) {
    const fs::path& source = info_.url;
    const std::string base = source.stem().string();
    const std::string ext(fileExtension(settings_.container));
    const bool separate = settings_.outputMode == OutputMode::separateFolder;

    // Another program may write into the source, or put a new file in its place, while it is being
    // converted; what was noted here tells.
    const std::optional<platform::FileIdentity> noted = platform::identify(source);

    const fs::path targetFolder = targetDirectory(source, settings_, rootURL_);
    std::optional<Publishing::FolderUse> targetFolderUse; // nothing to clean up when it cannot be made
    try {
        targetFolderUse.emplace(targetFolder);
    } catch (const std::exception& error) {
        throw ToolError::failed(folderFailure("Zielordner", targetFolder, error));
    }
    Publishing::FolderUse& targetUse = *targetFolderUse;

    bool finished = false;
    platform::OnExit cleanTargetFolders([&] {
        targetUse.release();
        if (!finished && separate) {
            Publishing::removeEmptyFolders(targetUse.folder(), outputRoot(rootURL_));
        }
    });

    std::optional<std::string> assignedName;
    if (assignedTarget_) {
        assignedName = assignedTarget_->filename().string();
    }
    if (!separate) {
        Publishing::replacementTarget(source, targetFolder, base, ext, assignedName); // both taken: no encode
    }
    // What lies at the output name now is an earlier run's output; whatever arrives there later is not.
    const Publishing::NotedTarget notedTarget = Publishing::noteTarget(targetFolder, base, ext, assignedName);

    const bool network = StorageLocation::detect(targetFolder).isNetwork();
    const fs::path workFolder = network ? localWorkRoot() / platform::newUuid() : targetFolder;
    std::optional<platform::HeldLock> workFolderLock; // released after the folder is gone
    if (network) {
        try {
            fs::create_directories(workFolder);
        } catch (const std::exception& error) {
            throw ToolError::failed(folderFailure("Arbeitsordner", workFolder, error));
        }
        workFolderLock.emplace(workFolder / kWorkLockName);
    }
    const fs::path temporary =
        network ? workFolder / platform::fittedFileName("", base, "." + ext)
                : targetFolder / platform::fittedFileName(".", base, ".quorrin-tmp." + uniquePart() + "." + ext);
    platform::OnExit cleanWork([&] {
        if (network) {
            fileops::removeAll(workFolder);
        } else {
            fileops::removeQuietly(temporary);
        }
    });

    requireSpace(workFolder, neededBytes(expectedBytes_, 1.3, 500'000'000));
    if (network) {
        requireSpace(targetFolder, neededBytes(expectedBytes_, 1.1, 200'000'000));
    }

    const std::vector<std::string> arguments =
        CommandBuilder::arguments(info_, plan_, settings_, temporary, std::nullopt, false);
    auto runner = std::make_shared<FFmpegRunner>(tools_.ffmpeg, arguments, progress,
                                                 FFmpegRunner::Environment{{"SVT_LOG", "1"}});
    {
        std::scoped_lock lock(lock_);
        runner_ = runner;
    }
    Log::write("Start: " + source.string() + (network ? " (Netzlaufwerk, lokal kodiert)" : "") + "\n  " +
               CommandBuilder::displayString("ffmpeg", arguments));

    const int status = runner->run(stop);
    encoded = true;
    throwIfCancelled(stop);
    if (status != 0) {
        // ffmpeg's own words stay as the detail; a drive that failed leads in German.
        const std::optional<std::string> drive =
            DriveFailure::behindFailedEncode(source, workFolder, runner->errorTail());
        Log::write(fmt::format("Fehler ({}): {}\n{}{}", status, fileName(source), drive ? *drive + "\n" : "",
                               runner->errorTail()));
        throw ToolError::failed(fmt::format("{}ffmpeg meldet einen Fehler ({}):\n{}",
                                            drive ? *drive + " " : "", status, runner->errorTail()));
    }

    MediaInfo result;
    try {
        UnchangedSource::require(source, noted);
        result = Prober::probe(temporary, tools_.ffprobe);
        verify(info_, plan_, result);
    } catch (const std::exception& error) {
        logFailure("Prüfung", source, ErrorText::errorDescription(error));
        throw;
    }

    const std::int64_t originalSize = info_.fileSize;
    const std::int64_t newSize = result.fileSize;
    if (!savesSpace(plan_, originalSize, newSize)) {
        Log::write(fmt::format("Keine Ersparnis: {} {} → {}", fileName(source), originalSize, newSize));
        return {ConversionOutcome::Kind::noSavings, originalSize, newSize, std::nullopt};
    }

    fs::path uploadFile;
    const char* stage = "Ablage";
    platform::OnExit cleanUpload([&] {
        if (!uploadFile.empty()) {
            fileops::removeQuietly(uploadFile);
        }
    });
    try {
        fs::path publishFile = temporary;
        try {
            targetUse.ensure(); // a sibling's clean-up or the user may have removed it meanwhile
        } catch (const std::exception& error) {
            throw ToolError::failed(folderFailure("Zielordner", targetFolder, error));
        }
        if (network) {
            if (onUpload) {
                onUpload();
            }
            uploadFile = targetFolder / platform::fittedFileName(".", base, "." + uniquePart() + ".quorrin-upload");
            stage = "Hochladen";
            Publishing::upload(temporary, uploadFile, newSize, stop);
            throwIfCancelled(stop); // stopped as the upload ended: the original stays as it is
            stage = "Ablage";
            publishFile = uploadFile;
        }
        Publishing::Placement placement{publishFile,          source,  targetFolder, base, ext,
                                        settings_.outputMode, network, newSize,  noted,
                                        assignedName,         notedTarget};
        Publishing::Placed placed = Publishing::place(placement);
        finished = true;
        Log::write(fmt::format("Fertig: {} {} → {}", placed.target.string(), originalSize, newSize));
        return {placed.kind, originalSize, newSize, placed.target};
    } catch (const Cancelled&) {
        throw; // a stop, not a failure
    } catch (const std::exception& error) {
        logFailure(stage, source, ErrorText::errorDescription(error));
        throw;
    }
}
