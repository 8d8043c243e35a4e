/*
 * Passes errors on to the platform's descriptions, first working out the drive kind from the path
 * when the wording depends on it.
 */
#include "engine/publish/ErrorText.h"

#include "engine/publish/StorageLocation.h"
#include "platform/ErrorDescription.h"

namespace ErrorText {

std::string errorDescription(const std::error_code& code, const std::filesystem::path& where) {
    platform::DriveKind drive = platform::DriveKind::unknown;
    if (!where.empty() && platform::descriptionDependsOnDrive(code)) {
        drive = StorageLocation::detect(where).isNetwork() ? platform::DriveKind::network
                                                           : platform::DriveKind::local;
    }
    return platform::errorDescription(code, drive);
}

std::string errorDescription(const std::exception& error) {
    if (const auto* fsError = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        // For an error with two paths only the first decides the drive; path1() is empty when the
        // exception carries none, and the drive then stays unknown.
        return errorDescription(fsError->code(), fsError->path1());
    }
    return platform::errorDescription(error);
}

} // namespace ErrorText
