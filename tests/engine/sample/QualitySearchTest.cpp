#include "engine/sample/QualitySearch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using Sampler::Step;
using ::testing::DoubleEq;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pointwise;

namespace {

// A made-up file: every quality value has a VMAF, and a higher value always gives a smaller bitrate.
Step stepAt(int value, std::optional<double> vmaf) {
    return Step{.value = value,
                .bitrate = 1'000'000.0 * (60 - value),
                .vmaf = vmaf,
                .vmafWorst = vmaf ? std::optional<double>(*vmaf - 1) : std::nullopt,
                .megapixelsPerSecond = 10,
                .seconds = 20};
}

Sampler::QualitySearchParameters hevcHigh(int start) {
    return {vmafTarget(QualityLevel::high), qualityRange(VideoCodecChoice::hevcX265),
            vmafSlope(VideoCodecChoice::hevcX265), start};
}

struct SearchCase {
    std::string name;
    Sampler::QualitySearchParameters parameters;
    std::map<int, double> vmafByValue; // a value missing here is measured without VMAF
    std::vector<int> measured;         // the values the search must try, in order
    int chosen;                        // the value of the step it must settle on
};

void PrintTo(const SearchCase& c, std::ostream* out) {
    *out << c.name;
}

class QualitySearchCases : public ::testing::TestWithParam<SearchCase> {};

TEST_P(QualitySearchCases, TriesTheValuesInOrderAndChoosesTheRightStep) {
    const SearchCase& c = GetParam();
    std::vector<int> tried;
    const auto outcome = Sampler::searchQuality(
        c.parameters,
        [&](int value, const Sampler::ProgressCallback&) {
            tried.push_back(value);
            auto found = c.vmafByValue.find(value);
            return stepAt(value,
                          found == c.vmafByValue.end() ? std::nullopt : std::optional<double>(found->second));
        },
        nullptr);
    EXPECT_EQ(tried, c.measured);
    ASSERT_EQ(outcome.steps.size(), c.measured.size());
    for (std::size_t i = 0; i < tried.size(); ++i) {
        EXPECT_EQ(outcome.steps[i].value, tried[i]) << "steps are kept in the order measured";
    }
    ASSERT_LT(outcome.chosen, outcome.steps.size());
    EXPECT_EQ(outcome.steps[outcome.chosen].value, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QualitySearchCases,
    ::testing::Values(
        // 23 → 19 by the codec slope, 19 → 20 by the secant −0.7, 20 lies in the band; of the two
        // steps above 94.9 the one at 20 is smaller.
        SearchCase{"WorkedExample", hevcHigh(23), {{23, 93.0}, {19, 95.8}, {20, 95.3}}, {23, 19, 20}, 20},
        SearchCase{"FirstMeasurementInsideTheBand", hevcHigh(23), {{23, 95.2}}, {23}, 23},
        SearchCase{"TopOfTheBandStillStops", hevcHigh(23), {{23, 95.4}}, {23}, 23},
        SearchCase{"WithoutVmafOneMeasurement", hevcHigh(23), {}, {23}, 23},
        // The formula rounds back to 23: one step down below the target ...
        // (23 itself is close enough to the target and smaller, so it is the result.)
        SearchCase{"NudgeDownBelowTarget", hevcHigh(23), {{23, 94.95}, {22, 95.2}}, {23, 22}, 23},
        // ... and one step up above the band.
        SearchCase{"NudgeUpAboveBand", hevcHigh(23), {{23, 95.42}, {24, 95.1}}, {23, 24}, 24},
        // 80 asks for −2: first clamped to 23 − 8, ...
        SearchCase{"ClampToLargestMove", hevcHigh(23), {{23, 80}, {15, 95.2}}, {23, 15}, 15},
        // ... then into the codec's range 14...36.
        SearchCase{"ClampToQualityRange", hevcHigh(16), {{16, 80}, {14, 95.2}}, {16, 14}, 14},
        SearchCase{"ClampToTopOfRange", hevcHigh(33), {{33, 99.9}, {36, 95.2}}, {33, 36}, 36},
        // 20 asks for 19 again, which was measured: stop with three steps.
        SearchCase{
            "NextValueAlreadyMeasured", hevcHigh(23), {{23, 93.0}, {19, 95.6}, {20, 94.6}}, {23, 19, 20}, 19},
        // The fourth measurement would ask for 15, but four is the most.
        SearchCase{"FourMeasurementsAtMost",
                   hevcHigh(23),
                   {{23, 93.0}, {19, 97.0}, {21, 94.0}, {20, 94.2}, {15, 95.2}},
                   {23, 19, 21, 20},
                   19},
        // Nothing reaches 94.9: the highest VMAF wins although it misses the target.
        SearchCase{"NoStepReachesTarget", hevcHigh(23), {{23, 80}, {15, 85}, {14, 86}}, {23, 15, 14}, 14},
        // VMAF fell with the lower value: the secant has the wrong sign and −0.6 stays (19 → 14).
        SearchCase{"WrongSignSecantKeepsSlope",
                   hevcHigh(23),
                   {{23, 93.0}, {19, 92.0}, {14, 95.2}},
                   {23, 19, 14},
                   14},
        // Equal VMAF values give a zero secant: −0.6 stays (19 → 15).
        SearchCase{
            "EqualVmafKeepsSlope", hevcHigh(23), {{23, 93.0}, {19, 93.0}, {15, 95.2}}, {23, 19, 15}, 15},
        // A step without VMAF ends the search at once.
        SearchCase{"StepWithoutVmafStops", hevcHigh(23), {{23, 93.0}}, {23, 19}, 23},
        // AV1: slope −0.28 and range 8...50; 23 at 90 asks for 41.6, clamped to 31.
        SearchCase{"Av1LargestMove",
                   {vmafTarget(QualityLevel::high), qualityRange(VideoCodecChoice::av1SVT),
                    vmafSlope(VideoCodecChoice::av1SVT), 23},
                   {{23, 99.0}, {31, 95.3}},
                   {23, 31},
                   31}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(QualitySearch, ProgressCountsFourMeasurementsAndEndsAtOne) {
    struct Case {
        std::map<int, double> vmafByValue;
        std::vector<double> progress;
    };
    const std::vector<Case> cases{
        // Stops after the first measurement: straight from 0.25 to 1.
        {{{23, 95.2}}, {0.125, 0.25, 1.0}},
        {{{23, 93.0}, {19, 95.8}, {20, 95.3}}, {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 1.0}},
        {{{23, 93.0}, {19, 97.0}, {21, 94.0}, {20, 94.2}},
         {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0, 1.0}},
    };
    for (const auto& c : cases) {
        std::vector<double> seen;
        Sampler::searchQuality(
            hevcHigh(23),
            [&](int value, const Sampler::ProgressCallback& done) {
                done(0.5); // two segments
                done(1.0);
                return stepAt(value, c.vmafByValue.at(value));
            },
            [&](double fraction) { seen.push_back(fraction); });
        EXPECT_THAT(seen, Pointwise(DoubleEq(), c.progress));
    }
}

TEST(QualitySearch, MeasurementErrorsEndTheSearch) {
    int calls = 0;
    EXPECT_THROW(Sampler::searchQuality(
                     hevcHigh(23),
                     [&](int value, const Sampler::ProgressCallback&) {
                         if (++calls == 2) {
                             throw std::runtime_error("encode failed");
                         }
                         return stepAt(value, 93.0);
                     },
                     nullptr),
                 std::runtime_error);
    EXPECT_EQ(calls, 2);
}

TEST(QualitySearch, ChooseStepBreaksTiesByOrder) {
    auto step = [](int value, double bitrate, std::optional<double> vmaf) {
        return Step{.value = value, .bitrate = bitrate, .vmaf = vmaf};
    };
    struct Case {
        std::vector<Step> steps;
        std::size_t chosen;
    };
    const std::vector<Case> cases{
        // Same bitrate above the target: the earlier.
        {{step(23, 5e6, 95.0), step(22, 5e6, 95.3)}, 0},
        // 94.9 counts, 94.89 does not.
        {{step(23, 4e6, 94.89), step(21, 6e6, 94.9)}, 1},
        // None reaches it: highest VMAF, the earlier on a tie, a missing VMAF counts as 0.
        {{step(23, 4e6, std::nullopt), step(19, 6e6, 90.0), step(18, 7e6, 90.0)}, 1},
        {{step(23, 4e6, std::nullopt)}, 0},
        // The lowest bitrate wins even when its VMAF is not the highest.
        {{step(19, 8e6, 97.0), step(21, 6e6, 95.0), step(20, 7e6, 96.0)}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sampler::chooseStep(c.steps, 95.0), c.chosen);
    }
}

TEST(QualitySearch, NextValueNeverOverflowsOnAbsurdVmaf) {
    const auto parameters = hevcHigh(23);
    EXPECT_EQ(Sampler::nextQualityValue(parameters, stepAt(23, 1e300), -0.6), 31);
    EXPECT_EQ(Sampler::nextQualityValue(parameters, stepAt(23, -1e300), -0.6), 15);
    EXPECT_EQ(Sampler::nextQualityValue(parameters, stepAt(23, 93.0), 0.0), 31);
}

} // namespace
