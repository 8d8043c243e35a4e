/*
 * Checks which stretches of a video are sampled, and that the total length equals the sum of those
 * segments. The first test compares exact positions for durations on both sides of each change in
 * segment count, the second expects no segments at all.
 */
#include "engine/sample/Sampler.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using Segments = std::vector<Segment>;

TEST(SampleSegments, PlacedEvenlyBetween12And88Percent) {
    struct Case {
        double duration;
        Segments expected;
    };
    // A segment is half the duration, at most 10 s, and sits in the middle of its equal share of
    // the 12 to 88 percent range: 60 s gives shares of 22.8 s from 7.2 s, centre 18.6 s, start
    // 13.6 s.
    const Case cases[] = {
        {1, {{0.25, 0.5}}},
        {12, {{3, 6}}},
        {30, {{10, 10}}},
        {59.9, {{24.95, 10}}},
        {60, {{13.6, 10}, {36.4, 10}}},
        {239.9, {{69.369, 10}, {160.531, 10}}},
        {240, {{46.6, 10}, {92.2, 10}, {137.8, 10}, {183.4, 10}}},
        {899.9, {{188.4785, 10}, {359.4595, 10}, {530.4405, 10}, {701.4215, 10}}},
        {3600, {{700.6, 10}, {1247.8, 10}, {1795, 10}, {2342.2, 10}, {2889.4, 10}}},
        {360'000, {{70'555, 10}, {125'275, 10}, {179'995, 10}, {234'715, 10}, {289'435, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        const Segments segments = Sampler::segments(c.duration);
        ASSERT_EQ(segments.size(), c.expected.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_NEAR(segments[i].start, c.expected[i].start, 1e-6);
            EXPECT_NEAR(segments[i].length, c.expected[i].length, 1e-9);
        }
        EXPECT_NEAR(Sampler::totalLength(c.duration), c.expected.size() * c.expected[0].length, 1e-9);
    }
    EXPECT_EQ(Sampler::segments(900).size(), 5u);
}

TEST(SampleSegments, NoneForEmptyOrInvalidDurations) {
    for (double duration : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(duration);
        EXPECT_TRUE(Sampler::segments(duration).empty());
        EXPECT_EQ(Sampler::totalLength(duration), 0);
    }
}

} // namespace
