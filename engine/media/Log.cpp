#include "engine/media/Log.h"

#include "platform/AppPaths.h"
#include "platform/IsoTime.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

struct Entry {
    std::filesystem::path file; // where the log was when the entry was made
    std::string text;
};

void createFolder(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
}

int openForAppend(const std::filesystem::path& file) {
    // O_APPEND makes each write land at the current end even with another instance appending too.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT) {
        createFolder(file); // the folder was removed while we ran
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    return fd;
}

// One write per entry where the kernel allows it, so entries of several processes never interleave.
void writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the entry is lost; logging never fails its caller
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

void append(const Entry& entry) {
    const int fd = openForAppend(entry.file);
    if (fd < 0) {
        return;
    }
    writeAll(fd, entry.text);
    ::close(fd);
}

// The one serial writer. Never destroyed: entries logged from other objects' destructors at exit
// still find it; after the exit handler has drained it, entries are written on the caller's thread.
class Writer {
public:
    static Writer& shared() {
        static Writer* const writer = [] {
            auto* w = new Writer;
            std::atexit([] { shared().shutDown(); });
            return w;
        }();
        return *writer;
    }

    void submit(Entry entry) {
        std::unique_lock lock(mutex_);
        if (stopped_) {
            append(entry);
            return;
        }
        queue_.push_back(std::move(entry));
        ++submitted_;
        wake_.notify_one();
    }

    void flush() {
        std::unique_lock lock(mutex_);
        const std::uint64_t target = submitted_;
        drained_.wait(lock, [&] { return written_ >= target || stopped_; });
    }

private:
    Writer() : thread_([this] { run(); }) {}

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) {
                return; // stopping, and everything is written
            }
            std::deque<Entry> batch;
            batch.swap(queue_);
            lock.unlock();
            for (const Entry& entry : batch) {
                append(entry);
            }
            lock.lock();
            written_ += batch.size();
            drained_.notify_all();
        }
    }

    void shutDown() {
        {
            std::scoped_lock lock(mutex_);
            stopping_ = true;
            wake_.notify_one();
        }
        thread_.join();
        std::scoped_lock lock(mutex_);
        stopped_ = true;
        drained_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<Entry> queue_;
    std::uint64_t submitted_ = 0;
    std::uint64_t written_ = 0;
    bool stopping_ = false;
    bool stopped_ = false;
    std::thread thread_; // last: starts once the members above exist
};

} // namespace

namespace Log {

void write(std::string message) {
    std::string text = "[" + platform::iso8601(std::chrono::system_clock::now()) + "] ";
    text += message;
    text += '\n';
    Writer::shared().submit(Entry{platform::AppPaths::current().logFile(), std::move(text)});
}

std::filesystem::path url() {
    std::filesystem::path file = platform::AppPaths::current().logFile();
    createFolder(file);
    return file;
}

void flush() {
    Writer::shared().flush();
}

} // namespace Log
