#pragma once

#include "model/StatusServerSwitch.h"
#include "statusserver/StatusResponse.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The status page's HTTP/1.1 server: one listener on all interfaces and every connection on one I/O
// thread. Each connection gets at most one answer and is then closed. It knows nothing of the model:
// its handler turns a request path into an answer, possibly later and from another thread.
class HttpStatusServer final : public StatusServer {
public:
    // Delivers the answer for one request; none gives 404. Callable from any thread, once; a call
    // after the server stopped does nothing.
    using Reply = std::function<void(std::optional<StatusResponse>)>;
    // Called on the I/O thread for GET and HEAD requests; must not block. It may call `reply` later.
    // Requests for one path that arrive while its answer is being made share the next call.
    using Handler = std::function<void(const std::string& path, Reply reply)>;

    struct Options {
        // Peers are served only when this accepts their numeric address; others are closed unanswered.
        std::function<bool(const std::string& address)> acceptPeer;
        // A request that names a host (its Host header) is served only when this accepts it for the
        // listening port; others get 404. A request without one is served. Called on the I/O thread.
        std::function<bool(std::string_view host, int port)> acceptHost;
        // The whole head must arrive within this time.
        std::chrono::milliseconds headDeadline{10000};
        // Open connections at most, and at most `maxConnectionsPerPeer` from one address: a further
        // one from that address is closed at once, unanswered, so that no one peer can take every
        // place. At the cap no new one is taken: peers wait in the kernel's backlog until a
        // connection ends or one can be closed to make room, in this order: one that has sent no
        // byte for `silentAfter`, one lingering after its answer for `staleAfter`, one reading its
        // head for `staleAfter`; the oldest first. A connection whose answer is being made or sent
        // is never closed for it.
        std::size_t maxConnections = 64;
        std::size_t maxConnectionsPerPeer = 16;
        std::chrono::milliseconds silentAfter{250};
        std::chrono::milliseconds staleAfter{1000};
        // The peer must have taken the whole answer within this time, else it is cut off (a peer
        // that never reads would otherwise keep its place, and the answer, for ever).
        std::chrono::milliseconds sendDeadline{3000};
        // After an answer, how long unread request bytes are drained before the connection closes.
        std::chrono::milliseconds drainTime{2000};
        // The least time between the handler's answer for a path and its next call for that path.
        std::chrono::milliseconds handlerSpacing{0};
    };

    // The home network's peers and this computer's names, as HomeNetwork.h defines them.
    static Options homeNetworkOptions();

    explicit HttpStatusServer(Handler handler, Options options = homeNetworkOptions());
    // Stops as stop() does.
    ~HttpStatusServer() override;
    HttpStatusServer(const HttpStatusServer&) = delete;
    HttpStatusServer& operator=(const HttpStatusServer&) = delete;

    // Listens on `port` (0: any free port) on every IPv6 and IPv4 address; reports on the calling
    // thread before it returns: none when listening, else the German reason. At most once.
    void start(int port, StateHandler onState) override;
    // Closes the listener and every connection and joins the I/O thread; pending answers are dropped.
    // Never waits for a handler. Any state, also twice.
    void stop() override;

    // The port it listens on; none before start, after a failed start and after stop.
    std::optional<int> listeningPort() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
