#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

// Rewrites one file atomically (fileops::writeFileAtomically, with its fsyncs) on a thread of its
// own, so that the caller never waits for the disk. Writes happen in the order of the calls; content
// handed over while a write is under way replaces whatever still waits, so the file always ends with
// the last content given.
class BackgroundFileWriter {
public:
    explicit BackgroundFileWriter(std::filesystem::path file);
    // Finishes the writes handed over before.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Returns at once. Safe from any thread.
    void write(std::string content);

    // Returns once the content of every write() before the call is in the file, or its writing has
    // failed. False when the last write ended in failure (the file then keeps what it held).
    bool flush();

private:
    void run(std::stop_token stop);

    const std::filesystem::path file_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable done_;
    std::optional<std::string> waiting_;
    std::uint64_t handedOver_ = 0; // writes requested
    std::uint64_t finished_ = 0;   // writes requested whose content is in the file or has failed
    bool lastSucceeded_ = true;
    std::jthread thread_; // last: starts once the members above exist
};

} // namespace platform
