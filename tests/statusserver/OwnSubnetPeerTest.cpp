#include "platform/ChildProcess.h"
#include "statusserver/HttpStatusServer.h"
#include "tests/statusserver/RawHttp.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

// Three network namespaces of the test's own, none of them private ranges: the server's, a phone's
// on the same link (198.18.0.0/24, 2001:db8:1::/64), which also routes to a third one behind it on
// another subnet (203.0.113.0/24, 2001:db8:2::/64). The server runs with the real home-network rules.
class OwnSubnetPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "Netzwerk-Namensräume brauchen root; der Test läuft nur so";
        }
        const std::string prefix = fmt::format("quorrin-{}-", ::getpid());
        server_ = prefix + "server";
        phone_ = prefix + "phone";
        far_ = prefix + "far";
        const std::string script = fmt::format(R"(set -e
ip netns add {S}; ip netns add {P}; ip netns add {F}
ip -n {S} link add s0 type veth peer name p0 netns {P}
ip -n {P} link add p1 type veth peer name f0 netns {F}
ip -n {S} addr add 198.18.0.1/24 dev s0; ip -n {S} addr add 2001:db8:1::1/64 dev s0 nodad
ip -n {P} addr add 198.18.0.2/24 dev p0; ip -n {P} addr add 2001:db8:1::2/64 dev p0 nodad
ip -n {P} addr add 203.0.113.1/24 dev p1; ip -n {P} addr add 2001:db8:2::1/64 dev p1 nodad
ip -n {F} addr add 203.0.113.2/24 dev f0; ip -n {F} addr add 2001:db8:2::2/64 dev f0 nodad
for ns in {S} {P} {F}; do ip -n $ns link set lo up; done
ip -n {S} link set s0 up; ip -n {P} link set p0 up; ip -n {P} link set p1 up; ip -n {F} link set f0 up
ip -n {S} route add 203.0.113.0/24 via 198.18.0.2; ip -n {S} -6 route add 2001:db8:2::/64 via 2001:db8:1::2
ip -n {F} route add default via 203.0.113.1; ip -n {F} -6 route add default via 2001:db8:2::1
ip netns exec {P} sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward; echo 1 > /proc/sys/net/ipv6/conf/all/forwarding'
)",
                                               fmt::arg("S", server_), fmt::arg("P", phone_), fmt::arg("F", far_));
        platform::ChildProcess::Result result;
        try {
            result = platform::ChildProcess::run({"/bin/sh", {"-c", script}});
        } catch (const std::exception& error) {
            cleanUp();
            GTEST_SKIP() << "keine Netzwerk-Namensräume: " << error.what();
        }
        if (result.status != 0) {
            cleanUp();
            GTEST_SKIP() << "keine Netzwerk-Namensräume (ip netns, veth): " << result.stderrBytes;
        }
        made_ = true;
    }

    void TearDown() override {
        if (server) {
            server->stop();
        }
        if (made_) {
            cleanUp();
        }
    }

    void cleanUp() {
        platform::ChildProcess::run(
            {"/bin/sh", {"-c", fmt::format("ip netns del {} 2>/dev/null; ip netns del {} 2>/dev/null; "
                                           "ip netns del {} 2>/dev/null; true",
                                           server_, phone_, far_)}});
    }

    // Runs `work` on a thread of its own inside the namespace; threads it starts stay there.
    static void inNamespace(const std::string& name, const std::function<void()>& work) {
        std::thread([&] {
            const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0) << name;
            ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0) << name;
            ::close(fd);
            work();
        }).join();
    }

    // The server in its namespace: its I/O thread, and with it the reading of the interfaces, too.
    void startServer() {
        inNamespace(server_, [&] {
            server = std::make_unique<HttpStatusServer>([](const std::string& path, HttpStatusServer::Reply reply) {
                reply(StatusResponse::text("path:" + path));
            });
            std::optional<std::string> state = "nicht gestartet";
            server->start(0, [&](std::optional<std::string> s) { state = s; });
            ASSERT_FALSE(state) << *state;
        });
        ASSERT_TRUE(server && server->listeningPort());
        port = *server->listeningPort();
    }

    struct Outcome {
        bool connected = false;
        std::string received;
    };

    // A GET from the namespace to the server's address (numeric, also in its Host header).
    Outcome fetch(const std::string& from, const std::string& address) {
        Outcome outcome;
        inNamespace(from, [&] {
            rawhttp::Socket socket(port, address.c_str());
            outcome.connected = socket.connected();
            if (!outcome.connected) {
                return;
            }
            const std::string host = address.find(':') == std::string::npos ? address : "[" + address + "]";
            socket.send(fmt::format("GET /status.json HTTP/1.1\r\nHost: {}:{}\r\n\r\n", host, port));
            outcome.received = socket.readToEnd();
        });
        return outcome;
    }

    std::unique_ptr<HttpStatusServer> server;
    int port = 0;
    std::string server_; // the namespaces' names
    std::string phone_;
    std::string far_;
    bool made_ = false;
};

TEST_F(OwnSubnetPeerTest, APeerOnTheComputersOwnSubnetIsServedOneRoutedFromElsewhereIsNot) {
    startServer();
    for (const char* address : {"198.18.0.1", "2001:db8:1::1"}) {
        SCOPED_TRACE(address);
        const Outcome onLink = fetch(phone_, address);
        ASSERT_TRUE(onLink.connected);
        auto answer = rawhttp::parse(onLink.received);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status(), 200);
        EXPECT_EQ(answer->body, "path:/status.json");

        // The far peer reaches the server (the connection stands), and is closed unanswered.
        const Outcome routed = fetch(far_, address);
        ASSERT_TRUE(routed.connected);
        EXPECT_EQ(routed.received, "");
    }
}

} // namespace
