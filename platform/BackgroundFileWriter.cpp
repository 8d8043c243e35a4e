/*
 * Keeps one waiting content and a thread that writes it to the file. write() fills the slot and
 * raises a counter, run() empties it, and flush() compares counters to learn when its content has
 * been dealt with.
 */
#include "platform/BackgroundFileWriter.h"

#include "platform/FileOps.h"

#include <exception>

namespace platform {

BackgroundFileWriter::BackgroundFileWriter(std::filesystem::path file)
    : file_(std::move(file)), thread_([this](std::stop_token stop) { run(stop); }) {}

BackgroundFileWriter::~BackgroundFileWriter() {
    thread_.request_stop();
    thread_.join(); // the thread writes what still waits before it ends
}

void BackgroundFileWriter::write(std::string content) {
    {
        std::scoped_lock lock(mutex_);
        waiting_ = std::move(content);
        ++handedOver_;
    }
    wake_.notify_one();
}

bool BackgroundFileWriter::flush() {
    std::unique_lock lock(mutex_);
    // Later writes do not extend the wait. Without any write the target is 0 and flush() returns
    // true at once.
    const std::uint64_t target = handedOver_;
    done_.wait(lock, [&] { return finished_ >= target; });
    return lastSucceeded_;
}

void BackgroundFileWriter::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A stop ends the wait too, but content still in the slot is written first.
        wake_.wait(lock, stop, [&] { return waiting_.has_value(); });
        if (!waiting_) {
            return; // stopped with nothing left to write
        }
        std::string content = std::move(*waiting_);
        waiting_.reset();
        // If writes 2 and 3 arrive during write 1, the next round covers 3 and releases the
        // flushes for both.
        const std::uint64_t covers = handedOver_; // every write up to here ends with this content
        // Unlocked during the disk work, so write() is not held up by it.
        lock.unlock();
        bool succeeded = true;
        try {
            if (file_.has_parent_path()) {
                fileops::createFolders(file_.parent_path());
            }
            fileops::writeFileAtomically(file_, content);
        } catch (const std::exception&) {
            succeeded = false;
        }
        lock.lock();
        finished_ = covers;
        lastSucceeded_ = succeeded;
        done_.notify_all();
    }
}

} // namespace platform
