#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A bare TCP client for the server tests: it sends exactly the bytes a test gives, in the pieces it
// gives, and reads everything until the server closes.
namespace rawhttp {

// A connected socket, closed on destruction; from the IPv4 address `from` when one is given (any of
// 127.0.0.0/8 stands for another peer on loopback), with a receive buffer of `receiveBuffer` bytes
// when that is not 0.
class Socket {
public:
    explicit Socket(int port, const char* address = "127.0.0.1", const char* from = nullptr, int receiveBuffer = 0);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Sends all of `bytes`; false when the server has closed.
    bool send(std::string_view bytes);
    // Ends the sending side (the server sees the end of the stream).
    void finishSending();
    // Everything until the server closes (or the safety net of a minute runs out).
    std::string readToEnd();
    // Whether the server closed the connection within the safety net (reading nothing more).
    bool closedByServer();
    // Whether the connection was reset instead of closed in order.
    bool wasReset() const { return reset_; }
    // Whether the server reset the connection within the safety net, without reading anything that
    // it sent.
    bool resetByServer();

private:
    int fd_ = -1;
    bool reset_ = false;
};

struct Answer {
    std::string statusLine;
    std::map<std::string, std::string> headers; // names as sent
    std::string body;
    std::string raw;

    int status() const;
};

// Splits what a server sent; none when it sent nothing.
std::optional<Answer> parse(const std::string& raw);

// Connects, sends the request bytes, and reads the whole answer.
std::optional<Answer> exchange(int port, std::string_view request, const char* address = "127.0.0.1",
                               const char* from = nullptr);
// All requests at once, each on a connection of its own: connects them all without waiting, sends
// each request as soon as its connection stands and reads every answer as it comes, in any order.
// What each connection received, by request (none for a connection closed unanswered or not made).
std::vector<std::optional<Answer>> burst(int port, const std::vector<std::string>& requests);
// A GET with a Host header of "localhost:<port>".
std::optional<Answer> get(int port, std::string_view path, std::string_view method = "GET");

} // namespace rawhttp
