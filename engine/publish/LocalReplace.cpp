#include "engine/publish/LocalReplace.h"

#include "engine/publish/ErrorText.h"
#include "engine/publish/NetworkSwap.h"
#include "engine/publish/Publishing.h"
#include "engine/publish/UnchangedSource.h"
#include "engine/tools/ToolError.h"
#include "platform/FileOps.h"
#include "platform/Text.h"
#include "platform/Trash.h"
#include "platform/Uuid.h"

#include <system_error>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using ErrorText::errorDescription;

namespace LocalReplace {
namespace {

const std::string trashFailed = "Original konnte nicht in den Papierkorb gelegt werden (";

void dropEntry(const SwapJournal::Entry& entry) {
    SwapJournal::remove(entry); // a failure is logged; recovery then finds the replacement settled
}

// Moves the original to the trash under its own name and checks that the trashed file is the one
// noted at the start; another program's file that took the name meanwhile is put back.
void trashOriginal(const fs::path& item, const fs::path& original,
                   const std::optional<platform::FileIdentity>& noted) {
    fs::path trashed = platform::trash::moveToTrash(item, original);
    try {
        UnchangedSource::requireSameContent(trashed, noted);
    } catch (const ToolError&) {
        platform::trash::restore(trashed, item);
        throw;
    }
}

// The result stands at the original's own name, the original under `parked`: both go back, the
// result to the clash name. Returns where the result now lies, or nothing when the original could
// not be brought back (the journal entry then stays for the next recovery).
std::optional<fs::path> undoSameName(const fs::path& source, const fs::path& parked, const fs::path& clash) {
    try {
        fileops::moveNoReplace(source, clash);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    try {
        fileops::moveNoReplace(parked, source);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return clash;
}

// Without an exchange (NTFS, FUSE) the original's own name must go before the result takes it, while
// the original stays under its hidden second name. The name is taken aside and looked at before it
// goes: unlinking it by name would delete a file that another program put there in the last instant,
// which instead goes back and the replacement stops. A crash in between leaves a temporary second
// name of the original, which the scan's clean-up removes.
void releaseSecondName(const fs::path& source, const fs::path& parked, const SwapJournal::Entry& entry) {
    const fs::path aside =
        source.parent_path() / platform::fittedFileName(".", source.stem().string(),
                                                        ".quorrin-tmp." + platform::newUuid().substr(0, 8) +
                                                            source.extension().string());
    fileops::moveAside(source, aside);
    const auto taken = platform::identify(aside);
    const auto original = platform::identify(parked);
    if (taken && original && taken->sameFile(*original)) {
        fileops::remove(aside);
        return;
    }
    fileops::moveNoReplace(aside, source);
    fileops::remove(parked);
    dropEntry(entry);
    throw ToolError::failed(UnchangedSource::message());
}

// Same name: the original keeps its name until the result takes it in one step. It gets a second,
// hidden name first, so that the original is never only under the result's work name.
void replaceSameName(const fs::path& source, const fs::path& result, const fs::path& clash,
                     const SwapJournal::Entry& entry, const std::optional<platform::FileIdentity>& noted) {
    const fs::path parked = entry.backup;
    bool linked = true;
    try {
        fileops::linkNoReplace(source, parked);
    } catch (const std::exception&) {
        linked = false; // no hard links here: the original is renamed, recorded in the journal
        try {
            fileops::moveNoReplace(source, parked);
        } catch (const std::exception& error) {
            dropEntry(entry);
            throw ToolError::failed(trashFailed + errorDescription(error) + ").");
        }
    }
    try {
        UnchangedSource::requireSameContent(parked, noted);
    } catch (const ToolError&) {
        try {
            linked ? fileops::remove(parked) : fileops::moveNoReplace(parked, source);
            dropEntry(entry);
        } catch (const std::exception&) {
            // The entry stays: recovery sorts out the two names.
        }
        throw;
    }

    bool exchanged = false;
    if (linked) {
        try {
            fileops::exchange(result, source);
            exchanged = true;
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::invalid_argument && error.code() != std::errc::operation_not_supported &&
                error.code() != std::errc::function_not_supported) {
                fileops::remove(parked);
                dropEntry(entry);
                throw;
            }
            releaseSecondName(source, parked, entry);
        }
    }
    if (exchanged) {
        // `result` now names whatever stood at the original's name: ours, unless another program
        // replaced it in the last instant.
        auto previous = platform::identify(result);
        auto original = platform::identify(parked);
        if (!previous || !original || !previous->sameFile(*original)) {
            fileops::exchange(result, source);
            fileops::remove(parked);
            dropEntry(entry);
            throw ToolError::failed(UnchangedSource::message());
        }
        fileops::remove(result); // the original's second name; it stays under the hidden one
    } else {
        try {
            fileops::moveNoReplace(result, source);
        } catch (const std::exception& error) {
            fileops::moveNoReplace(parked, source);
            dropEntry(entry);
            throw ToolError::failed(Publishing::movedInFailure(source, error));
        }
    }
    fileops::syncDirectoryQuietly(source.parent_path());

    try {
        trashOriginal(parked, source, noted);
    } catch (const std::exception& error) {
        std::optional<fs::path> placed = undoSameName(source, parked, clash);
        if (!placed) {
            throw ToolError::failed(trashFailed + errorDescription(error) + "). Das Original liegt unter „" +
                                    parked.string() + "“ und wird beim nächsten Start in den Papierkorb gelegt.");
        }
        dropEntry(entry);
        throw ToolError::failed(trashFailed + errorDescription(error) +
                                "). Neue Datei: " + placed->filename().string());
    }
    dropEntry(entry);
}

// Another name: the result joins the original in the folder, then the original goes.
void replaceOtherName(const fs::path& source, const fs::path& result, const fs::path& target,
                      const fs::path& clash, const SwapJournal::Entry& entry,
                      const std::optional<platform::FileIdentity>& noted) {
    try {
        fileops::moveNoReplace(result, target);
    } catch (const std::exception& error) {
        dropEntry(entry);
        throw ToolError::failed(Publishing::movedInFailure(target, error));
    }
    fileops::syncDirectoryQuietly(target.parent_path());
    try {
        UnchangedSource::require(source, noted);
        trashOriginal(source, source, noted);
    } catch (const ToolError&) {
        fileops::remove(target); // our own result, placed a moment ago
        dropEntry(entry);
        throw;
    } catch (const std::exception& error) {
        fs::path placed = target;
        try {
            fileops::moveNoReplace(target, clash);
            placed = clash;
        } catch (const std::exception&) {
            // The result stays under the target name; the text names it.
        }
        dropEntry(entry);
        throw ToolError::failed(trashFailed + errorDescription(error) + "). Neue Datei: " +
                                placed.filename().string());
    }
    dropEntry(entry);
}

enum class Presence { present, absent, unknown };

Presence presence(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found ||
        (ec && ec == std::errc::not_a_directory)) {
        return Presence::absent;
    }
    return ec ? Presence::unknown : Presence::present;
}

// The file at `final` is the result that was moved in. A result always saves at least a byte, so
// its size tells it from the original.
bool resultInPlace(const SwapJournal::Entry& entry) {
    auto placed = platform::identify(entry.final);
    return placed && entry.finalSize && placed->size == *entry.finalSize;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    auto first = platform::identify(a);
    auto second = platform::identify(b);
    return first && second && first->sameFile(*second);
}

bool toTrash(const fs::path& item, const SwapJournal::Entry& entry, std::vector<std::string>& messages) {
    try {
        platform::trash::moveToTrash(item, entry.original);
    } catch (const std::exception& error) {
        messages.push_back("Original konnte nicht in den Papierkorb gelegt werden (" + errorDescription(error) +
                           "), es liegt weiter unter: " + item.string());
        return true;
    }
    messages.push_back("Tausch abgeschlossen: " + entry.final);
    return false;
}

} // namespace

void replace(const fs::path& source, const fs::path& result, const fs::path& target, const fs::path& clash,
             std::int64_t resultSize, const std::optional<platform::FileIdentity>& noted) {
    UnchangedSource::require(source, noted);
    SwapJournal::Entry entry{source.string(), NetworkSwap::parkedPath(source).string(), target.string(),
                             resultSize, true};
    try {
        SwapJournal::add(entry);
    } catch (const std::exception& error) {
        // Without the record on disk a crash in the middle could hide the video: touch nothing.
        throw ToolError::failed(trashFailed + "Das Tauschprotokoll lässt sich nicht speichern: " +
                                errorDescription(error) + ").");
    }
    if (source.lexically_normal() == target.lexically_normal()) {
        replaceSameName(source, result, clash, entry, noted);
    } else {
        replaceOtherName(source, result, target, clash, entry, noted);
    }
}

bool recover(const SwapJournal::Entry& entry, std::vector<std::string>& messages) {
    const fs::path backup = entry.backup;
    if (presence(backup.parent_path()) != Presence::present) {
        return true; // the volume is not there: a later recovery tries again
    }
    Presence parked = presence(backup);
    Presence final = presence(entry.final);
    if (parked == Presence::unknown || final == Presence::unknown) {
        return true;
    }
    if (parked == Presence::present) {
        if (final == Presence::present && sameFile(backup, entry.final)) {
            // Stopped before the result moved in: the hidden name is a second name of the original.
            try {
                fileops::remove(backup);
                return false;
            } catch (const std::exception&) {
                return true;
            }
        }
        if (final == Presence::present && resultInPlace(entry)) {
            return toTrash(backup, entry, messages);
        }
        if (presence(entry.original) == Presence::absent) {
            try {
                fileops::moveNoReplace(backup, entry.original);
                messages.push_back("Original wiederhergestellt: " + entry.original);
                return false;
            } catch (const std::exception&) {
            }
        }
        messages.push_back("Tausch nicht abgeschlossen: Das Original bleibt unter " + entry.backup + " erhalten");
        return true;
    }
    // Nothing under the hidden name: when the result has joined the original under another name, the
    // original still has to go to the trash.
    if (entry.original != entry.final && final == Presence::present && resultInPlace(entry) &&
        presence(entry.original) == Presence::present) {
        return toTrash(entry.original, entry, messages);
    }
    return presence(entry.original) != Presence::present && final != Presence::present;
}

} // namespace LocalReplace
