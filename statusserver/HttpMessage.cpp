/*
 * Reads the head of an HTTP request and writes the head of the response. A caller collects bytes
 * until the end of the head is found, has the head parsed into method, path and host, and sends
 * the formatted head ahead of the body. The parser reports no errors: whatever it cannot find
 * stays unset.
 */
#include "statusserver/HttpMessage.h"

#include "platform/Text.h"

#include <fmt/format.h>

#include <vector>

namespace http {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// Pieces of `text` between the separator, empty pieces dropped.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    // Dropping empty pieces means that repeated separators act as one: "GET  /" still gives two
    // parts. The pieces are views into text, which must outlive them.
    while (!text.empty()) {
        const std::size_t at = text.find(separator);
        const std::string_view piece = text.substr(0, at);
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        if (at == std::string_view::npos) {
            break;
        }
        text.remove_prefix(at + separator.size());
    }
    return pieces;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::size_t findHeadEnd(std::string_view buffer, std::size_t from) {
    // Gives the position where the blank-line sequence starts, or npos while it has not arrived.
    return buffer.find(kHeadEnd, from);
}

RequestHead parseHead(std::string_view head) {
    // lines and parts point into this copy, so it has to stay alive until the fields are filled.
    const std::string text = platform::validUtf8(head);
    const std::vector<std::string_view> lines = split(text, "\r\n");
    RequestHead request;
    if (lines.empty()) {
        return request;
    }
    const std::vector<std::string_view> parts = split(lines.front(), " ");
    if (!parts.empty()) {
        request.method = std::string(parts[0]);
    }
    if (parts.size() > 1) {
        // The query is cut off: "/status.json?t=5" becomes "/status.json".
        request.path = std::string(parts[1].substr(0, parts[1].find('?')));
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && equalsIgnoringCase(line.substr(0, colon), "host")) {
            // The first Host header counts; a second one is ignored.
            if (!request.host) {
                request.host = platform::trimmed(line.substr(colon + 1));
            }
        }
    }
    return request;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    // Any status other than 404 and 405 is worded "OK", so a new error status needs its own case.
    default:
        return "OK";
    }
}

std::string formatHead(const StatusResponse& response) {
    // The length is the body's size in bytes, not characters; the body itself is not appended.
    return fmt::format("HTTP/1.1 {} {}\r\n"
                       "Content-Type: {}\r\n"
                       "Content-Length: {}\r\n"
                       "Cache-Control: no-store\r\n"
                       "Connection: close\r\n"
                       "\r\n",
                       response.status, reasonPhrase(response.status), response.contentType, response.body.size());
}

} // namespace http
