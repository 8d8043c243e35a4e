#include "engine/tools/ToolError.h"

#include <utility>

ToolError::ToolError(Kind kind, std::string payload, std::string text)
    : kind_(kind), payload_(std::move(payload)), text_(std::move(text)) {}

ToolError ToolError::notFound(std::string name) {
    // Both programs come in Debian's one ffmpeg package, so the hint is the same for ffprobe.
    std::string text = name + " wurde nicht gefunden. Installation im Terminal: sudo apt install ffmpeg";
    return ToolError(Kind::notFound, std::move(name), std::move(text));
}

ToolError ToolError::failed(std::string message) {
    std::string text = message;
    return ToolError(Kind::failed, std::move(message), std::move(text));
}
