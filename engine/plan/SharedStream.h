#pragma once

#include <memory>

// A stream's description as a plan's decision refers to it. A plan is made for every file on every
// change of the settings and kept for the whole session: its decisions share the stream with the
// probe result they were planned from instead of copying it (titles, codecs, profiles) per plan.
// Reads as the stream; equal when the streams are equal.
template <typename Stream> class SharedStream {
public:
    SharedStream() : stream_(none()) {}
    // A stream of its own, for decisions made without a shared probe result.
    SharedStream(Stream stream) : stream_(std::make_shared<const Stream>(std::move(stream))) {}
    // A stream that someone else keeps alive, usually an aliasing pointer into a shared probe result.
    explicit SharedStream(std::shared_ptr<const Stream> shared) : stream_(shared ? std::move(shared) : none()) {}

    const Stream& get() const { return *stream_; }
    const Stream* operator->() const { return stream_.get(); }
    const Stream& operator*() const { return *stream_; }
    operator const Stream&() const { return *stream_; }

    friend bool operator==(const SharedStream& a, const SharedStream& b) {
        return a.stream_ == b.stream_ || *a.stream_ == *b.stream_;
    }

private:
    static const std::shared_ptr<const Stream>& none() {
        static const std::shared_ptr<const Stream> empty = std::make_shared<const Stream>();
        return empty;
    }

    std::shared_ptr<const Stream> stream_;
};
