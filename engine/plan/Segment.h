#pragma once

// A stretch of an input file to encode: the sample encodes and the probe clip.
struct Segment {
    double start = 0;  // seconds from the beginning of the input
    double length = 0; // seconds

    bool operator==(const Segment&) const = default;
};
