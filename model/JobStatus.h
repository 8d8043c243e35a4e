#pragma once

#include <cstdint>
#include <string>

// A file's state in the current or last conversion run.
class JobStatus {
public:
    enum class Kind { analyzing, running, done, noSavings, failed, idle, queued, uploading };

    JobStatus() = default; // idle

    // The quality search before the encode runs; fraction 0 to 1 of the search.
    static JobStatus analyzing(double fraction) { return JobStatus(Kind::analyzing, fraction); }
    // ffmpeg encodes the file; fraction 0 to 1 of its duration.
    static JobStatus running(double fraction) { return JobStatus(Kind::running, fraction); }
    // Converted: the file's size before and after.
    static JobStatus done(std::int64_t oldBytes, std::int64_t newBytes) {
        JobStatus status(Kind::done);
        status.first_ = oldBytes;
        status.second_ = newBytes;
        return status;
    }
    // Ended without savings: the size of the result thrown away, or of the file when nothing was to do.
    static JobStatus noSavings(std::int64_t bytes) {
        JobStatus status(Kind::noSavings);
        status.first_ = bytes;
        return status;
    }
    static JobStatus failed(std::string message) {
        JobStatus status(Kind::failed);
        status.message_ = std::move(message);
        return status;
    }
    static JobStatus idle() { return JobStatus(); }
    static JobStatus queued() { return JobStatus(Kind::queued); }
    // The finished result is copied to the network volume and verified there.
    static JobStatus uploading() { return JobStatus(Kind::uploading); }

    Kind kind() const { return kind_; }
    bool is(Kind kind) const { return kind_ == kind; }

    // The fraction of analyzing and running; 0 otherwise.
    double fraction() const { return fraction_; }
    // The sizes of done; 0 otherwise.
    std::int64_t oldBytes() const { return kind_ == Kind::done ? first_ : 0; }
    std::int64_t newBytes() const { return kind_ == Kind::done ? second_ : 0; }
    // The size of noSavings; 0 otherwise.
    std::int64_t noSavingsBytes() const { return kind_ == Kind::noSavings ? first_ : 0; }
    // The error text of failed; empty otherwise.
    const std::string& message() const { return message_; }

    // The same case with equal payloads.
    bool operator==(const JobStatus& other) const {
        return kind_ == other.kind_ && fraction_ == other.fraction_ && first_ == other.first_ &&
               second_ == other.second_ && message_ == other.message_;
    }

private:
    explicit JobStatus(Kind kind, double fraction = 0) : kind_(kind), fraction_(fraction) {}

    Kind kind_ = Kind::idle;
    double fraction_ = 0;     // analyzing, running
    std::int64_t first_ = 0;  // done: old; noSavings: bytes
    std::int64_t second_ = 0; // done: new
    std::string message_;     // failed
};
