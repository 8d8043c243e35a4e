#pragma once

// What the model is doing. Every operation that starts work requires idle.
class Activity {
public:
    enum class Kind { scanning, sampling, probeClip, idle, converting };

    Activity() = default; // idle

    // A scan: files probed so far of the files found.
    static Activity scanning(int done, int total) { return Activity(Kind::scanning, done, total); }
    // A sampling run: files measured so far of the files chosen.
    static Activity sampling(int done, int total) { return Activity(Kind::sampling, done, total); }
    // A probe clip is encoded: fraction 0 to 1.
    static Activity probeClip(double fraction) {
        Activity activity(Kind::probeClip);
        activity.fraction_ = fraction;
        return activity;
    }
    static Activity idle() { return Activity(); }
    static Activity converting() { return Activity(Kind::converting); }

    Kind kind() const { return kind_; }
    bool is(Kind kind) const { return kind_ == kind; }
    bool isIdle() const { return kind_ == Kind::idle; }

    // The counts of scanning and sampling; 0 otherwise.
    int done() const { return done_; }
    int total() const { return total_; }
    // The fraction of probeClip; 0 otherwise.
    double fraction() const { return fraction_; }

    // The same case with equal payloads.
    bool operator==(const Activity& other) const {
        return kind_ == other.kind_ && done_ == other.done_ && total_ == other.total_ &&
               fraction_ == other.fraction_;
    }

private:
    explicit Activity(Kind kind, int done = 0, int total = 0) : kind_(kind), done_(done), total_(total) {}

    Kind kind_ = Kind::idle;
    int done_ = 0;
    int total_ = 0;
    double fraction_ = 0;
};
