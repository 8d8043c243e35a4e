#include "engine/publish/NetworkSwap.h"

#include "engine/publish/ErrorText.h"
#include "engine/publish/SwapJournal.h"
#include "engine/publish/UnchangedSource.h"
#include "engine/tools/ToolError.h"
#include "platform/FileOps.h"
#include "platform/Text.h"

#include <string>
#include <system_error>

namespace fs = std::filesystem;
using ErrorText::errorDescription;
namespace fileops = platform::fileops;

namespace NetworkSwap {
namespace {

std::optional<std::int64_t> sizeOf(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(size);
}

} // namespace

fs::path parkedPath(const fs::path& source) {
    fs::path folder = source.parent_path();
    std::string name = source.filename().string();
    // The journal records the parked name, so a long one may be shortened to fit.
    fs::path parked = folder / platform::fittedFileName(".", name, ".quorrin-original");
    for (int n = 2; platform::fileops::existsNoFollow(parked); ++n) {
        parked = folder / platform::fittedFileName(".", name, "." + std::to_string(n) + ".quorrin-original");
    }
    return parked;
}

fs::path renamedPath(const fs::path& source) {
    // Shortened like every name we make, so that a source near the length limit still gets it.
    return source.parent_path() /
           platform::fittedFileName("", source.stem().string(), " (Original)" + source.extension().string());
}

void swap(const fs::path& source, const fs::path& replacement, const fs::path& final,
          std::int64_t replacementSize, const std::optional<platform::FileIdentity>& noted) {
    UnchangedSource::require(source, noted);
    const fs::path parked = parkedPath(source);
    SwapJournal::Entry entry;
    entry.original = source.string();
    entry.backup = parked.string();
    entry.final = final.string();
    entry.finalSize = replacementSize;

    try {
        SwapJournal::add(entry);
    } catch (const std::exception& error) {
        // Without the record on disk a crash in the middle could not be undone: touch nothing.
        throw ToolError::failed("Original konnte nicht umbenannt werden: Das Tauschprotokoll lässt sich "
                                "nicht speichern (" +
                                errorDescription(error) + ").");
    }

    try {
        fileops::moveNoReplace(source, parked);
    } catch (const std::exception& error) {
        SwapJournal::remove(entry);
        throw ToolError::failed("Original konnte nicht umbenannt werden: " + errorDescription(error));
    }
    try {
        // Another program may have renamed a new file over the source in the last instant.
        UnchangedSource::requireSameContent(parked, noted);
    } catch (const ToolError&) {
        try {
            fileops::moveNoReplace(parked, source);
            SwapJournal::remove(entry);
        } catch (const std::exception&) {
            // The entry stays; recovery puts the file back under its name once that is free.
        }
        throw;
    }

    try {
        fileops::moveNoReplace(replacement, final);
    } catch (const std::exception& error) {
        try {
            fileops::moveNoReplace(parked, source);
        } catch (const std::exception&) {
            // The entry stays: the next recovery puts the original back once it can.
            throw ToolError::failed("Neue Datei konnte nicht übernommen werden: " + errorDescription(error) +
                                    " Das Original liegt noch unter „" + parked.string() +
                                    "“ und wird beim nächsten Start zurückgelegt.");
        }
        SwapJournal::remove(entry);
        throw ToolError::failed(
            "Neue Datei konnte nicht übernommen werden – Original ist wiederhergestellt: " +
            errorDescription(error));
    }
    fileops::syncDirectoryQuietly(final.parent_path()); // the renames happened all the same

    // The original is deleted only once the new file is verifiably whole at its place.
    std::optional<std::int64_t> placedSize = sizeOf(final);
    fs::path renamed = renamedPath(source);
    bool visible = false;
    try {
        fileops::moveNoReplace(parked, renamed);
        visible = true;
    } catch (const std::exception&) {
        // A file of that name exists already: the parked original is deleted under its hidden name.
    }
    const fs::path& original = visible ? renamed : parked;
    if (placedSize != replacementSize) {
        if (visible) {
            SwapJournal::remove(entry);
        }
        throw ToolError::failed("Neue Datei ist nach dem Umbenennen unvollständig (" +
                                std::to_string(placedSize.value_or(0)) + " von " +
                                std::to_string(replacementSize) + " Bytes). Das Original liegt unter „" +
                                original.string() + "“.");
    }
    try {
        fileops::remove(original);
    } catch (const std::exception&) {
        if (!visible) {
            return; // the entry stays; the next recovery deletes the parked original
        }
        // The original stays visible beside the new file for the user to delete.
    }
    SwapJournal::remove(entry);
}

} // namespace NetworkSwap
