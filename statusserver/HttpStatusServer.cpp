#include "statusserver/HttpStatusServer.h"

#include "statusserver/HomeNetwork.h"
#include "statusserver/HttpMessage.h"

#include <asio.hpp>
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

using asio::ip::tcp;

namespace {

// Answers arrive from other threads; this is how they find the I/O thread while it runs, and find
// nothing once the server stopped.
struct ReplyGate {
    // Held while a reply checks `io` and posts to it, so that stop cannot clear the pointer
    // between the two.
    std::mutex mutex;
    asio::io_context* io = nullptr;
};

using Clock = std::chrono::steady_clock;

struct Connection {
    enum class Phase { reading, waiting, writing, draining };

    Connection(asio::io_context& io, tcp::socket s, std::uint64_t number, std::string from)
        : socket(std::move(s)), timer(io), id(number), peer(std::move(from)) {}

    tcp::socket socket;
    asio::steady_timer timer;
    const std::uint64_t id; // also the age: a lower id came earlier
    const std::string peer; // the numeric address
    Phase phase = Phase::reading;
    Clock::time_point since = Clock::now(); // of the phase
    bool heardFrom = false; // a byte has arrived
    bool headOnly = false;
    std::string buffer; // the head so far; read into directly
    std::string answerHead;
    std::shared_ptr<const StatusResponse> response; // shared by all connections that asked for it
    std::size_t drained = 0;
};

using ConnectionPtr = std::shared_ptr<Connection>;

// Sockets never reach child processes (ffmpeg, ffprobe): an inherited listener would keep the port
// taken, and accepted connections open, after the server has stopped. So every socket is made with
// close-on-exec from the start instead of being marked afterwards, when a spawn on another thread
// could slip in between.
void openClosingOnExec(tcp::acceptor& acceptor, const tcp& protocol, asio::error_code& error) {
    const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = asio::error_code(errno, asio::system_category());
        return;
    }
    // On success the acceptor owns the descriptor; on failure it is still ours to close.
    acceptor.assign(protocol, fd, error);
    if (error) {
        ::close(fd);
    }
}

// Paths remembered for spacing the handler's calls before idle ones are forgotten.
constexpr std::size_t kKeptTrips = 64;

// A peer that keeps sending after its answer is cut off after this much.
constexpr std::size_t kDrainLimit = 1 << 20;

// New connections taken per wake-up of the listener: between batches, reads and answers get their turn.
constexpr int kAcceptsPerWake = 16;

// After a failure to accept (out of descriptors or similar), the listener rests this long.
constexpr std::chrono::milliseconds kAcceptRetry{100};

} // namespace

struct HttpStatusServer::Impl {
    Impl(Handler h, Options o) : handler(std::move(h)), options(std::move(o)) {}

    Handler handler;
    Options options;
    asio::io_context io;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> acceptPause;
    bool acceptWaiting = false; // a wait on the listener is pending
    bool acceptPaused = false;  // the listener rests until acceptPause fires ...
    bool pausedForRoom = false; // ... or, at the cap, until a connection ends
    // What drained bytes are read into; they are thrown away, so all connections share it.
    std::array<char, 4096> drainChunk{};
    std::thread thread;
    std::shared_ptr<ReplyGate> gate = std::make_shared<ReplyGate>();
    // Atomic because listeningPort may read it from another thread than the one that starts or
    // stops the server; -1 means not listening.
    std::atomic<int> port{-1};
    // Never reset, so a start that failed or was followed by stop cannot be repeated.
    bool started = false;

    // The requests of one path: the handler is asked once for all that wait, never twice at once,
    // and again only some time after its last answer, so that a flood of requests cannot keep
    // the main thread busy building answers.
    struct Trip {
        std::vector<std::uint64_t> waiting; // connections for the next call
        bool inFlight = false;
        std::chrono::steady_clock::time_point lastAnswer{};
        std::unique_ptr<asio::steady_timer> timer; // the spaced next call, while pending
    };

    // I/O thread only.
    std::map<std::uint64_t, ConnectionPtr> connections;
    std::map<std::string, std::size_t> connectionsByPeer;
    std::map<std::string, Trip> trips;
    std::uint64_t nextId = 1;

    void accept();
    void acceptSome();
    void pauseAccepting(Clock::time_point until, bool forRoom);
    void accepted(tcp::socket socket);
    std::optional<Clock::time_point> closableFrom(const Connection& c) const;
    ConnectionPtr closableForRoom() const;
    Clock::time_point nextRoom() const;
    void closableSooner(const Connection& c);
    void read(const ConnectionPtr& c);
    void received(const ConnectionPtr& c, const asio::error_code& error, std::size_t count);
    void headReceived(const ConnectionPtr& c, std::string_view head);
    void schedule(const std::string& path);
    void dispatch(const std::string& path);
    void forgetIdleTrips();
    void answer(const ConnectionPtr& c, std::shared_ptr<const StatusResponse> response);
    void drain(const ConnectionPtr& c);
    void close(const ConnectionPtr& c);
    void closeAll();
    void armTimer(const ConnectionPtr& c, std::chrono::milliseconds after);
    bool isOpen(const ConnectionPtr& c) const {
        auto it = connections.find(c->id);
        return it != connections.end() && it->second == c;
    }
};

HttpStatusServer::Options HttpStatusServer::homeNetworkOptions() {
    Options options;
    auto guard = std::make_shared<HomeNetworkGuard>();
    options.acceptPeer = [guard](const std::string& address) { return guard->acceptsPeer(address); };
    options.acceptHost = [guard](std::string_view host, int port) { return guard->acceptsHost(host, port); };
    options.handlerSpacing = std::chrono::milliseconds(50);
    return options;
}

HttpStatusServer::HttpStatusServer(Handler handler, Options options)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(options))) {}

HttpStatusServer::~HttpStatusServer() {
    stop();
}

void HttpStatusServer::start(int port, StateHandler onState) {
    Impl& s = *impl_;
    if (s.started) {
        return;
    }
    s.started = true;
    const auto cannotOpen = [&] { onState(fmt::format("Port {} lässt sich nicht öffnen.", port)); };
    if (port < 0 || port > 65535) {
        cannotOpen();
        return;
    }
    const auto portNumber = static_cast<unsigned short>(port);
    asio::error_code error;
    // Dual-stack where IPv6 is available: one socket on "::" also takes IPv4 connections.
    tcp::acceptor acceptor(s.io);
    tcp::endpoint endpoint(tcp::v6(), portNumber);
    openClosingOnExec(acceptor, endpoint.protocol(), error);
    if (!error) {
        // Must precede bind, which fixes whether the socket also takes IPv4.
        acceptor.set_option(asio::ip::v6_only(false), error);
    }
    if (!error) {
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    // A taken port is not retried with IPv4 alone; it keeps its error and gets its own message
    // below.
    if (error && error != asio::error::address_in_use) {
        // No IPv6 on this machine: IPv4 alone.
        acceptor = tcp::acceptor(s.io);
        endpoint = tcp::endpoint(tcp::v4(), portNumber);
        error.clear();
        openClosingOnExec(acceptor, endpoint.protocol(), error);
        if (!error) {
            acceptor.set_option(asio::socket_base::reuse_address(true), error);
        }
        if (!error) {
            acceptor.bind(endpoint, error);
        }
    }
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (!error) {
        // The accept4 loop in accept() takes connections until the call would block; on a blocking
        // socket it would hang the I/O thread there.
        acceptor.native_non_blocking(true, error);
    }
    if (error == asio::error::address_in_use) {
        onState(fmt::format("Port {} ist schon belegt – läuft Quorrin ein zweites Mal?", port));
        return;
    }
    if (error) {
        cannotOpen();
        return;
    }
    // Read back from the socket, because port 0 lets the system choose.
    s.port = acceptor.local_endpoint(error).port();
    s.acceptor.emplace(std::move(acceptor));
    s.acceptPause.emplace(s.io);
    {
        std::scoped_lock lock(s.gate->mutex);
        // The gate opens before the thread starts, so the first reply already finds the I/O
        // context.
        s.gate->io = &s.io;
    }
    s.accept();
    s.thread = std::thread([&s] { s.io.run(); });
    onState(std::nullopt);
}

void HttpStatusServer::stop() {
    Impl& s = *impl_;
    // Covers a server that was never started, one whose start failed, and a second stop.
    if (!s.thread.joinable()) {
        return;
    }
    {
        std::scoped_lock lock(s.gate->mutex);
        // From here on late replies return without touching the server, so it may be destroyed
        // while a handler still holds one.
        s.gate->io = nullptr;
    }
    // Posted instead of called, since the tables belong to the I/O thread.
    asio::post(s.io, [&s] {
        s.closeAll();
        s.io.stop();
    });
    // Waits for the callback that is running at the moment. stop must therefore not be called on
    // the I/O thread, which would have to join itself.
    s.thread.join();
    s.acceptor.reset();
    s.port = -1;
}

std::optional<int> HttpStatusServer::listeningPort() const {
    const int port = impl_->port;
    if (port < 0) {
        return std::nullopt;
    }
    return port;
}

void HttpStatusServer::Impl::accept() {
    if (acceptWaiting || acceptPaused || !acceptor || !acceptor->is_open()) {
        return;
    }
    acceptWaiting = true;
    acceptor->async_wait(tcp::acceptor::wait_read, [this](const asio::error_code& error) {
        acceptWaiting = false;
        if (error == asio::error::operation_aborted || !acceptor->is_open()) {
            return;
        }
        if (error) {
            pauseAccepting(Clock::now() + kAcceptRetry, false);
            return;
        }
        acceptSome();
    });
}

void HttpStatusServer::Impl::acceptSome() {
    for (int n = 0; n < kAcceptsPerWake; ++n) {
        // At the cap a waiting peer is taken only when room can be made for it; accepted() makes it
        // only for a peer that is kept.
        if (connections.size() >= options.maxConnections && !closableForRoom()) {
            pauseAccepting(nextRoom(), true);
            return;
        }
        const int fd = ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            // Out of descriptors or similar: try again shortly instead of spinning.
            pauseAccepting(Clock::now() + kAcceptRetry, false);
            return;
        }
        tcp::socket socket(io);
        asio::error_code assigned;
        socket.assign(acceptor->local_endpoint(assigned).protocol(), fd, assigned);
        if (assigned) {
            ::close(fd);
        } else {
            accepted(std::move(socket));
        }
    }
    accept();
}

void HttpStatusServer::Impl::pauseAccepting(Clock::time_point until, bool forRoom) {
    acceptPaused = true;
    pausedForRoom = forRoom;
    acceptPause->expires_at(until);
    acceptPause->async_wait([this](const asio::error_code& error) {
        if (error || !acceptPaused) {
            return;
        }
        acceptPaused = false;
        pausedForRoom = false;
        accept();
    });
}

void HttpStatusServer::Impl::accepted(tcp::socket socket) {
    asio::error_code error;
    const tcp::endpoint endpoint = socket.remote_endpoint(error);
    const std::string peer = error ? std::string() : endpoint.address().to_string();
    if (error || !options.acceptPeer || !options.acceptPeer(peer)) {
        socket.close(error);
        return;
    }
    // A peer at its own cap takes no one's place, not even one of its own: closing it at once also
    // empties the backlog quickly when one peer floods it, so that the others behind get in.
    const auto held = connectionsByPeer.find(peer);
    if (held != connectionsByPeer.end() && held->second >= options.maxConnectionsPerPeer) {
        socket.close(error);
        return;
    }
    if (connections.size() >= options.maxConnections) {
        // acceptSome() saw that there is one.
        if (ConnectionPtr room = closableForRoom()) {
            close(room);
        } else {
            socket.close(error);
            return;
        }
    }
    auto c = std::make_shared<Connection>(io, std::move(socket), nextId++, peer);
    connections.emplace(c->id, c);
    ++connectionsByPeer[peer];
    armTimer(c, options.headDeadline);
    read(c);
}

std::optional<Clock::time_point> HttpStatusServer::Impl::closableFrom(const Connection& c) const {
    switch (c.phase) {
    case Connection::Phase::reading:
        return c.since + (c.heardFrom ? options.staleAfter : options.silentAfter);
    case Connection::Phase::draining:
        return c.since + options.staleAfter;
    default:
        return std::nullopt;
    }
}

ConnectionPtr HttpStatusServer::Impl::closableForRoom() const {
    // A connection that has sent nothing yet is most likely held open for its own sake; one lingering
    // after its answer has had it; one with part of a head may be a slow phone, so it goes last. The
    // map runs from the oldest.
    const auto rank = [](const Connection& c) {
        if (c.phase == Connection::Phase::draining) {
            return 1;
        }
        return c.heardFrom ? 2 : 0;
    };
    const Clock::time_point now = Clock::now();
    ConnectionPtr best;
    for (const auto& [id, c] : connections) {
        const std::optional<Clock::time_point> from = closableFrom(*c);
        if (from && *from <= now && (!best || rank(*c) < rank(*best))) {
            best = c;
            if (rank(*best) == 0) {
                break;
            }
        }
    }
    return best;
}

Clock::time_point HttpStatusServer::Impl::nextRoom() const {
    // Without a connection that can become closable, look again after `staleAfter` (one that is being
    // answered will end or linger by then; its end resumes accepting anyway).
    std::optional<Clock::time_point> earliest;
    for (const auto& [id, c] : connections) {
        const std::optional<Clock::time_point> from = closableFrom(*c);
        if (from && (!earliest || *from < *earliest)) {
            earliest = from;
        }
    }
    return earliest.value_or(Clock::now() + options.staleAfter);
}

void HttpStatusServer::Impl::closableSooner(const Connection& c) {
    // The listener may rest until a later connection grows closable, or longer.
    const std::optional<Clock::time_point> from = closableFrom(c);
    if (acceptPaused && pausedForRoom && from && *from < acceptPause->expiry()) {
        pauseAccepting(*from, true);
    }
}

void HttpStatusServer::Impl::armTimer(const ConnectionPtr& c, std::chrono::milliseconds after) {
    c->timer.expires_after(after);
    c->timer.async_wait([this, weak = std::weak_ptr<Connection>(c)](const asio::error_code& error) {
        ConnectionPtr connection = weak.lock();
        if (!error && connection && isOpen(connection)) {
            if (connection->phase == Connection::Phase::writing) {
                // A peer that does not take its answer gets a reset: the kernel would otherwise go on
                // offering the rest of it for minutes.
                asio::error_code ignored;
                connection->socket.set_option(asio::socket_base::linger(true, 0), ignored);
            }
            close(connection);
        }
    });
}

void HttpStatusServer::Impl::read(const ConnectionPtr& c) {
    const std::size_t have = c->buffer.size();
    c->buffer.resize(have + http::kReadChunk);
    c->socket.async_read_some(asio::buffer(c->buffer.data() + have, http::kReadChunk),
                              [this, c](const asio::error_code& error, std::size_t count) { received(c, error, count); });
}

void HttpStatusServer::Impl::received(const ConnectionPtr& c, const asio::error_code& error, std::size_t count) {
    if (!isOpen(c) || c->phase != Connection::Phase::reading) {
        return;
    }
    const std::size_t have = c->buffer.size() - http::kReadChunk;
    c->buffer.resize(have + count);
    if (!c->heardFrom && count > 0) {
        c->heardFrom = true;
        closableSooner(*c);
    }
    const std::size_t searchFrom = have < 3 ? 0 : have - 3;
    const std::size_t end = http::findHeadEnd(c->buffer, searchFrom);
    if (end != std::string::npos) {
        headReceived(c, std::string_view(c->buffer).substr(0, end));
        return;
    }
    if (error || c->buffer.size() >= http::kHeadLimit) {
        close(c);
        return;
    }
    read(c);
}

void HttpStatusServer::Impl::headReceived(const ConnectionPtr& c, std::string_view head) {
    c->timer.cancel();
    c->phase = Connection::Phase::waiting;
    const http::RequestHead request = http::parseHead(head);
    c->headOnly = request.method == "HEAD";
    c->buffer = std::string();
    // Only a Host that names someone else is refused (a rebound DNS name); a client that names no
    // host (HTTP/1.0, a bare "GET") is served.
    const bool namesAHost = request.host && !request.host->empty();
    if (namesAHost && !(options.acceptHost && options.acceptHost(*request.host, port))) {
        answer(c, std::make_shared<const StatusResponse>(StatusResponse::text("Nicht gefunden", 404)));
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        answer(c, std::make_shared<const StatusResponse>(StatusResponse::text("Die Seite kann nur anzeigen.", 405)));
        return;
    }
    trips[request.path].waiting.push_back(c->id);
    schedule(request.path);
}

// Starts the next handler call for a path, now or by timer, unless one is running, one is already
// planned or nobody waits. It is called whenever one of these may have changed: on a new request,
// when the timer fires and after an answer.
void HttpStatusServer::Impl::schedule(const std::string& path) {
    Trip& trip = trips[path];
    if (trip.inFlight || trip.timer || trip.waiting.empty()) {
        return;
    }
    // With 50 ms spacing and an answer at 1000 ms, a request at 1010 sets the timer to 1050;
    // another at 1020 joins it, and one call serves both. A new path has the clock's epoch as its
    // last answer and so does not wait.
    const auto due = trip.lastAnswer + options.handlerSpacing;
    if (std::chrono::steady_clock::now() >= due) {
        dispatch(path);
        return;
    }
    trip.timer = std::make_unique<asio::steady_timer>(io, due);
    trip.timer->async_wait([this, path](const asio::error_code& error) {
        if (error) {
            return;
        }
        // Cleared first, since schedule returns at once while a timer is set.
        trips[path].timer.reset();
        schedule(path);
    });
}

void HttpStatusServer::Impl::dispatch(const std::string& path) {
    Trip& trip = trips[path];
    trip.inFlight = true;
    Reply reply = [gate = gate, this, path, ids = std::move(trip.waiting)](std::optional<StatusResponse> response) {
        auto shared = std::make_shared<const StatusResponse>(
            response ? std::move(*response) : StatusResponse::text("Nicht gefunden", 404));
        std::scoped_lock lock(gate->mutex);
        if (gate->io == nullptr) {
            return;
        }
        asio::post(*gate->io, [this, path, ids, shared = std::move(shared)] {
            for (std::uint64_t id : ids) {
                auto it = connections.find(id);
                if (it != connections.end() && it->second->phase == Connection::Phase::waiting) {
                    answer(it->second, shared);
                }
            }
            Trip& done = trips[path];
            done.inFlight = false;
            done.lastAnswer = std::chrono::steady_clock::now();
            schedule(path);
            forgetIdleTrips();
        });
    };
    trip.waiting.clear();
    handler(path, std::move(reply));
}

void HttpStatusServer::Impl::forgetIdleTrips() {
    // Paths are the peer's choice: keep the table small. An idle path forgets its spacing.
    if (trips.size() <= kKeptTrips) {
        return;
    }
    // Trips with a call, a timer or waiting requests stay, because their callbacks look them up
    // again. Of 65 entries with 2 busy, 63 go.
    std::erase_if(trips, [](const auto& entry) {
        const Trip& trip = entry.second;
        return !trip.inFlight && !trip.timer && trip.waiting.empty();
    });
}

void HttpStatusServer::Impl::answer(const ConnectionPtr& c, std::shared_ptr<const StatusResponse> response) {
    c->phase = Connection::Phase::writing;
    c->since = Clock::now();
    c->answerHead = http::formatHead(*response);
    c->response = std::move(response);
    const std::string_view body = c->headOnly ? std::string_view() : std::string_view(c->response->body);
    const std::array<asio::const_buffer, 2> bytes{asio::buffer(c->answerHead), asio::buffer(body.data(), body.size())};
    armTimer(c, options.sendDeadline);
    asio::async_write(c->socket, bytes, [this, c](const asio::error_code& error, std::size_t) {
        if (!isOpen(c)) {
            return;
        }
        if (error) {
            close(c);
            return;
        }
        // Closing with unread bytes (a body, a second request) would reset the connection, and the
        // peer might lose the answer: end our side, then read what is left until the peer closes.
        asio::error_code ignored;
        c->socket.shutdown(tcp::socket::shutdown_send, ignored);
        c->answerHead = std::string();
        c->response.reset();
        c->phase = Connection::Phase::draining;
        c->since = Clock::now();
        closableSooner(*c);
        armTimer(c, options.drainTime);
        drain(c);
    });
}

void HttpStatusServer::Impl::drain(const ConnectionPtr& c) {
    c->socket.async_read_some(asio::buffer(drainChunk), [this, c](const asio::error_code& error, std::size_t count) {
        if (!isOpen(c)) {
            return;
        }
        c->drained += count;
        if (error || c->drained > kDrainLimit) {
            close(c);
            return;
        }
        drain(c);
    });
}

void HttpStatusServer::Impl::close(const ConnectionPtr& c) {
    asio::error_code ignored;
    c->timer.cancel();
    c->socket.close(ignored);
    // The object lives on until its cancelled operations have reported; its bytes need not.
    c->buffer = std::string();
    c->answerHead = std::string();
    c->response.reset();
    if (connections.erase(c->id) > 0) {
        const auto held = connectionsByPeer.find(c->peer);
        if (held != connectionsByPeer.end() && --held->second == 0) {
            connectionsByPeer.erase(held);
        }
    }
    if (acceptPaused && pausedForRoom && connections.size() < options.maxConnections) {
        acceptPaused = false;
        pausedForRoom = false;
        acceptPause->cancel();
        accept();
    }
}

void HttpStatusServer::Impl::closeAll() {
    asio::error_code ignored;
    if (acceptor) {
        // The listener goes first, so that no connection is added while the table is emptied.
        acceptor->close(ignored);
    }
    if (acceptPause) {
        acceptPause->cancel();
    }
    while (!connections.empty()) {
        close(ConnectionPtr(connections.begin()->second));
    }
    trips.clear();
}
