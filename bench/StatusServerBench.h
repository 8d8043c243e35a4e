/*
 * Builds a model partway through a conversion, puts an HTTP status server in front of it and asks
 * that server over loopback TCP. The callback given to the server switch adds up the CPU time and
 * the number of the model's answers. The client judges an exchange by the bytes it received. The
 * queue is a manual one, so a benchmark has to run it for work posted there to happen.
 */
#pragma once

// What the status server's benchmarks share: a model in the middle of a large run with the status
// server switched on, and a client that asks as the phone's page does.
#include "bench/BenchMedia.h"
#include "bench/BenchSupport.h"
#include "bench/HeadlessServices.h"
#include "platform/MainQueue.h"
#include "platform/SettingsStore.h"
#include "statusserver/AppModelStatus.h"
#include "statusserver/HttpStatusServerSwitch.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

using namespace std::chrono_literals;

// A model over `count` files in folders of 100 in the middle of a conversion run: 300 files done,
// four running, the rest queued. The status server listens on a free port. Besides the model's own
// routes it serves `largeAnswer` under kLargePath when that is not empty.
inline constexpr std::string_view kLargePath = "/gross.bin";

// Declaration order matters: the queue refers to the clock, the callback reads largeAnswer and the
// totals, and the model is given a pointer to servers. Members are destroyed in reverse, so the
// model goes first.
struct ConvertingFolder {
    platform::FakeClock clock;
    platform::ManualMainQueue queue{clock};
    platform::MemorySettingsStore store;
    std::atomic<double> mainSeconds{0};
    std::atomic<long> answers{0};
    std::string largeAnswer;
    HttpStatusServerSwitch servers{queue, HttpStatusServer::homeNetworkOptions(),
                                   [this](const AppModel& served, std::string_view path) {
                                       // Returned before the timing starts, so these downloads
                                       // count in neither mainSeconds nor answers.
                                       if (!largeAnswer.empty() && path == kLargePath) {
                                           return std::optional<StatusResponse>(
                                               StatusResponse{200, "application/octet-stream", largeAnswer});
                                       }
                                       // This is CPU time, so waiting inside the call adds
                                       // nothing.
                                       const double start = threadSeconds();
                                       auto response = statusResponse(served, path);
                                       mainSeconds = mainSeconds + (threadSeconds() - start);
                                       ++answers;
                                       return response;
                                   }};
    std::unique_ptr<AppModel> model;

    explicit ConvertingFolder(int count, std::size_t largeAnswerBytes = 0) : largeAnswer(largeAnswerBytes, 'x') {
        // Stored before the model exists, so that it finds port 0, which leaves the choice to the
        // system.
        store.setValue("statusPort", "0");
        AppServices services = headlessServices(queue, clock, store);
        services.statusServer = &servers;
        model = std::make_unique<AppModel>(std::move(services));
        queue.runUntil([&] { return model->tools().has_value(); });
        model->setRootURL(std::filesystem::path("/Serien"));
        // Kept in creation order, since the second loop picks a file's state by its number, while
        // run.order follows the model's sorting.
        std::vector<MutableFileItemPtr> items = episodeItems(count);
        model->setItems(items);
        model->recompute();
        RunStats run;
        run.started = clock.now() - 3h;
        run.total = count;
        for (const auto& item : model->sortedItems()) {
            run.order.push_back(item->id());
            run.weights[item->id()] = 1200;
        }
        for (int n = 0; n < count; ++n) {
            const FileItem& item = *items[static_cast<std::size_t>(n)];
            // With a count of 1000, files 0 to 299 are done, 300 to 303 run and 696 wait;
            // doneWeight reaches 300 * 1200 = 360000 of 1200000. A count of 300 or less leaves
            // none running or queued.
            if (n < 300) {
                model->setFileStatus(item.id(), JobStatus::done(item.sizeValue(), item.sizeValue() / 2));
                run.finishedOrder.push_back(item.id());
                run.doneWeight += 1200;
                ++run.converted;
                run.bytesBefore += item.sizeValue();
                run.bytesAfter += item.sizeValue() / 2;
            } else if (n < 304) {
                model->setFileStatus(item.id(), JobStatus::running(0.4));
                model->setFileFps(item.id(), 48);
            } else {
                model->setFileStatus(item.id(), JobStatus::queued());
            }
        }
        model->setRun(run);
        model->setActivity(Activity::converting());
        queue.runReady();
    }

    // Precondition: the status server is listening, as the port is read straight from the
    // optional.
    int port() const { return *model->statusServer()->listeningPort(); }
};

// Resident memory of this process in MB.
inline double residentMB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // Both values are page counts, and the first is read only to reach the resident one. If
        // either is missing, the result is 0.
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    // For example, 25600 pages of 4096 bytes make 100 MB.
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One GET of "/status.json" on a fresh connection, as the page makes it: answered with 200 and the
// whole body within `limit`, from the loopback address `from`.
inline bool politeRequest(int port, std::chrono::milliseconds limit, const char* from = "127.0.0.1") {
    // One deadline covers all waits: if connecting takes 200 of 500 ms, 300 are left for the
    // answer.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto remainingMs = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Clamped at 0, because poll takes a negative timeout as waiting forever.
        return static_cast<int>(std::max<long>(0, left.count()));
    };
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    // The source port stays 0, so the system picks one; only the address is fixed, which lets
    // calls come from different loopback addresses.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
        ::close(fd);
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS) {
        pollfd writable{fd, POLLOUT, 0};
        int error = 0;
        socklen_t errorSize = sizeof error;
        // A refused connection also wakes the poll, so SO_ERROR has to tell whether connecting
        // worked.
        if (::poll(&writable, 1, remainingMs()) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 &&
            error == 0) {
            const std::string request =
                fmt::format("GET /status.json HTTP/1.1\r\nHost: localhost:{}\r\nAccept: */*\r\n\r\n", port);
            std::string received;
            if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
                char buffer[65536];
                for (;;) {
                    pollfd readable{fd, POLLIN, 0};
                    // Reading goes on until the server closes, an error occurs or the deadline
                    // passes; the bytes received by then are judged below.
                    if (::poll(&readable, 1, remainingMs()) != 1) {
                        break;
                    }
                    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        break;
                    }
                    received.append(buffer, static_cast<std::size_t>(got));
                }
            }
            const std::size_t headEnd = received.find("\r\n\r\n");
            const std::size_t lengthAt = received.find("Content-Length: ");
            // As headEnd is a real position here, lengthAt < headEnd also rules out a missing
            // header, whose npos is the largest value.
            if (received.starts_with("HTTP/1.1 200 ") && headEnd != std::string::npos && lengthAt < headEnd) {
                const auto length = std::strtoul(received.c_str() + lengthAt + 16, nullptr, 10);
                // With the blank line found at 120 and a length of 500, exactly 624 bytes must
                // have arrived; a shorter or longer body fails.
                ok = received.size() - (headEnd + 4) == length;
            }
        }
    }
    ::close(fd);
    return ok;
}

} // namespace bench
