/*
 * Runs the status server on a real loopback port and talks to it as raw clients would, to check
 * its answers, limits, deadlines and shutdown. The fixture's handler records each path under a
 * mutex and then either replies at once or parks the reply for the test. Parked replies give the
 * tests their ordering: once the handler holds a reply, the server is known to have read that
 * request. Switches such as the hold flag are set before the server starts, or under the mutex
 * while it runs.
 */
#include "platform/ChildProcess.h"
#include "platform/HostNames.h"
#include "statusserver/HomeNetwork.h"
#include "statusserver/HttpStatusServer.h"
#include "tests/statusserver/RawHttp.h"
#include "tests/support/TestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer brings its own allocator, so malloc's statistics would not show the program's use.
// GCC announces it by these macros, Clang through __has_feature below.
#define QUORRIN_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The test for the feature is nested because a compiler without __has_feature could not parse the
// call, even behind a defined() in the same condition.
#define QUORRIN_SANITIZED_HEAP 1
#endif
#endif
#if QUORRIN_SANITIZED_HEAP
// The sanitizer runtime's own count (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using namespace std::chrono_literals;

// Bytes of the heap in use by the whole process.
std::size_t heapInUse() {
#if QUORRIN_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    // Large blocks are mapped on their own and counted in hblkhd rather than uordblks, so both are
    // needed to see big buffers come and go.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A server on a free loopback port whose handler answers every path with "path:<path>" ("/gross"
// with `largeAnswer` when that is set), or, when told to hold, keeps the replies for the test to send.
class ServerTest : public ::testing::Test {
protected:
    // The server stops (joining its thread) before the members that its handler uses go.
    void TearDown() override { server.reset(); }

    // Starts on port 0, which lets the system pick a free one, so tests can run side by side. The
    // port is known only afterwards: anything that builds a Host line must come after this call.
    void startServer(HttpStatusServer::Options options = HttpStatusServer::homeNetworkOptions()) {
        server = std::make_unique<HttpStatusServer>(
            [this](const std::string& path, HttpStatusServer::Reply reply) {
                // The lock is held through the reply as well, so the test sees either none or all
                // of what one call does to paths and held.
                std::scoped_lock lock(mutex);
                paths.push_back(path);
                // The path is already recorded here, so a held request shows up in handledPaths()
                // before it is answered.
                if (hold) {
                    held.push_back(std::move(reply));
                    changed.notify_all();
                    return;
                }
                if (path == "/gross" && !largeAnswer.empty()) {
                    reply(StatusResponse{200, "application/octet-stream", largeAnswer});
                    return;
                }
                reply(StatusResponse{200, "text/plain; charset=utf-8", "path:" + path});
            },
            std::move(options));
        // The callback writes states without the mutex. The check below expects exactly one report
        // by the time start() returns, an empty one for success; a test that starts a second
        // server must clear states first.
        server->start(0, [this](std::optional<std::string> state) { states.push_back(state); });
        ASSERT_EQ(states, std::vector<std::optional<std::string>>{std::nullopt});
        ASSERT_TRUE(server->listeningPort());
        port = *server->listeningPort();
    }

    // One complete header line with its line end; the caller adds another "\r\n" to finish the
    // head.
    std::string host() const { return fmt::format("Host: localhost:{}\r\n", port); }

    // Waits (with a safety net) until the handler holds `count` replies.
    bool waitForHeld(std::size_t count) {
        std::unique_lock lock(mutex);
        // The predicate is checked under the lock before any sleep, so a reply parked before this
        // call is not missed. The result is false when the time runs out.
        return changed.wait_for(lock, 60s, [&] { return held.size() >= count; });
    }

    // Returns a copy, so the caller can compare it without the lock while the server goes on.
    std::vector<std::string> handledPaths() {
        std::scoped_lock lock(mutex);
        return paths;
    }

    // Declared first and therefore destroyed last, after the mutex and the lists its handler uses;
    // that is why TearDown() releases it explicitly.
    std::unique_ptr<HttpStatusServer> server;
    std::vector<std::optional<std::string>> states;
    int port = 0;
    std::mutex mutex;
    std::condition_variable changed;
    // Read by the handler under the mutex. Set it before startServer(), or under the mutex once
    // the server runs.
    bool hold = false;
    std::string largeAnswer;
    std::vector<std::string> paths;
    // In the order of the handler's calls, so an index names a particular request as long as
    // nothing is erased.
    std::vector<HttpStatusServer::Reply> held;
};

TEST_F(ServerTest, AnswersGetAndHeadWithTheSameHeadAndClosesAfterOneAnswer) {
    startServer();
    auto get = rawhttp::get(port, "/status.json?t=1");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(get->body, "path:/status.json");
    EXPECT_EQ(get->headers["Content-Type"], "text/plain; charset=utf-8");
    // The query is cut before the handler sees the path: "path:" is 5 bytes and "/status.json" 12,
    // together 17.
    EXPECT_EQ(get->headers["Content-Length"], "17");
    EXPECT_EQ(get->headers["Cache-Control"], "no-store");
    EXPECT_EQ(get->headers["Connection"], "close");

    auto head = rawhttp::get(port, "/status.json", "HEAD");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->statusLine, get->statusLine);
    // Comparing all headers includes Content-Length: HEAD announces the 17 bytes that GET would
    // send, although no body follows.
    EXPECT_EQ(head->headers, get->headers);
    EXPECT_EQ(head->body, "");
}

TEST_F(ServerTest, RefusesOtherMethodsWithoutAskingTheHandler) {
    startServer();
    // The lower-case "get" is here because methods are compared with their case kept.
    for (const char* method : {"POST", "get", "PUT", "OPTIONS"}) {
        auto answer = rawhttp::get(port, "/", method);
        ASSERT_TRUE(answer) << method;
        EXPECT_EQ(answer->statusLine, "HTTP/1.1 405 Method Not Allowed") << method;
        EXPECT_EQ(answer->body, "Die Seite kann nur anzeigen.");
    }
    EXPECT_TRUE(handledPaths().empty());
}

TEST_F(ServerTest, AnswersAPostWithABodyWholeWithoutReadingTheBody) {
    startServer();
    rawhttp::Socket socket(port);
    ASSERT_TRUE(socket.connected());
    const std::string body(300000, 'x');
    // The body goes out from a thread of its own: the server reads it only after its answer.
    std::thread sender([&] {
        socket.send(fmt::format("POST /status.json HTTP/1.1\r\n{}Content-Length: {}\r\n\r\n", host(), body.size()) +
                    body);
    });
    auto answer = rawhttp::parse(socket.readToEnd());
    // Joined before the first ASSERT: a failing one returns from the test, and destroying a thread
    // that is still joinable would end the whole process.
    sender.join();
    ASSERT_TRUE(answer);
    // Closing a TCP socket with unread input makes the kernel send a reset, which can cost the
    // peer the answer. No reset means the 300000 bytes were taken in before the close.
    EXPECT_FALSE(socket.wasReset());
    EXPECT_EQ(answer->status(), 405);
    EXPECT_EQ(answer->body, "Die Seite kann nur anzeigen.");
}

TEST_F(ServerTest, TwoRequestsInOnePacketGetOneAnswer) {
    startServer();
    rawhttp::Socket socket(port);
    ASSERT_TRUE(socket.send(fmt::format("GET /a HTTP/1.1\r\n{}\r\nGET /b HTTP/1.1\r\n{}\r\n", host(), host())));
    const std::string raw = socket.readToEnd();
    EXPECT_FALSE(socket.wasReset());
    auto answer = rawhttp::parse(raw);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "path:/a");
    // The search starts at 1 to skip the status line at offset 0; any further hit would be a
    // second answer.
    EXPECT_EQ(raw.find("HTTP/1.1", 1), std::string::npos);
    EXPECT_EQ(handledPaths(), std::vector<std::string>{"/a"});
}

TEST_F(ServerTest, ReadsAHeadThatArrivesByteByByte) {
    startServer();
    rawhttp::Socket socket(port);
    const std::string request = "GET /index.html HTTP/1.1\r\n" + host() + "\r\n";
    // The terminator arrives in pieces too, so the server has to find it across reads instead of
    // within a single one.
    for (char c : request) {
        ASSERT_TRUE(socket.send(std::string_view(&c, 1)));
    }
    auto answer = rawhttp::parse(socket.readToEnd());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "path:/index.html");
}

TEST_F(ServerTest, AnswersAHeadUpToTheLimitAndDropsALongerOne) {
    startServer();
    // The padding is worked out from the length of this string because the port's digits vary.
    // With a five-digit port it is 50 bytes, so the head that fits gets 16330 bytes of padding
    // plus 4 for the terminator, and the one that does not gets 16334.
    const std::string start = "GET /long HTTP/1.1\r\n" + host() + "X-Pad: ";
    // Exactly 16384 bytes with the terminator: answered.
    const std::string fits = start + std::string(16384 - start.size() - 4, 'p') + "\r\n\r\n";
    ASSERT_EQ(fits.size(), 16384u);
    auto answer = rawhttp::exchange(port, fits);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "path:/long");

    // 16384 bytes without the terminator: closed unanswered, whatever follows.
    rawhttp::Socket socket(port);
    ASSERT_TRUE(socket.send(start + std::string(16384 - start.size(), 'p')));
    EXPECT_EQ(socket.readToEnd(), "");
    // The result is ignored because the connection has already been closed; the check below shows
    // that the late terminator brought no call of the handler.
    socket.send("\r\n\r\n");
    EXPECT_EQ(handledPaths(), std::vector<std::string>{"/long"});
}

TEST_F(ServerTest, ABareLineFeedHeadIsNeverAnswered) {
    auto options = HttpStatusServer::homeNetworkOptions();
    // Short, so that the peer that stays below is closed soon, yet long enough for the other two
    // to be meant to end for their own reasons.
    options.headDeadline = 300ms;
    startServer(options);
    const std::string bare = fmt::format("GET / HTTP/1.1\nHost: localhost:{}\n\n", port);
    {
        // The peer ends its side: closed at once, unanswered.
        rawhttp::Socket socket(port);
        ASSERT_TRUE(socket.send(bare));
        socket.finishSending();
        EXPECT_EQ(socket.readToEnd(), "");
    }
    {
        // The peer stays: closed at the deadline.
        rawhttp::Socket socket(port);
        ASSERT_TRUE(socket.send(bare));
        EXPECT_TRUE(socket.closedByServer());
    }
    {
        // The peer keeps sending: closed at the limit.
        rawhttp::Socket socket(port);
        std::string flood;
        // 20000 is past the 16384 bytes allowed for a head. The send below goes unchecked, as the
        // server may close in the middle of it.
        while (flood.size() < 20000) {
            flood += bare;
        }
        socket.send(flood);
        EXPECT_EQ(socket.readToEnd(), "");
    }
    EXPECT_TRUE(handledPaths().empty());
}

TEST_F(ServerTest, OnlyAHostThatNamesSomeoneElseIsRefused) {
    // This computer's names as the real guard reads them, with a resolver and a hosts file of the test's.
    testsupport::TempDir folder;
    // Cut at the first dot; without a dot, find() gives npos and the whole name is kept.
    const std::string label = platform::hostName().substr(0, platform::hostName().find('.'));
    ASSERT_FALSE(label.empty());
    // Each search domain makes one more accepted name, the label followed by that domain. The
    // hosts line adds the voll.example name, while the .local name needs neither file.
    testsupport::writeFile(folder / "resolv.conf", "nameserver 192.168.178.1\nsearch heim.example fritz.box\n");
    testsupport::writeFile(folder / "hosts", fmt::format("127.0.1.1 {0}.voll.example {0}\n", label));
    HomeNetworkGuard::Sources sources;
    sources.files = {folder / "resolv.conf", folder / "hosts"};
    // Shared, because the callback is copied along with the options and every copy must use the
    // same guard and keep it alive.
    auto guard = std::make_shared<HomeNetworkGuard>(sources);
    auto options = HttpStatusServer::homeNetworkOptions();
    options.acceptHost = [guard](std::string_view host, int listening) { return guard->acceptsHost(host, listening); };
    startServer(options);

    struct Case {
        std::string request;
        int status;
    };
    const std::string p = std::to_string(port);
    const std::vector<Case> cases = {
        {"GET /status.json HTTP/1.1\r\nHost: localhost:" + p + "\r\n\r\n", 200},
        {"GET /status.json HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 200},
        {"GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200},
        {"GET /status.json HTTP/1.1\r\nHost: [::1]:" + p + "\r\n\r\n", 200},
        {"GET /status.json HTTP/1.1\r\nHost: " + label + ":" + p + "\r\n\r\n", 200},
        {"GET /status.json HTTP/1.1\r\nHost: " + label + ".local:" + p + "\r\n\r\n", 200},
        {"GET /status.json HTTP/1.1\r\nHost: " + label + ".fritz.box:" + p + "\r\n\r\n", 200},
        {"GET /status.json HTTP/1.1\r\nHost: " + label + ".heim.example\r\n\r\n", 200},
        {"GET /status.json HTTP/1.1\r\nHost: " + label + ".voll.example:" + p + "\r\n\r\n", 200},
        // No Host at all: an HTTP/1.0 client, a bare request line, an empty value.
        {"GET /status.json HTTP/1.0\r\n\r\n", 200},
        {"GET\r\n\r\n", 200},
        {"GET /status.json HTTP/1.1\r\nHost:\r\n\r\n", 200},
        {"POST /status.json HTTP/1.0\r\n\r\n", 405},
        // Someone else's names, and this computer's on another port.
        {"GET /status.json HTTP/1.1\r\nHost: rebound.attacker.example:" + p + "\r\n\r\n", 404},
        {"GET /status.json HTTP/1.1\r\nHost: " + label + ".attacker.example:" + p + "\r\n\r\n", 404},
        {"GET /status.json HTTP/1.1\r\nHost: 8.8.8.8:" + p + "\r\n\r\n", 404},
        {"GET /status.json HTTP/1.1\r\nHost: localhost:1\r\n\r\n", 404},
        {"GET /status.json HTTP/1.1\r\nHost: " + label + ".fritz.box:1\r\n\r\n", 404},
        {"POST /status.json HTTP/1.1\r\nHost: rebound.attacker.example\r\n\r\n", 404},
    };
    for (const Case& c : cases) {
        auto answer = rawhttp::exchange(port, c.request);
        ASSERT_TRUE(answer) << c.request;
        EXPECT_EQ(answer->status(), c.status) << c.request;
        // The last case is a POST with a foreign host and expects 404, not 405: the host is
        // checked before the method.
        if (c.status == 404) {
            EXPECT_EQ(answer->body, "Nicht gefunden") << c.request;
        }
    }
    // Nine accepted hosts and three requests without one make 12; the 404 and 405 cases never
    // reach the handler. Requests go out one after another, so paths follow the table and the bare
    // "GET", the eleventh case, is at index 10.
    EXPECT_EQ(handledPaths().size(), 12u);
    EXPECT_EQ(handledPaths().at(10), "/"); // the bare "GET"
}

TEST_F(ServerTest, APeerOutsideTheHomeNetworkIsClosedUnanswered) {
    auto options = HttpStatusServer::homeNetworkOptions();
    // Atomic, since the server may count on its own thread while the test reads. One connection
    // must bring exactly one check.
    std::atomic<int> checked{0};
    options.acceptPeer = [&](const std::string& address) {
        ++checked;
        // The loopback peer stands for one from outside; the real check accepts it.
        return !isHomeNetworkPeer(address);
    };
    startServer(options);
    rawhttp::Socket socket(port);
    socket.send("GET / HTTP/1.1\r\n" + host() + "\r\n");
    EXPECT_EQ(socket.readToEnd(), "");
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(handledPaths().empty());
}

TEST_F(ServerTest, IdleConnectionsDoNotStarveThePage) {
    startServer();
    // Holding the sockets here keeps all 200 connections open, each with an unfinished head, while
    // the other device asks.
    std::vector<std::unique_ptr<rawhttp::Socket>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<rawhttp::Socket>(port));
        idle.back()->send("GET / HTT");
    }
    // The phone is another device.
    auto answer = rawhttp::exchange(port, "GET /status.json HTTP/1.1\r\n" + host() + "\r\n", "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "path:/status.json");
}

TEST_F(ServerTest, AtTheCapANewConnectionWaitsUntilThereIsRoom) {
    auto options = HttpStatusServer::homeNetworkOptions();
    options.maxConnections = 3;
    hold = true;
    startServer(options);
    std::vector<std::unique_ptr<rawhttp::Socket>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::make_unique<rawhttp::Socket>(port));
        waiting.back()->send(fmt::format("GET /{} HTTP/1.1\r\n{}\r\n", i, host()));
    }
    // From here all three places are taken by connections whose answers are being made, so none of
    // them can be closed to make room.
    ASSERT_TRUE(waitForHeld(3));
    // Taken only once one of the three has ended; connections being answered are never dropped for it.
    rawhttp::Socket later(port);
    // This holds although the server has not taken the connection yet: the kernel completes the
    // handshake for a listening socket by itself.
    ASSERT_TRUE(later.connected());
    later.send("GET /later HTTP/1.1\r\n" + host() + "\r\n");

    // The answers still reach the waiting ones, from another thread, in any order.
    std::thread([this] {
        // Replies are called with the mutex held, which works only because a reply does not run
        // the handler on the calling thread; the handler locks the same mutex. Clearing hold under
        // this lock also ensures that the later request is answered at once and not parked.
        std::scoped_lock lock(mutex);
        for (auto& reply : held) {
            reply(std::nullopt);
        }
        held.clear();
        hold = false;
    }).join();
    for (auto& socket : waiting) {
        auto answer = rawhttp::parse(socket->readToEnd());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status(), 404);
    }
    // Closes the client ends first, so nothing on this side keeps the three connections open while
    // the later one waits for its place.
    waiting.clear();
    auto answer = rawhttp::parse(later.readToEnd());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "path:/later");
}

TEST_F(ServerTest, OnePeerHoldsOnlyItsShareAndAnotherIsServedBesideIt) {
    auto options = HttpStatusServer::homeNetworkOptions();
    options.maxConnections = 8;
    options.maxConnectionsPerPeer = 3;
    // Nothing grows closable by age here: only the share per peer makes room.
    options.silentAfter = 10min;
    options.staleAfter = 10min;
    options.headDeadline = 10min;
    startServer(options);
    std::vector<std::unique_ptr<rawhttp::Socket>> hoard;
    // Eight unfinished heads would fill the cap of 8 on their own; with a share of 3, five of them
    // have to go.
    for (int i = 0; i < 8; ++i) {
        hoard.push_back(std::make_unique<rawhttp::Socket>(port));
        hoard.back()->send("GET /held HTT");
    }
    auto other = rawhttp::exchange(port, "GET /other HTTP/1.1\r\n" + host() + "\r\n", "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, "path:/other");

    // The first peer kept its three; the rest were closed unanswered.
    int answered = 0;
    for (auto& socket : hoard) {
        // Completes "GET /held HTT" into a whole request. On the five closed connections the send
        // may fail, which is why its result is not checked.
        socket->send("P/1.1\r\n" + host() + "\r\n");
        auto answer = rawhttp::parse(socket->readToEnd());
        answered += answer && answer->body == "path:/held" ? 1 : 0;
    }
    EXPECT_EQ(answered, 3);

    // Its share comes back as its connections end.
    hoard.clear();
    std::optional<rawhttp::Answer> again;
    const auto safetyNet = std::chrono::steady_clock::now() + 1min;
    // The server notices the closed connections in its own time, so the first attempts may still
    // be turned away.
    while (!again && std::chrono::steady_clock::now() < safetyNet) {
        again = rawhttp::get(port, "/again");
    }
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "path:/again");
}

TEST_F(ServerTest, AtTheCapOneThatHasSentNothingGoesFirstOnceOldEnough) {
    struct Case {
        std::chrono::milliseconds silentAfter;
        bool silentCloses; // else the older one with part of a head does
    };
    // The partial head counts as stale at once in both rounds. With 0ms the silent connection is
    // old enough too and goes first; with 10min it is not, so the partial one is closed although
    // it has sent something.
    const std::vector<Case> cases = {{0ms, true}, {10min, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silentAfter.count());
        auto options = HttpStatusServer::homeNetworkOptions();
        options.maxConnections = 3;
        options.silentAfter = c.silentAfter;
        options.staleAfter = 0ms;
        options.headDeadline = 10min;
        hold = true;
        held.clear();
        startServer(options);

        rawhttp::Socket partial(port);
        partial.send("GET /partial HTT");
        rawhttp::Socket silent(port);
        rawhttp::Socket waiting(port);
        waiting.send("GET /waiting HTTP/1.1\r\n" + host() + "\r\n");
        // Its head is read, so the partial one's bytes, sent before, are too.
        ASSERT_TRUE(waitForHeld(1));

        // A fourth needs room; one whose answer is being made is never closed for it.
        rawhttp::Socket later(port, "127.0.0.1", "127.0.0.2");
        later.send("GET /later HTTP/1.1\r\n" + host() + "\r\n");
        ASSERT_TRUE(waitForHeld(2));
        std::thread([this] {
            std::scoped_lock lock(mutex);
            for (auto& reply : held) {
                reply(std::nullopt);
            }
            held.clear();
            hold = false;
        }).join();
        EXPECT_EQ(rawhttp::parse(waiting.readToEnd())->status(), 404);
        EXPECT_EQ(rawhttp::parse(later.readToEnd())->status(), 404);

        rawhttp::Socket& closed = c.silentCloses ? silent : partial;
        rawhttp::Socket& kept = c.silentCloses ? partial : silent;
        EXPECT_TRUE(closed.closedByServer());
        // What is left to send depends on the survivor: the partial one needs only the rest of its
        // head, the silent one a whole request. Hold is off by now, so the answer comes directly.
        kept.send(c.silentCloses ? "P/1.1\r\n" + host() + "\r\n" : "GET /silent HTTP/1.1\r\n" + host() + "\r\n");
        auto answer = rawhttp::parse(kept.readToEnd());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, c.silentCloses ? "path:/partial" : "path:/silent");
        // Stops the server before the next round touches hold and held without the lock. The
        // states are emptied because startServer() expects exactly one report.
        server.reset();
        states.clear();
    }
}

TEST_F(ServerTest, APeerThatNeverReadsItsAnswerIsCutOffAtTheSendDeadline) {
    auto options = HttpStatusServer::homeNetworkOptions();
    options.sendDeadline = 200ms;
    // Far more than the kernel buffers on both sides for a peer with a small window.
    largeAnswer.assign(32 << 20, 'x');
    startServer(options);
    rawhttp::Socket reader(port, "127.0.0.1", nullptr, 4096);
    ASSERT_TRUE(reader.send("GET /gross HTTP/1.1\r\n" + host() + "\r\n"));
    // The reader has taken nothing of its answer, so after 200ms the server gives up with a reset
    // instead of an orderly close.
    EXPECT_TRUE(reader.resetByServer());
}

TEST_F(ServerTest, ABurstFarPastTheCapIsServedInTurnAndLeavesNoMemoryBehind) {
    auto options = HttpStatusServer::homeNetworkOptions();
    options.maxConnections = 8;
    // However slow the machine, no connection counts as stale here: each peer waits its turn.
    options.staleAfter = 10min;
    startServer(options);
    // One request beforehand, so that what the server allocates on first use is already part of
    // the starting figure.
    ASSERT_TRUE(rawhttp::get(port, "/warm"));
    const std::size_t before = heapInUse();

    std::vector<std::string> requests;
    for (int i = 0; i < 400; ++i) {
        requests.push_back(fmt::format("GET /burst/{} HTTP/1.1\r\n{}\r\n", i, host()));
    }
    const auto answers = rawhttp::burst(port, requests);
    int answered = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Answers are matched by index, so a reply delivered to the wrong connection counts as
        // missing, just like none at all.
        answered += answers[i] && answers[i]->body == fmt::format("path:/burst/{}", i) ? 1 : 0;
    }
    EXPECT_EQ(answered, 400);
    // Frees the test's own strings, which would otherwise count towards the heap measured below.
    requests.clear();
    auto ordinary = rawhttp::get(port, "/status.json");
    ASSERT_TRUE(ordinary);
    EXPECT_EQ(ordinary->body, "path:/status.json");

    // The connections' memory is given back once they are closed (a generous bound: the handler's
    // list of paths grows too).
    constexpr std::size_t kSlack = 2 << 20;
    const auto safetyNet = std::chrono::steady_clock::now() + 2min;
    // Polled, because the last connections may still be closing after their peers have been
    // answered.
    while (heapInUse() > before + kSlack && std::chrono::steady_clock::now() < safetyNet) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LE(heapInUse(), before + kSlack);
}

TEST_F(ServerTest, ReportsAPortInUseAndAPortThatCannotBeOpened) {
    startServer();
    std::vector<std::optional<std::string>> second;
    HttpStatusServer other([](const std::string&, HttpStatusServer::Reply) {});
    other.start(port, [&](std::optional<std::string> state) { second.push_back(state); });
    EXPECT_EQ(second, (std::vector<std::optional<std::string>>{
                          fmt::format("Port {} ist schon belegt – läuft Quorrin ein zweites Mal?", port)}));
    EXPECT_FALSE(other.listeningPort());

    // One port above 65535 and one below zero. Squeezed into 16 bits they would become 4464 and
    // 65535, so they must be refused before that and reported with the number as given.
    for (int bad : {70000, -1}) {
        std::vector<std::optional<std::string>> reports;
        HttpStatusServer invalid([](const std::string&, HttpStatusServer::Reply) {});
        invalid.start(bad, [&](std::optional<std::string> state) { reports.push_back(state); });
        EXPECT_EQ(reports, (std::vector<std::optional<std::string>>{
                               fmt::format("Port {} lässt sich nicht öffnen.", bad)}));
    }
    // The first server still serves.
    EXPECT_TRUE(rawhttp::get(port, "/"));
}

TEST_F(ServerTest, ListensOnIPv6Too) {
    startServer();
    rawhttp::Socket socket(port, "::1");
    if (!socket.connected()) {
        GTEST_SKIP() << "kein IPv6-Loopback auf diesem Rechner";
    }
    // An IPv6 address stands in brackets in a Host line, since its own colons could not be told
    // from the one before the port.
    socket.send(fmt::format("GET /v6 HTTP/1.1\r\nHost: [::1]:{}\r\n\r\n", port));
    auto answer = rawhttp::parse(socket.readToEnd());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "path:/v6");
}

TEST_F(ServerTest, StopClosesEveryConnectionAndLaterRepliesDoNothing) {
    hold = true;
    startServer();
    rawhttp::Socket idle(port);
    idle.send("GET /");
    rawhttp::Socket waiting(port);
    waiting.send("GET /wait HTTP/1.1\r\n" + host() + "\r\n");
    ASSERT_TRUE(waitForHeld(1));

    server->stop();
    EXPECT_FALSE(server->listeningPort());
    EXPECT_TRUE(idle.closedByServer());
    EXPECT_EQ(waiting.readToEnd(), "");
    // The fixture's port still has the old number, so this shows that the listener itself is gone.
    EXPECT_FALSE(rawhttp::Socket(port).connected());
    // Read without the lock, as no handler runs after stop(). The same reply is called again once
    // the server object is destroyed, so it must not rely on that object being alive.
    held.front()(StatusResponse::text("zu spät"));
    server->stop();
    server.reset();
    held.front()(StatusResponse::text("noch später"));
}

TEST_F(ServerTest, RequestsForOnePathWaitingTogetherShareOneCallOfTheHandler) {
    hold = true;
    startServer();
    const std::string request = "GET /status.json HTTP/1.1\r\n" + host() + "\r\n";
    rawhttp::Socket first(port);
    first.send(request);
    ASSERT_TRUE(waitForHeld(1));
    std::vector<std::unique_ptr<rawhttp::Socket>> later;
    for (int i = 0; i < 10; ++i) {
        later.push_back(std::make_unique<rawhttp::Socket>(port));
        later.back()->send(request);
    }
    // Sent after the ten: once the handler has it, the server has read theirs too.
    rawhttp::Socket probe(port);
    probe.send("GET /probe HTTP/1.1\r\n" + host() + "\r\n");
    ASSERT_TRUE(waitForHeld(2));

    // Moves the reply out but leaves its slot in place, so later indexes and the count in
    // waitForHeld() stay right. The reply is then called outside the lock.
    auto take = [this](std::size_t index) {
        std::scoped_lock lock(mutex);
        return std::move(held[index]);
    };
    take(0)(StatusResponse::text("erste"));
    EXPECT_EQ(rawhttp::parse(first.readToEnd())->body, "erste");
    // The ten waited while the first answer was made: one more call answers them all.
    ASSERT_TRUE(waitForHeld(3));
    // Index 0 is the first request, 1 the probe and 2 the call made for the ten. They do not get
    // "erste", because they arrived while that answer was already being made.
    take(2)(StatusResponse::text("zweite"));
    for (auto& socket : later) {
        EXPECT_EQ(rawhttp::parse(socket->readToEnd())->body, "zweite");
    }
    take(1)(std::nullopt);
    EXPECT_EQ(rawhttp::parse(probe.readToEnd())->status(), 404);
    // Twelve requests led to three calls: one for the first, one for the probe and one for the ten
    // together.
    EXPECT_EQ(handledPaths(), (std::vector<std::string>{"/status.json", "/probe", "/status.json"}));
}

TEST_F(ServerTest, ChildProcessesInheritNoSocketOfTheServer) {
    hold = true;
    startServer();
    rawhttp::Socket waiting(port);
    waiting.send("GET /wait HTTP/1.1\r\n" + host() + "\r\n");
    ASSERT_TRUE(waitForHeld(1));
    // An inherited listener would keep the port taken by ffmpeg after the server stopped.
    platform::ChildProcess child({"/bin/sh", {"-c", "exec ls -l /proc/self/fd/"}});
    // Without this check a failed ls with empty output would pass the search below.
    ASSERT_EQ(child.wait(), 0);
    const std::string open = child.takeStdout();
    EXPECT_EQ(open.find("socket:"), std::string::npos) << open;
}

TEST_F(ServerTest, ReleasingARunningServerStopsIt) {
    hold = true;
    startServer();
    rawhttp::Socket waiting(port);
    waiting.send("GET /wait HTTP/1.1\r\n" + host() + "\r\n");
    ASSERT_TRUE(waitForHeld(1));
    // There is no stop() before this: the destructor alone has to close the waiting connection,
    // and the parked reply must still be callable afterwards.
    server.reset();
    EXPECT_EQ(waiting.readToEnd(), "");
    held.front()(StatusResponse::text("zu spät"));
}

} // namespace
