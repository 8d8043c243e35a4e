#pragma once

#include <exception>
#include <string>

// The error of the system's own checks around tool runs. what() is the German text the user
// sees. Errors of the file system, of the JSON parser and of launching a program are not
// wrapped in it.
class ToolError : public std::exception {
public:
    enum class Kind { notFound, failed };

    // A program that is not installed; `name` is "ffmpeg" or "ffprobe".
    static ToolError notFound(std::string name);
    // Anything else; `message` is a complete German sentence.
    static ToolError failed(std::string message);

    Kind kind() const noexcept { return kind_; }
    // The tool's name for notFound, the message for failed.
    const std::string& payload() const noexcept { return payload_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    ToolError(Kind kind, std::string payload, std::string text);

    Kind kind_;
    std::string payload_;
    std::string text_;
};
