#include "engine/publish/UnchangedSource.h"

#include "engine/tools/ToolError.h"

namespace UnchangedSource {

const char* message() {
    return "Die Datei wurde während der Konvertierung verändert und bleibt, wie sie ist.";
}

void require(const std::filesystem::path& source, const std::optional<platform::FileIdentity>& noted) {
    if (noted && !platform::unchanged(noted, platform::identify(source))) {
        throw ToolError::failed(message());
    }
}

void requireSameContent(const std::filesystem::path& file, const std::optional<platform::FileIdentity>& noted) {
    if (!noted) {
        return;
    }
    auto now = platform::identify(file);
    if (!now || now->size != noted->size || now->modifiedNs != noted->modifiedNs) {
        throw ToolError::failed(message());
    }
}

} // namespace UnchangedSource
