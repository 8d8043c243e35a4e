/*
 * Sends raw request bytes over plain TCP and hands back what the server sent until it closed.
 * There are two paths: the blocking socket class serves one connection and is what exchange and
 * get build on, while burst drives many non-blocking connections from a single poll loop. Both end
 * in parse, which turns the collected bytes into an answer, or into none when nothing arrived.
 * Nothing here throws on a network failure; callers see an unconnected socket, a false or an empty
 * optional. Reading relies on the server closing the connection, with the poll timeout as the
 * fallback.
 */
#include "tests/statusserver/RawHttp.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rawhttp {
namespace {
// Limits each single poll call, not a whole exchange: every arriving piece starts the minute anew.
constexpr int kSafetyNetMs = 60000;
}

// Any failure on the way leaves fd_ at -1, which is what connected() tests. The connect blocks, so
// the object is settled once the constructor returns.
Socket::Socket(int port, const char* address, const char* from, int receiveBuffer) {
    const bool v6 = std::strchr(address, ':') != nullptr;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    int result = 0;
    if (receiveBuffer > 0) {
        // Before connecting, so that the window offered is the small one.
        result = ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    // The source port stays 0, so the system picks a free one. The bind is IPv4 only and must come
    // before the connect, which would otherwise choose the source address itself.
    if (result == 0 && from != nullptr) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        result = inet_pton(AF_INET, from, &source.sin_addr) == 1
                     ? ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source)
                     : -1;
    }
    if (result != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    if (v6) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET6, address, &to.sin6_addr);
        result = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } else {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address, &to.sin_addr);
        result = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    if (result != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Socket::~Socket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool Socket::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the test process instead of returning an error.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        // The kernel may take only part of the bytes; the rest goes out in the next round.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void Socket::finishSending() {
    ::shutdown(fd_, SHUT_WR);
}

std::string Socket::readToEnd() {
    std::string received;
    char buffer[8192];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // On a timeout the caller gets what has arrived so far, which looks the same as a short
        // answer followed by a close.
        if (::poll(&p, 1, kSafetyNetMs) <= 0) {
            return received;
        }
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Set only here, so wasReset() means something only after this read. Bytes received
            // before the reset are still returned.
            reset_ = errno == ECONNRESET;
            return received;
        }
        if (got == 0) {
            return received;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

bool Socket::closedByServer() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kSafetyNetMs) <= 0) {
        return false;
    }
    char byte;
    // Takes one byte off the stream: 0 is an orderly close and ECONNRESET counts as closed too. If
    // unread answer bytes are waiting, the result is 1 and the method says false.
    const ssize_t got = ::recv(fd_, &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

bool Socket::resetByServer() {
    // No event asked for: poll reports only an error or a hang-up, never the unread answer.
    pollfd p{fd_, 0, 0};
    if (::poll(&p, 1, kSafetyNetMs) <= 0 || (p.revents & (POLLERR | POLLHUP)) == 0) {
        return false;
    }
    // Reading SO_ERROR also clears it, so the same reset is not seen by a second call.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
    return error == ECONNRESET;
}

int Answer::status() const {
    // "HTTP/1.1 200 OK"
    const std::size_t space = statusLine.find(' ');
    // For "HTTP/1.1 200 OK" the space is at 8 and atoi reads "200", stopping at the next space. A
    // line without a space gives 0.
    return space == std::string::npos ? 0 : std::atoi(statusLine.c_str() + space + 1);
}

std::optional<Answer> parse(const std::string& raw) {
    if (raw.empty()) {
        return std::nullopt;
    }
    Answer answer;
    answer.raw = raw;
    // With "HTTP/1.1 200 OK\r\nA: b\r\n\r\nhi" the blank line is found at 21, so the head is 21
    // characters and the body starts at 25. Without a blank line everything is head and the body
    // stays empty. The body is kept as sent, with no check against a length header.
    const std::size_t end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, end);
    answer.body = end == std::string::npos ? "" : raw.substr(end + 4);
    std::size_t at = 0;
    bool first = true;
    while (at <= head.size()) {
        // The last head line has no line break after it, so the search fails and min falls back to
        // the head's size; adding 2 then ends the loop.
        const std::size_t next = std::min(head.find("\r\n", at), head.size());
        const std::string line = head.substr(at, next - at);
        if (first) {
            answer.statusLine = line;
            first = false;
        } else if (const std::size_t colon = line.find(": "); colon != std::string::npos) {
            // A repeated header overwrites the earlier one, and a line without ": " is dropped.
            answer.headers[line.substr(0, colon)] = line.substr(colon + 2);
        }
        at = next + 2;
    }
    return answer;
}

std::optional<Answer> exchange(int port, std::string_view request, const char* address, const char* from) {
    Socket socket(port, address, from);
    if (!socket.connected() || !socket.send(request)) {
        return std::nullopt;
    }
    return parse(socket.readToEnd());
}

std::vector<std::optional<Answer>> burst(int port, const std::vector<std::string>& requests) {
    struct Peer {
        int fd = -1;
        std::size_t sent = 0;
        bool connected = false;
        bool done = false;
        std::string received;
    };
    std::vector<Peer> peers(requests.size());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    for (Peer& peer : peers) {
        peer.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // EINPROGRESS is the normal result of a non-blocking connect. Whether it succeeded is
        // asked later, when the socket first reports an event.
        if (peer.fd < 0 || (::connect(peer.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
            peer.done = true;
        }
    }
    for (;;) {
        std::vector<pollfd> waits;
        // Maps a poll entry back to its peer, since finished peers are left out: with peers 0 and
        // 2 open, which is {0, 2} and entry 1 belongs to peer 2.
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < peers.size(); ++i) {
            if (!peers[i].done) {
                // POLLOUT serves both for the finished connect and for room to send; only after
                // the whole request is out does the peer wait for input.
                const bool sending = !peers[i].connected || peers[i].sent < requests[i].size();
                waits.push_back({peers[i].fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0});
                which.push_back(i);
            }
        }
        // Ends when all peers are done, or when a full minute passes without an event on any of
        // them.
        if (waits.empty() || ::poll(waits.data(), waits.size(), kSafetyNetMs) <= 0) {
            break;
        }
        // Each ready peer takes one step per round (connect result, one send or one receive), so
        // no connection holds up the others.
        for (std::size_t k = 0; k < waits.size(); ++k) {
            Peer& peer = peers[which[k]];
            const std::string& request = requests[which[k]];
            if (waits[k].revents == 0) {
                continue;
            }
            if (!peer.connected) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(peer.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                peer.connected = error == 0;
                peer.done = error != 0;
                continue;
            }
            if (peer.sent < request.size()) {
                const ssize_t sent =
                    ::send(peer.fd, request.data() + peer.sent, request.size() - peer.sent, MSG_NOSIGNAL);
                if (sent > 0) {
                    // After a partial send the next round continues at this offset.
                    peer.sent += static_cast<std::size_t>(sent);
                } else if (errno != EAGAIN && errno != EINTR) {
                    peer.done = true;
                }
                continue;
            }
            char buffer[8192];
            const ssize_t got = ::recv(peer.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                peer.received.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                peer.done = true;
            }
        }
        // A finished connection is closed at once: the server may wait for that to take the next.
        for (Peer& peer : peers) {
            if (peer.done && peer.fd >= 0) {
                ::close(peer.fd);
                peer.fd = -1;
            }
        }
    }
    std::vector<std::optional<Answer>> answers;
    for (Peer& peer : peers) {
        // Still open only if the loop ended early; such a peer's partial answer is parsed all the
        // same.
        if (peer.fd >= 0) {
            ::close(peer.fd);
        }
        answers.push_back(parse(peer.received));
    }
    return answers;
}

std::optional<Answer> get(int port, std::string_view path, std::string_view method) {
    // The read ends when the server closes, as exchange waits for that and not for a body length.
    return exchange(port, fmt::format("{} {} HTTP/1.1\r\nHost: localhost:{}\r\n\r\n", method, path, port));
}

} // namespace rawhttp
