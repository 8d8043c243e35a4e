#pragma once

#include "engine/media/ConversionOptions.h"
#include "engine/convert/ConversionOutcome.h"
#include "platform/FileIdentity.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/stat.h>

// The last steps of a conversion: bringing a verified result to its place. Internal to the
// conversion job; here so that the pieces can be tested and driven on their own.
namespace Publishing {

// The output folders that jobs create and, when they end without a result, remove again. One lock
// covers creating, using and removing them, so that a failing job never removes a folder that a
// sibling job is about to fill.
class FolderUse {
public:
    // Creates `folder` with its parents (remembered as this program's, each synced into its parent)
    // and marks it in use until destruction. Throws the file system's error when it cannot be created.
    explicit FolderUse(std::filesystem::path folder);
    ~FolderUse();
    FolderUse(const FolderUse&) = delete;
    FolderUse& operator=(const FolderUse&) = delete;

    // Creates the folder again if something removed it meanwhile; right before it is written into.
    void ensure() const;
    // Ends the use early (before the job's own clean-up removes what it created); idempotent.
    void release();
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    bool released_ = false;
};

// Removes `from` and its parents up to and including `upTo` while each holds nothing but a
// ".DS_Store", and stops at the first folder that holds anything else, cannot be listed, is in use
// by a job (or lies above one), or was not made by this program. Never fails.
void removeEmptyFolders(const std::filesystem::path& from, const std::filesystem::path& upTo);

// Copies the result to the upload file beside its target; the copy is on the share's disk and its
// size matches before this returns. Throws ToolError ("Hochladen fehlgeschlagen: …", "Hochladen
// unvollständig (…)") and removes the upload file when it does not. A stop request ends the copy
// between two chunks: the partial upload is removed and Cancelled thrown.
void upload(const std::filesystem::path& result, const std::filesystem::path& uploadFile,
            std::int64_t resultSize, std::stop_token stop = {});

// What lay at a result's name when the job chose it, before the encode. Only that very file, unchanged,
// counts as an earlier run's output that the result may replace; a file that appeared or changed since
// belongs to someone else.
struct NotedTarget {
    std::filesystem::path path;
    std::optional<platform::FileIdentity> identity; // none: the name was free
};

// Notes the separate-folder target of a source: the assigned name, else "<base>.<ext>".
NotedTarget noteTarget(const std::filesystem::path& targetFolder, const std::string& base, const std::string& ext,
                       const std::optional<std::string>& assignedName);

// What placing a result needs to know.
struct Placement {
    std::filesystem::path file;         // the verified result to place (temporary or upload file)
    std::filesystem::path source;       // the original
    std::filesystem::path targetFolder; // where the result goes
    std::string base;                   // the source's name without extension
    std::string ext;                    // "mkv" or "mp4"
    OutputMode mode = OutputMode::replaceOriginal;
    bool network = false;
    std::int64_t resultSize = 0;
    // The source as it was when the job began; a source that differs is left as it is.
    std::optional<platform::FileIdentity> sourceIdentity;
    // The result's file name when the caller has decided it among sources of one name; none: the
    // target's own name, or the clash name when a sibling's result holds it.
    std::optional<std::string> assignedName;
    // Separate-folder mode: what lay at the target before the encode (nothing noted: nothing there is
    // replaced).
    NotedTarget notedTarget;
};

struct Placed {
    ConversionOutcome::Kind kind;
    std::filesystem::path target;
};

// Puts the result at its place: into the output folder (where an earlier output at its name goes to
// the trash, or stays and the result takes the clash name), or in place of the original (which goes
// to the trash locally and is swapped out under the journal on a network volume). The placed file
// carries the original's access and modification dates. Throws ToolError or the file system's error.
Placed place(const Placement& placement);

// Where a result in place of its original goes: "<base>.<ext>", or the clash name when another file
// holds that name or when the clash name was assigned. Throws ToolError naming both when both are
// taken, before anything has moved.
std::filesystem::path replacementTarget(const std::filesystem::path& source,
                                        const std::filesystem::path& targetFolder, const std::string& base,
                                        const std::string& ext,
                                        const std::optional<std::string>& assignedName = std::nullopt);

// "Neue Datei konnte nicht nach „<target>“ verschoben werden (<error>)": a result that could not
// take its place.
std::string movedInFailure(const std::filesystem::path& target, const std::exception& error);

// "<base> (Quorrin).<ext>" in the target folder: where a result goes when its name is taken.
std::filesystem::path clashPath(const std::filesystem::path& targetFolder, const std::string& base,
                                const std::string& ext);

} // namespace Publishing
