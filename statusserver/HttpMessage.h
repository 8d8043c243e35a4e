#pragma once

#include "statusserver/StatusResponse.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The little of HTTP/1.1 that the status server speaks: one request head per connection, one answer.
namespace http {

// A connection is read in pieces of at most this many bytes ...
inline constexpr std::size_t kReadChunk = 8192;
// ... and given up when this many have arrived without the end of the head.
inline constexpr std::size_t kHeadLimit = 16384;

// Where the head's terminating CR LF CR LF begins in `buffer`, or npos. Bytes before `from` are
// known not to hold the start of it (the caller searches only what is new, less three bytes).
std::size_t findHeadEnd(std::string_view buffer, std::size_t from = 0);

struct RequestHead {
    std::string method;             // "" when the request line is empty
    std::string path = "/";         // the target up to its first "?"; "/" without a target
    std::optional<std::string> host; // the Host header's value, trimmed

    bool operator==(const RequestHead&) const = default;
};

// Reads the head (the bytes before CR LF CR LF), decoded as UTF-8 with invalid sequences replaced.
// Lines end at CR LF only; the target is neither decoded nor normalised.
RequestHead parseHead(std::string_view head);

// "OK", "Not Found", "Method Not Allowed"; "OK" for any other status.
std::string_view reasonPhrase(int status);

// The head of the answer: status line, Content-Type, Content-Length (of the whole body, also for a
// HEAD request, which gets no body), "Cache-Control: no-store", "Connection: close", a blank line.
// The body follows unchanged.
std::string formatHead(const StatusResponse& response);

} // namespace http
