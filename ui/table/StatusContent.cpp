/*
 * Turns a file's job status or a folder's progress into the content of a status cell, without
 * drawing anything. A file's job state decides first; only an idle file falls through to
 * idleContent, which reports what is known about the file itself. Folders arrive through the
 * template in the header, which diverts active ones with nothing processed or in work to
 * folderWaiting and passes the others to ofFolder here.
 */
#include "ui/table/StatusContent.h"

#include "display/Fmt.h"

#include <cmath>
#include <fmt/format.h>

namespace {

StatusContent label(const char* symbol, std::string text, Tone tone, std::string tooltip = {}) {
    StatusContent content;
    content.symbol = symbol;
    content.text = std::move(text);
    content.tone = tone;
    content.tooltip = std::move(tooltip);
    return content;
}

// The first match wins: a file that may still be growing shows the clock even if probing it
// failed, and an error hides the plan's notes.
StatusContent idleContent(const FileItem& file) {
    if (file.mayBeIncomplete()) {
        return label("clock", "wird evtl. noch kopiert", Tone::orange);
    }
    if (file.probeError()) {
        return label("exclamationmark.triangle", "nicht lesbar", Tone::red, *file.probeError());
    }
    // Shows the symbol alone, with the first note as its tooltip; further notes are not shown.
    if (file.plan() && !file.plan()->notes.empty()) {
        return label("info.circle", {}, Tone::secondary, file.plan()->notes.front());
    }
    return {};
}

} // namespace

StatusContent StatusContent::ofFile(const FileItem& file, bool paused) {
    const JobStatus& status = file.status();
    StatusContent content;
    switch (status.kind()) {
    case JobStatus::Kind::analyzing:
        content.bar = Bar::determinate;
        content.fraction = status.fraction();
        content.barWidth = 36;
        content.text = "Qualitätsprüfung";
        content.tooltip = analyzingTooltip;
        return content;
    case JobStatus::Kind::running:
        content.bar = Bar::determinate;
        content.fraction = status.fraction();
        content.barWidth = 50;
        content.barStretches = true;
        content.text = Fmt::percent(status.fraction());
        content.tone = Tone::primary;
        content.monospaced = true;
        // A rate that is not finite says nothing: shown as none.
        if (file.fps() > 0 && std::isfinite(file.fps()) && !paused) {
            // The cast cuts off decimals, so 23.9 shows as 23 fps. It needs the finite check
            // above, since converting infinity or NaN to an integer is undefined.
            content.extra = fmt::format("{} fps", static_cast<long long>(file.fps()));
        }
        return content;
    case JobStatus::Kind::done:
        return label("checkmark.circle.fill",
                     Fmt::change(static_cast<double>(status.oldBytes()), static_cast<double>(status.newBytes())) +
                         " · " + Fmt::bytes(status.newBytes()),
                     Tone::green);
    case JobStatus::Kind::noSavings:
        return label("arrow.uturn.backward.circle", "übersprungen", Tone::secondary,
                     "Ergebnis (" + Fmt::bytes(status.noSavingsBytes()) +
                         ") wäre nicht genug kleiner gewesen – Original bleibt.");
    case JobStatus::Kind::failed:
        return label("xmark.octagon.fill", "Fehler", Tone::red, status.message());
    case JobStatus::Kind::queued:
        content.text = "wartet";
        return content;
    case JobStatus::Kind::uploading:
        content.bar = Bar::indeterminate;
        content.text = "lädt hoch";
        content.tooltip = uploadingTooltip;
        return content;
    case JobStatus::Kind::idle:
        // Leaves the switch for idleContent; the other cases return by themselves.
        break;
    }
    return idleContent(file);
}

StatusContent StatusContent::ofFolder(const FolderProgress& progress) {
    if (progress.isDone()) {
        return label("checkmark.circle.fill", "fertig", Tone::green);
    }
    StatusContent content;
    // Work on the first file is enough for a bar: with 12 files it reads 0/12, then 1/12 once one
    // is processed. A folder with neither gets an empty cell.
    if (progress.processed > 0 || progress.isWorking) {
        content.bar = Bar::determinate;
        content.fraction = progress.fraction;
        content.barWidth = 50;
        content.barStretches = true;
        content.text = fmt::format("{}/{}", progress.processed, progress.count);
        content.monospaced = true;
    }
    return content;
}

StatusContent StatusContent::folderWaiting(const std::optional<platform::TimePoint>& completion) {
    StatusContent content;
    // Without an estimate the content stays empty, so the heading never stands without a time
    // below it.
    if (completion) {
        content.text = "Geschätzte Fertigstellung";
        content.secondLine = Fmt::dayTime(*completion);
    }
    return content;
}
