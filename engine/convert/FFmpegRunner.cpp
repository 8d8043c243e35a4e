/*
 * Runs one child process and turns its two output streams into live progress and a short error
 * text. The process's callbacks feed chunks to a line-based parser for standard output and to a
 * bounded line store for standard error. Both live in one state object, whose mutex also guards
 * the pointer to the running child. run() sets that pointer and clears it again; suspend, resume
 * and cancel act through it from other threads and find null outside a run. A cancel that comes
 * before the child exists is remembered and applied once it does.
 */
#include "engine/convert/FFmpegRunner.h"

#include "platform/ChildProcess.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <unicode/unistr.h>

namespace {

// ffmpeg's output is bytes; keys, values and messages are kept as valid UTF-8.
std::string decodeUtf8(std::string_view bytes) {
    // The round trip through ICU replaces malformed byte sequences with U+FFFD, so what comes out
    // is valid UTF-8 whatever the process wrote.
    std::string text;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
        .toUTF8String(text);
    return text;
}

std::string_view trimBlanksAndTabs(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

// ---- progress protocol ----

std::optional<FFmpegRunner::Progress> FFmpegRunner::ProgressParser::consume(std::string_view chunk) {
    // A chunk may end in the middle of a line. Only complete lines are parsed below; the rest
    // stays in the buffer and is continued by the next chunk.
    buffer_.append(chunk);
    std::optional<Progress> last;
    std::size_t start = 0;
    for (std::size_t end; (end = buffer_.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = decodeUtf8(std::string_view(buffer_).substr(start, end - start));
        auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, equals);
        fields_[key] = std::string(trimBlanksAndTabs(std::string_view(line).substr(equals + 1)));
        if (key == "progress") {
            // When a chunk completes several blocks, each overwrites the one before, so the caller
            // gets a single report with the newest values.
            last = current();
        }
    }
    buffer_.erase(0, start);
    if (buffer_.size() > maxPartialLine) {
        buffer_.clear(); // no progress line is this long: output that is not the protocol
    }
    return last;
}

FFmpegRunner::Progress FFmpegRunner::ProgressParser::current() const {
    // A key not seen yet and a value that cannot be parsed both give 0. "out_time_us=2500000"
    // becomes 2.5 seconds, and "speed=1.5x" becomes 1.5 once the x is dropped.
    auto number = [&](std::string_view key, bool dropX) -> double {
        auto it = fields_.find(key);
        if (it == fields_.end()) {
            return 0;
        }
        std::string value = it->second;
        if (dropX) {
            std::erase(value, 'x');
        }
        return platform::parseDouble(value).value_or(0);
    };
    Progress progress;
    progress.seconds = std::fmax(0.0, number("out_time_us", false) / 1'000'000.0);
    progress.fps = number("fps", false);
    progress.speed = number("speed", true);
    return progress;
}

// ---- error lines ----

void FFmpegRunner::ErrorLines::consume(std::string_view chunk) {
    buffer_.append(chunk);
    std::size_t start = 0;
    for (std::size_t end; (end = buffer_.find('\n', start)) != std::string::npos; start = end + 1) {
        append(std::string_view(buffer_).substr(start, end - start));
    }
    buffer_.erase(0, start);
    // Output without line feeds (a progress bar drawn with carriage returns) ends a line by force.
    while (buffer_.size() >= maxPartialLine) {
        append(std::string_view(buffer_).substr(0, maxPartialLine));
        buffer_.erase(0, maxPartialLine);
    }
}

void FFmpegRunner::ErrorLines::append(std::string_view line) {
    std::string text = platform::trimmed(decodeUtf8(line));
    if (text.empty()) {
        return;
    }
    lines_.push_back(std::move(text));
    // The oldest lines go first, so the store keeps the end of the output, however much came
    // before it.
    while (lines_.size() > maxLines) {
        lines_.pop_front();
    }
}

std::string FFmpegRunner::ErrorLines::tail() const {
    std::string text;
    // With 20 stored lines the tail starts at index 8 and runs to 19; with 12 or fewer it starts
    // at 0.
    std::size_t first = lines_.size() > tailLines ? lines_.size() - tailLines : 0;
    for (std::size_t i = first; i < lines_.size(); ++i) {
        if (!text.empty()) {
            text += '\n';
        }
        text += lines_[i];
    }
    return text;
}

// ---- the runner ----

struct FFmpegRunner::State {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    ProgressCallback onProgress;
    Environment environment;

    mutable std::mutex lock; // guards everything below
    ProgressParser progress;
    ErrorLines errors;
    platform::ChildProcess* child = nullptr; // set while run() waits on it
    bool started = false;
    bool suspended = false;
    bool cancelled = false;
};

FFmpegRunner::FFmpegRunner(std::filesystem::path executable, std::vector<std::string> arguments,
                           ProgressCallback onProgress, Environment extraEnvironment)
    : state_(std::make_shared<State>()) {
    state_->executable = std::move(executable);
    state_->arguments = std::move(arguments);
    state_->onProgress = std::move(onProgress);
    state_->environment = std::move(extraEnvironment);
}

FFmpegRunner::~FFmpegRunner() = default;

int FFmpegRunner::run(std::stop_token stop) {
    State& s = *state_;
    {
        std::scoped_lock lock(s.lock);
        // The flag is never reset, as a second run would mix its output with the parser and error
        // state of the first.
        if (s.started) {
            throw std::logic_error("FFmpegRunner::run called twice");
        }
        s.started = true;
    }

    platform::ChildProcess::Options options;
    options.executable = s.executable;
    options.arguments = s.arguments;
    options.environment = s.environment;
    // The lock covers only the parsing. The callback runs after its release, so it may call
    // suspend(), cancel() or errorTail() on this runner without a deadlock on the mutex.
    options.onStdout = [&s](std::string_view chunk) {
        std::optional<Progress> report;
        {
            std::scoped_lock lock(s.lock);
            report = s.progress.consume(chunk);
        }
        if (report && s.onProgress) {
            s.onProgress(*report);
        }
    };
    options.onStderr = [&s](std::string_view chunk) {
        std::scoped_lock lock(s.lock);
        s.errors.consume(chunk);
    };

    platform::ChildProcess child(std::move(options)); // a launch failure throws unchanged
    {
        // Setting the pointer and reading the flag under one lock closes the gap around the
        // launch: a cancel() that came earlier has left the flag for this check, and a later one
        // finds the child itself.
        std::scoped_lock lock(s.lock);
        s.child = &child;
        if (s.cancelled) {
            child.terminate(); // cancelled before the process existed
        }
    }
    int status;
    {
        // If a stop was already requested, the constructor calls cancel() right here, and the
        // destructor waits for a callback still running on another thread. cancel() takes the
        // state's lock, so that lock must not be held at either point; hence the inner scope ends
        // before run() locks again.
        std::stop_callback onStop(stop, [this] { cancel(); });
        status = child.wait();
    }
    std::scoped_lock lock(s.lock);
    // The child is a local of run(), so the pointer has to be cleared under the lock before the
    // child is destroyed, or a late suspend() or cancel() would use a dead object.
    s.child = nullptr;
    s.suspended = false;
    s.errors.finish();
    return status;
}

std::string FFmpegRunner::errorTail() const {
    std::scoped_lock lock(state_->lock);
    return state_->errors.tail();
}

void FFmpegRunner::suspend() {
    std::scoped_lock lock(state_->lock);
    // A cancelled child is not suspended any more: a stopped process would not get to act on the
    // SIGTERM it was sent.
    if (!state_->suspended && !state_->cancelled && state_->child != nullptr) {
        state_->child->suspend();
        state_->suspended = true;
    }
}

void FFmpegRunner::resume() {
    std::scoped_lock lock(state_->lock);
    if (state_->suspended && state_->child != nullptr) {
        state_->child->resume();
        state_->suspended = false;
    }
}

void FFmpegRunner::cancel() {
    // Under the lock, so that run() cannot end and drop the child meanwhile; terminate() only sends
    // signals (SIGCONT first, so a suspended ffmpeg acts on SIGTERM) and never blocks.
    std::scoped_lock lock(state_->lock);
    state_->suspended = false;
    state_->cancelled = true;
    if (state_->child != nullptr) {
        state_->child->terminate();
    }
}

int FFmpegRunner::processId() const {
    std::scoped_lock lock(state_->lock);
    return state_->child != nullptr ? static_cast<int>(state_->child->pid()) : 0;
}

bool FFmpegRunner::isSuspended() const {
    std::scoped_lock lock(state_->lock);
    return state_->suspended;
}
