#pragma once

#include <string>
#include <string_view>

// One answer of the status server: status code, content type and body bytes.
struct StatusResponse {
    int status = 200;
    std::string contentType;
    std::string body;

    // A plain-text answer in UTF-8.
    static StatusResponse text(std::string_view text, int status = 200) {
        return StatusResponse{status, "text/plain; charset=utf-8", std::string(text)};
    }

    bool operator==(const StatusResponse&) const = default;
};
