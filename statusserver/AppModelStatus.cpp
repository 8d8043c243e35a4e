/*
 * Turns the model's present state into the document that the status page shows, and picks the
 * answer for a request path. A snapshot is filled in steps: computer and folder first, then
 * activity and recent results, the summary tiles, the running jobs and the subfolders. Each step
 * reads the model and appends to the same snapshot, leaving fields it has nothing for at their
 * defaults. Nothing is kept between requests, so each status request builds its snapshot anew.
 */
#include "statusserver/AppModelStatus.h"

#include "display/Fmt.h"
#include "display/RunTexts.h"
#include "model/FolderProgress.h"
#include "platform/HostNames.h"
#include "statusserver/InterfaceAddresses.h"
#include "statusserver/StatusPage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

// The icon's bytes and their count are defined in another translation unit.
extern const unsigned char touchIconPng[];
extern const std::size_t touchIconPngSize;

namespace {

// The last component of a folder path, also when it ends in a slash.
std::string folderName(const std::filesystem::path& folder) {
    // "/media/Serien/" has an empty filename, so the parent path "/media/Serien" supplies
    // "Serien". The root "/" gives an empty name.
    const std::filesystem::path name = folder.filename();
    return name.empty() ? folder.parent_path().filename().string() : name.string();
}

// The state, headline and progress texts of what the model is doing.
void describeActivity(const AppModel& model, StatusSnapshot& s) {
    const Activity& activity = model.activity();
    const std::optional<RunStats>& run = model.run();
    switch (activity.kind()) {
    case Activity::Kind::scanning:
        s.state = "scanning";
        s.headline = "Analysiert";
        // The check keeps a total of 0 from being divided by, and the cast keeps the division from
        // being a whole-number one: 3 of 8 gives 0.375, not 0.
        s.progress = activity.total() >= 1 ? static_cast<double>(activity.done()) / activity.total() : 0.0;
        s.progressText = activity.total() == 0 ? std::string("Suche Videodateien …")
                                               : fmt::format("{} von {} Dateien", activity.done(), activity.total());
        // Scanning, sampling and the probe clip return here, so figures of an earlier run do not
        // overwrite their progress or appear beside them.
        return;
    case Activity::Kind::sampling:
        s.state = "sampling";
        s.headline = "Misst";
        s.progress = activity.total() >= 1 ? static_cast<double>(activity.done()) / activity.total() : 0.0;
        s.progressText = fmt::format("Stichprobe {} von {}", activity.done(), activity.total());
        return;
    case Activity::Kind::probeClip:
        s.state = "probeClip";
        s.headline = "Probeclip";
        s.progress = activity.fraction();
        s.progressText = "Probeclip wird erstellt";
        return;
    case Activity::Kind::idle:
        // Idle covers three situations: no run yet, a run whose files are all processed, and one
        // that ended with files left over. With 7 of 10 processed the page says "Gestoppt".
        if (!run) {
            s.state = "idle";
            s.headline = "Bereit";
        } else if (RunTexts::processed(*run) >= run->total) {
            s.state = "finished";
            s.headline = "Fertig";
        } else {
            s.state = "stopped";
            s.headline = "Gestoppt";
        }
        break;
    case Activity::Kind::converting:
        s.state = model.isPaused() ? "paused" : "converting";
        s.headline = model.isPaused() ? "Pausiert" : "Konvertiert";
        break;
    }
    if (!run) {
        return;
    }
    // Reached just for idle and converting with a run present, so a finished or stopped run keeps
    // its progress and results on the page.
    s.progress = model.runProgress();
    s.progressText = activity.is(Activity::Kind::converting)
                         ? fmt::format("{} von {} fertig", RunTexts::processed(*run), run->total)
                         : RunTexts::finishedText(*run, model.now());
    s.note = RunTexts::soFarText(*run);
    // The files that finished last, newest first; files gone from the list since are left out.
    const auto& finished = run->finishedOrder;
    // At most five entries are looked at: with 8 finished files, first is 3 and the loop visits
    // indexes 7 down to 3. A file that has left the list is not replaced by an older one.
    const std::size_t first = finished.size() > 5 ? finished.size() - 5 : 0;
    // The comparison uses i before it is decremented, so the unsigned index ends cleanly even when
    // first is 0 or nothing has finished.
    for (std::size_t i = finished.size(); i-- > first;) {
        const auto& items = model.items();
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const FileItemPtr& item) { return item->id() == finished[i]; });
        if (found == items.end()) {
            continue;
        }
        const FileItem& file = **found;
        const JobStatus& status = file.status();
        // Starts out as skipped; done and failed overwrite text and tone below, and any other
        // status keeps these values.
        StatusSnapshot::Recent entry{shortName(model, file), "übersprungen", "plain"};
        if (status.is(JobStatus::Kind::done)) {
            entry.text = Fmt::change(static_cast<double>(status.oldBytes()), static_cast<double>(status.newBytes())) +
                         " · " + Fmt::bytes(status.newBytes());
            entry.tone = "green";
        } else if (status.is(JobStatus::Kind::failed)) {
            entry.text = "Fehler";
            entry.tone = "red";
        }
        s.recent.push_back(std::move(entry));
    }
}

void addTiles(const AppModel& model, StatusSnapshot& s) {
    const Totals t = model.totals();
    // An estimate larger than the source counts as no saving instead of a negative one. With 10 GB
    // before and 4 GB expected, saved is 6 GB and share 0.6.
    const double saved = std::fmax(t.sourceBytes - t.estimatedBytes, 0.0);
    const double share = t.sourceBytes > 0 ? saved / t.sourceBytes : 0.0;
    s.tiles.push_back({"drive", "plain", Fmt::bytes(t.sourceBytes), "Vorher"});
    s.tiles.push_back({"compress", "plain", Fmt::bytes(t.estimatedBytes), "Nachher (geschätzt)"});
    s.tiles.push_back({"save", "green", Fmt::bytes(saved), "Ersparnis ca. " + Fmt::percent(share)});
    // While converting, the clock tile shows the remaining time if the model can give one. In all
    // other cases it shows the estimated encoding time, or a dash when no file is actionable.
    std::optional<double> remaining;
    if (model.activity().is(Activity::Kind::converting)) {
        remaining = model.runRemaining();
    }
    if (remaining) {
        s.tiles.push_back({"clock", "plain", Fmt::duration(*remaining), "Restdauer (geschätzt)"});
    } else {
        s.tiles.push_back({"clock", "plain", t.actionable == 0 ? std::string("–") : Fmt::duration(t.encodeSeconds),
                           "Dauer (geschätzt)"});
    }
}

void addJobs(const AppModel& model, StatusSnapshot& s) {
    for (const FileItemPtr& item : model.sortedItems()) {
        const JobStatus& status = item->status();
        StatusSnapshot::Job job;
        switch (status.kind()) {
        case JobStatus::Kind::analyzing:
            job.state = "analyzing";
            job.text = "Qualitätsprüfung";
            job.progress = status.fraction();
            break;
        case JobStatus::Kind::running:
            job.state = "running";
            job.text = "kodiert " + Fmt::percent(status.fraction());
            // A rate that is not a finite number has no whole frames to show.
            if (item->fps() > 0 && std::isfinite(item->fps()) && !model.isPaused()) {
                // The cap keeps the value within the range of long long, where converting a larger
                // double would be undefined. The cast drops the fraction, so 23.9 is shown as 23
                // fps.
                job.text += fmt::format(" · {} fps", static_cast<long long>(std::fmin(item->fps(), 1e15)));
            }
            job.progress = status.fraction();
            break;
        case JobStatus::Kind::uploading:
            job.state = "uploading";
            job.text = "lädt hoch";
            break;
        default:
            // Continues the loop over the items, not just the switch, so files that are not being
            // worked on add no job.
            continue;
        }
        job.name = shortName(model, *item);
        job.folder = item->folder();
        s.jobs.push_back(std::move(job));
    }
}

void addFolders(const AppModel& model, StatusSnapshot& s) {
    if (!model.hasSubfolders()) {
        return;
    }
    for (const TableNode& row : model.tableNodes()) {
        const FolderProgress progress(row.folderItems);
        // Rows with no counted files are left out.
        if (progress.count < 1) {
            continue;
        }
        StatusSnapshot::Folder folder{row.folderName, progress.processed, progress.count, progress.fraction, "open",
                                      std::nullopt};
        // The order of the tests decides: done wins over working, and working over waiting. A
        // folder that is active but untouched stays "open" and gets a completion time if the model
        // can estimate one.
        if (progress.isDone()) {
            folder.state = "done";
        } else if (progress.processed > 0 || progress.isWorking) {
            folder.state = "working";
        } else if (progress.isActive) {
            if (const auto when = model.estimatedCompletion(row.folderItems)) {
                folder.eta = Fmt::dayTime(*when, model.now(), "");
            }
        }
        s.folders.push_back(std::move(folder));
    }
}

} // namespace

StatusSnapshot statusSnapshot(const AppModel& model) {
    StatusSnapshot s;
    s.computer = platform::computerName();
    // Without an opened folder there is nothing to report but the computer's name and the
    // headline.
    if (!model.rootURL()) {
        s.headline = "Bereit";
        return s;
    }
    s.folder = folderName(*model.rootURL());
    if (model.storage()) {
        s.location = model.storage()->title();
    }
    describeActivity(model, s);
    // Totals are left out during a scan and for an empty list.
    if (!model.activity().is(Activity::Kind::scanning) && !model.items().empty()) {
        addTiles(model, s);
    }
    addJobs(model, s);
    addFolders(model, s);
    return s;
}

std::string shortName(const AppModel& model, const FileItem& file) {
    std::optional<std::string> series;
    // The opened folder's name is passed on as the series; with no folder open, the series stays
    // unset.
    if (model.rootURL()) {
        series = folderName(*model.rootURL());
    }
    return StatusSnapshot::displayName(file.name(), series);
}

std::optional<StatusResponse> statusResponse(const AppModel& model, std::string_view path) {
    if (path == "/" || path == "/index.html") {
        return StatusResponse{200, "text/html; charset=utf-8", std::string(StatusPage::html())};
    }
    if (path == "/status.json") {
        return StatusResponse{200, "application/json; charset=utf-8", statusSnapshot(model).json()};
    }
    if (path == "/apple-touch-icon.png" || path == "/apple-touch-icon-precomposed.png" || path == "/favicon.ico") {
        // The size is passed explicitly because PNG data contains zero bytes, at which a plain C
        // string would end.
        return StatusResponse{200, "image/png",
                              std::string(reinterpret_cast<const char*>(touchIconPng), touchIconPngSize)};
    }
    return std::nullopt;
}

std::vector<std::string> statusPageURLs(const AppModel& model) {
    return pageURLs(model.statusPagePort());
}
