#include "engine/publish/UnchangedSource.h"

#include "engine/publish/ErrorText.h"
#include "engine/tools/ToolError.h"

namespace UnchangedSource {
namespace {

// The file's identity now. A file that is gone (renamed away or deleted) has changed; one whose
// drive cannot say has not been checked, and the text says why.
std::optional<platform::FileIdentity> current(const std::filesystem::path& file) {
    std::error_code error;
    auto now = platform::identify(file, error);
    if (!now && error && !platform::nothingAt(error)) {
        throw ToolError::failed(uncheckedMessage(error, file));
    }
    return now;
}

} // namespace

const char* message() {
    return "Die Datei wurde während der Konvertierung verändert und bleibt, wie sie ist.";
}

std::string uncheckedMessage(const std::error_code& error, const std::filesystem::path& source) {
    return "Die Datei konnte nicht geprüft werden (" + ErrorText::errorDescription(error, source) +
           ") und bleibt, wie sie ist.";
}

void require(const std::filesystem::path& source, const std::optional<platform::FileIdentity>& noted) {
    if (noted && !platform::unchanged(noted, current(source))) {
        throw ToolError::failed(message());
    }
}

void requireSameContent(const std::filesystem::path& file, const std::optional<platform::FileIdentity>& noted) {
    if (!noted) {
        return;
    }
    auto now = current(file);
    if (!now || now->size != noted->size || now->modifiedNs != noted->modifiedNs) {
        throw ToolError::failed(message());
    }
}

} // namespace UnchangedSource
