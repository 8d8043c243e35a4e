#include "engine/convert/DriveFailure.h"

#include "engine/publish/ErrorText.h"
#include "platform/FileIdentity.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <locale.h>
#include <system_error>

namespace DriveFailure {
namespace {

// Errors of a drive that ffmpeg reports by the C library's English text. ENXIO before ENODEV:
// "No such device or address" starts with "No such device".
constexpr std::array<int, 11> namedErrors{ENOSPC, EDQUOT, EFBIG,  EROFS,     EIO,   ENOTCONN,
                                          ENXIO,  ENODEV, ESTALE, ETIMEDOUT, EACCES};

// The text ffmpeg writes for an error: strerror in the C locale, whatever this process's locale is
// (ffmpeg never sets one; this process does, for Qt).
std::string englishText(int error) {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return c != nullptr ? ::strerror_l(error, c) : "";
}

} // namespace

std::optional<std::string> behindFailedEncode(const std::filesystem::path& source,
                                              const std::filesystem::path& workFolder,
                                              std::string_view errorTail) {
    for (const std::filesystem::path& place : {source, workFolder}) {
        std::error_code error;
        if (!platform::identify(place, error) && error && !platform::nothingAt(error)) {
            return ErrorText::errorDescription(error, place);
        }
    }
    for (int named : namedErrors) {
        const std::string text = englishText(named);
        if (!text.empty() && errorTail.find(text) != std::string_view::npos) {
            return ErrorText::errorDescription(std::error_code(named, std::generic_category()), workFolder);
        }
    }
    return std::nullopt;
}

} // namespace DriveFailure
