#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One long ffmpeg run (a conversion, a sample encode, a probe clip) with its progress parsed live from
// "-progress pipe:1" on standard output and the tail of standard error kept for error messages.
// One runner serves one run; suspend(), resume() and cancel() may come from any thread meanwhile.
class FFmpegRunner {
public:
    struct Progress {
        double seconds = 0; // output written so far ("out_time_us" / 1 000 000, never negative)
        double fps = 0;     // frames per second of the encoder
        double speed = 0;   // multiple of real time ("speed" without its "x")
        bool operator==(const Progress&) const = default;
    };

    using ProgressCallback = std::function<void(const Progress&)>;
    // Variables added to (or replacing those of) the inherited environment, e.g. {"SVT_LOG", "1"}.
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // Nothing starts here. `onProgress` is called on a background thread, never under a lock of the
    // runner, at most once per chunk of output with the newest complete progress block.
    FFmpegRunner(std::filesystem::path executable, std::vector<std::string> arguments,
                 ProgressCallback onProgress = {}, Environment extraEnvironment = {});
    ~FFmpegRunner();
    FFmpegRunner(const FFmpegRunner&) = delete;
    FFmpegRunner& operator=(const FFmpegRunner&) = delete;

    // Starts the process and blocks until it has ended; returns its exit status (128 + signal for a
    // child ended by a signal). Call once. A stop request terminates the child (resumed first when
    // suspended) and run() still returns its status: callers check for cancellation themselves.
    // A launch failure throws std::system_error unchanged.
    int run(std::stop_token stop = {});

    // The last 12 non-empty lines of standard error, joined by line feeds.
    std::string errorTail() const;

    // Pause and continue the running process; calls that do not fit the state do nothing.
    void suspend();
    void resume();
    // Ends the process: SIGCONT when suspended, then SIGTERM, SIGKILL when it outlives the grace
    // period. Before the start it makes run() end the fresh process at once. Never blocks.
    void cancel();

    // The child's process id while it runs, 0 before and after.
    int processId() const;
    bool isSuspended() const;

    // The progress protocol: key=value lines; a "progress" key closes a block. Chunks may end
    // anywhere; keys keep their latest value across blocks.
    class ProgressParser {
    public:
        static constexpr std::size_t maxPartialLine = 64 * 1024;

        // The last progress block that the chunk completed, if any.
        std::optional<Progress> consume(std::string_view chunk);

    private:
        Progress current() const;
        std::string buffer_;
        std::map<std::string, std::string, std::less<>> fields_;
    };

    // The last 60 non-empty, trimmed lines of standard error. A line without a line feed is held
    // back only up to a limit, so endless output without line breaks cannot grow memory.
    class ErrorLines {
    public:
        static constexpr std::size_t maxLines = 60;
        static constexpr std::size_t tailLines = 12;
        static constexpr std::size_t maxPartialLine = 64 * 1024;

        void consume(std::string_view chunk);
        // Completes a last line that has no line feed of its own.
        void finish() { consume("\n"); }
        std::string tail() const;
        const std::deque<std::string>& lines() const { return lines_; }

    private:
        void append(std::string_view line);
        std::string buffer_;
        std::deque<std::string> lines_;
    };

private:
    struct State;
    std::shared_ptr<State> state_;
};
