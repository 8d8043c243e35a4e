// The phone's page beside peers that hoard the status server's connections. A phone-like client at
// 127.0.0.1 opens a fresh connection every 2 s, asks for "/status.json" and gives up after 5 s, as
// the page does, while from other loopback addresses
//   - one peer holds 3 000 connections that never send a byte, opening a new one for each that the
//     server closes;
//   - one peer keeps 400 connections that never send a byte, each reconnecting at once when closed;
//   - one peer keeps 400 connections asking for "/status.json", each reconnecting at once when answered;
//   - 64 peers each ask for a 300 KB answer and never read it, asking again once cut off.
// Reports the share of the phone's polls answered in time, the slowest, how often the server closed a
// hoarded connection, and the process's resident memory before, at its peak and after.
#include "bench/StatusServerBench.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using bench::ConvertingFolder;

enum class Hoard { silent, asking, notReading };

// Connections kept open from the given source addresses (spread evenly) by a thread of their own,
// each opened again as soon as the server has closed it.
class HoardingPeers {
public:
    HoardingPeers(int port, Hoard kind, int connections, std::vector<std::string> from, std::string request)
        : kind_(kind), request_(std::move(request)), epoll_(::epoll_create1(EPOLL_CLOEXEC)),
          peers_(static_cast<std::size_t>(connections)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to_.sin_addr);
        for (std::size_t i = 0; i < peers_.size(); ++i) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from[i % from.size()].c_str(), &source.sin_addr);
            peers_[i].from = source;
            open(i);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~HoardingPeers() {
        stop_ = true;
        thread_.join();
        for (const Peer& peer : peers_) {
            if (peer.fd >= 0) {
                ::close(peer.fd);
            }
        }
        ::close(epoll_);
    }
    HoardingPeers(const HoardingPeers&) = delete;
    HoardingPeers& operator=(const HoardingPeers&) = delete;

    long closedByServer() const { return closed_; }

private:
    struct Peer {
        int fd = -1;
        sockaddr_in from{};
        bool connected = false;
    };

    void open(std::size_t i) {
        Peer& peer = peers_[i];
        peer.connected = false;
        peer.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(peer.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        if (kind_ == Hoard::notReading) {
            // A small window and the segments of a real network: on loopback's 64 KB segments the
            // server's kernel would take the whole answer into its buffers at once.
            const int small = 4096;
            ::setsockopt(peer.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            const int ethernet = 1448;
            ::setsockopt(peer.fd, IPPROTO_TCP, TCP_MAXSEG, &ethernet, sizeof ethernet);
        }
        ::bind(peer.fd, reinterpret_cast<const sockaddr*>(&peer.from), sizeof peer.from);
        ::connect(peer.fd, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLRDHUP;
        event.data.u64 = i;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, peer.fd, &event);
    }

    void reopen(std::size_t i) {
        ::close(peers_[i].fd);
        ++closed_;
        open(i);
    }

    void run() {
        std::vector<epoll_event> events(1024);
        char sink[65536];
        while (!stop_) {
            const int ready = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
            for (int k = 0; k < ready; ++k) {
                const std::size_t i = events[static_cast<std::size_t>(k)].data.u64;
                const std::uint32_t what = events[static_cast<std::size_t>(k)].events;
                Peer& peer = peers_[i];
                if (what & (EPOLLERR | EPOLLHUP)) {
                    reopen(i);
                    continue;
                }
                if (!peer.connected) {
                    if (!(what & EPOLLOUT)) {
                        continue;
                    }
                    peer.connected = true;
                    if (kind_ != Hoard::silent) {
                        ::send(peer.fd, request_.data(), request_.size(), MSG_NOSIGNAL);
                    }
                    // A peer that never reads hears only of the end of the connection.
                    epoll_event event{};
                    event.events = EPOLLRDHUP | (kind_ == Hoard::notReading ? 0u : std::uint32_t{EPOLLIN});
                    event.data.u64 = i;
                    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, peer.fd, &event);
                    continue;
                }
                if (kind_ == Hoard::asking && (what & EPOLLIN)) {
                    ssize_t got = 0;
                    while ((got = ::recv(peer.fd, sink, sizeof sink, 0)) > 0) {
                    }
                    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                        reopen(i);
                    }
                    continue;
                }
                reopen(i);
            }
        }
    }

    const Hoard kind_;
    const std::string request_;
    const int epoll_;
    sockaddr_in to_{};
    std::vector<Peer> peers_;
    std::atomic<bool> stop_{false};
    std::atomic<long> closed_{0};
    std::thread thread_;
};

// Enough descriptors for the hoarders and the server's side of them in this one process.
void raiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

constexpr int kPolls = 30;
constexpr auto kPollEvery = 2s;
constexpr auto kPollLimit = 5000ms;
constexpr std::size_t kLargeAnswer = 300 * 1024;

void BM_PhoneBesideHoarders(benchmark::State& state, Hoard kind, int connections, int addresses) {
    raiseDescriptorLimit();
    ConvertingFolder folder(5000, kLargeAnswer);
    const int port = folder.port();
    std::vector<std::string> from;
    for (int a = 0; a < addresses; ++a) {
        from.push_back(fmt::format("127.0.0.{}", kind == Hoard::notReading ? 10 + a : 2 + static_cast<int>(kind)));
    }
    const std::string path = kind == Hoard::notReading ? std::string(bench::kLargePath) : "/status.json";
    const std::string request = fmt::format("GET {} HTTP/1.1\r\nHost: localhost:{}\r\n\r\n", path, port);
    for (auto _ : state) {
        // One answer first, so that what every answer needs once is already there.
        auto warm = std::async(std::launch::async, [&] { return bench::politeRequest(port, kPollLimit); });
        folder.queue.runUntil([&] { return warm.wait_for(0s) == std::future_status::ready; }, 60000ms);
        warm.get();
        const double before = bench::residentMB();
        std::atomic<double> peak{before};
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling) {
                peak = std::max(peak.load(), bench::residentMB());
                std::this_thread::sleep_for(20ms);
            }
        });
        std::atomic<int> answered{0};
        std::atomic<double> slowest{0};
        long closed = 0;
        {
            HoardingPeers hoarders(port, kind, connections, from, request);
            // The hoard builds up before the phone looks.
            const auto settle = std::chrono::steady_clock::now() + 2s;
            folder.queue.runUntil([&] { return std::chrono::steady_clock::now() >= settle; }, 10000ms);
            // A poll starts every 2 s, whether or not the one before has been answered.
            auto phone = std::async(std::launch::async, [&] {
                std::vector<std::future<void>> polls;
                auto next = std::chrono::steady_clock::now();
                for (int n = 0; n < kPolls; ++n) {
                    polls.push_back(std::async(std::launch::async, [&] {
                        const auto start = std::chrono::steady_clock::now();
                        if (bench::politeRequest(port, kPollLimit)) {
                            ++answered;
                        }
                        slowest = std::max(slowest.load(), bench::secondsSince(start));
                    }));
                    next += kPollEvery;
                    std::this_thread::sleep_until(next);
                }
                polls.clear();
            });
            folder.queue.runUntil([&] { return phone.wait_for(0s) == std::future_status::ready; }, 300000ms);
            phone.get();
            closed = hoarders.closedByServer();
        }
        // Whatever the hoarders left open on the server's side ends within its deadlines.
        const auto calm = std::chrono::steady_clock::now() + 12s;
        folder.queue.runUntil([&] { return std::chrono::steady_clock::now() >= calm; }, 30000ms);
        sampling = false;
        sampler.join();
        const double after = bench::residentMB();
        state.counters["phone_ok_pct"] = 100.0 * answered / kPolls;
        state.counters["phone_ok"] = answered.load();
        state.counters["phone_polls"] = kPolls;
        state.counters["phone_slowest_s"] = slowest.load();
        state.counters["hoard_closed"] = static_cast<double>(closed);
        state.counters["rss_before_mb"] = before;
        state.counters["rss_peak_mb"] = peak.load();
        state.counters["rss_after_mb"] = after;
    }
}
BENCHMARK_CAPTURE(BM_PhoneBesideHoarders, silent_3000, Hoard::silent, 3000, 1)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhoneBesideHoarders, silent_reconnecting_400, Hoard::silent, 400, 1)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhoneBesideHoarders, asking_reconnecting_400, Hoard::asking, 400, 1)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhoneBesideHoarders, not_reading_64x300KB, Hoard::notReading, 64, 64)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
