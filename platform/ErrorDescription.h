#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace platform {

// What is known of the volume an error was met on. A vanished drive answers ENOTCONN whether it
// was a share or a FUSE file system on a disk of the user's; only the kind tells how to say it.
enum class DriveKind { unknown, local, network };

// A short German sentence for a system error, for messages to the user; errors without a German
// text of their own keep the system's wording behind a German lead.
std::string errorDescription(const std::error_code& code, DriveKind drive = DriveKind::unknown);
// Whether the kind of drive changes the description (classifying a volume costs file-system calls).
bool descriptionDependsOnDrive(const std::error_code& code);
// The same for any exception: a file-system error's code gets its German text, anything else its what().
std::string errorDescription(const std::exception& error, DriveKind drive = DriveKind::unknown);

} // namespace platform
