/*
 * Pins down the enums behind the conversion options and the functions that map them to encoder
 * constants, labels and sizes. Generic loops over allCases() check rules that must hold for every
 * case, such as unique raw values and labels that are not empty. Separate tables repeat the exact
 * numbers, so a changed constant has to be changed here as well. Adding an enum case brings it
 * into the loops by itself, but not into the tables.
 */
#include "engine/media/ConversionOptions.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Raw values must survive a round trip and must be unique within an enum: the stored settings and
// the video key are made of them.
template <class E> void expectRawValuesRoundTrip() {
    // The raw type differs between the enums, text for some and a number for others, so the set
    // takes its element type from rawValue(). E{} is only looked at for its type and never
    // evaluated.
    std::set<decltype(rawValue(E{}))> seen;
    for (E value : allCases<E>()) {
        EXPECT_EQ(fromRawValue<E>(rawValue(value)), value);
        // insert() reports false for a value already in the set, which is how two cases with the
        // same raw value are found.
        EXPECT_TRUE(seen.insert(rawValue(value)).second);
    }
}

TEST(ConversionOptions, RawValuesRoundTripAndStayUnique) {
    expectRawValuesRoundTrip<VideoCodecChoice>();
    expectRawValuesRoundTrip<QualityLevel>();
    expectRawValuesRoundTrip<SpeedLevel>();
    expectRawValuesRoundTrip<TargetResolution>();
    expectRawValuesRoundTrip<OutputContainer>();
    expectRawValuesRoundTrip<OutputMode>();
    expectRawValuesRoundTrip<UnknownAudioPolicy>();
}

// Matching is exact: another case, a leading blank or an empty text gives no value instead of a
// near one. QualityLevel runs up to 4, so 5 and -1 test the positions just outside it.
TEST(ConversionOptions, FromRawValueAcceptsOnlyListedValues) {
    EXPECT_EQ(fromRawValue<VideoCodecChoice>("av1SVT"), VideoCodecChoice::av1SVT);
    EXPECT_EQ(fromRawValue<VideoCodecChoice>("av1svt"), std::nullopt);
    EXPECT_EQ(fromRawValue<VideoCodecChoice>(" hevcX265"), std::nullopt);
    EXPECT_EQ(fromRawValue<VideoCodecChoice>(""), std::nullopt);
    EXPECT_EQ(fromRawValue<QualityLevel>(4), QualityLevel::small);
    EXPECT_EQ(fromRawValue<QualityLevel>(5), std::nullopt);
    EXPECT_EQ(fromRawValue<QualityLevel>(-1), std::nullopt);
    EXPECT_EQ(fromRawValue<TargetResolution>("p1080"), TargetResolution::p1080);
    EXPECT_EQ(fromRawValue<TargetResolution>("1080p"), std::nullopt);
    EXPECT_EQ(fromRawValue<OutputContainer>("MP4"), std::nullopt);
}

// Job counts below 1 act like 1 and counts above 4 act like 4, so a job count taken unchecked from
// the settings still gives a usable factor. The largest int shows that the clamping happens before
// the number is used for anything else.
TEST(ConversionOptions, ParallelGainClampsTheJobCount) {
    for (VideoCodecChoice codec : allCases<VideoCodecChoice>()) {
        SCOPED_TRACE(std::string(rawValue(codec)));
        EXPECT_DOUBLE_EQ(parallelGain(codec, 0), 1.0);
        EXPECT_DOUBLE_EQ(parallelGain(codec, -3), 1.0);
        EXPECT_DOUBLE_EQ(parallelGain(codec, 1), 1.0);
        EXPECT_DOUBLE_EQ(parallelGain(codec, 8), parallelGain(codec, 4));
        EXPECT_DOUBLE_EQ(parallelGain(codec, std::numeric_limits<int>::max()), parallelGain(codec, 4));
        EXPECT_GE(parallelGain(codec, 2), 1.0);
    }
    EXPECT_DOUBLE_EQ(parallelGain(VideoCodecChoice::av1SVT, 3), 1.22);
}

// A kept video is not encoded, so its values must change nothing: factor 1.0 for efficiency, an
// empty preset, no output codec. The label ignores the number passed in, as the call with 23
// shows.
TEST(ConversionOptions, KeepingTheVideoHasNeutralConstants) {
    const auto keep = VideoCodecChoice::keepVideo;
    for (QualityLevel level : allCases<QualityLevel>()) {
        EXPECT_EQ(qualityValue(keep, level), 0);
        EXPECT_EQ(qualityLabel(keep, level), "unverändert");
    }
    EXPECT_EQ(qualityLabel(keep, 23), "unverändert");
    for (SpeedLevel speed : allCases<SpeedLevel>()) {
        EXPECT_EQ(preset(keep, speed), "");
        EXPECT_DOUBLE_EQ(efficiency(keep, speed), 1.0);
        EXPECT_DOUBLE_EQ(throughput(keep, speed), 10'000);
    }
    EXPECT_EQ(outputCodec(keep), std::nullopt);
    EXPECT_EQ(qualityRange(keep), (QualityRange{0, 0}));
    EXPECT_DOUBLE_EQ(vmafSlope(keep), 0);
}

// The engine's constants, written out once more from the option tables: a typo in either place fails.
TEST(ConversionOptions, EncoderConstantsAreThoseOfTheTables) {
    // Each array has its own index: quality follows the order of allCases(), the pairs follow the
    // raw value of the speed, and gain starts at one job. The order inside the braces therefore
    // matters.
    struct CodecRow {
        VideoCodecChoice codec;
        int quality[5]; // maximal, veryHigh, high, medium, small
        QualityRange range;
        double slope;
        const char* preset[2]; // fast, normal
        double efficiency[2];
        double throughput[2];
        double gain[4]; // 1 to 4 jobs
        std::optional<std::string> outputCodec;
    };
    const CodecRow rows[] = {
        {VideoCodecChoice::hevcX265, {19, 21, 23, 25, 28}, {14, 36}, -0.6, {"medium", "slow"}, {1.25, 1.0},
         {125, 45}, {1.0, 1.4, 1.4, 1.4}, "hevc"},
        {VideoCodecChoice::av1SVT, {14, 19, 23, 27, 32}, {8, 50}, -0.28, {"8", "6"}, {1.3, 0.9}, {440, 230},
         {1.0, 1.2, 1.22, 1.22}, "av1"},
        {VideoCodecChoice::keepVideo, {0, 0, 0, 0, 0}, {0, 0}, 0, {"", ""}, {1.0, 1.0}, {10'000, 10'000},
         {1.0, 1.3, 1.4, 1.4}, std::nullopt},
    };
    // The loop below indexes both allCases() and a five-element array, so a different number of
    // levels has to stop the test here.
    ASSERT_EQ(allCases<QualityLevel>().size(), 5u);
    for (const CodecRow& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.codec)));
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(qualityValue(row.codec, allCases<QualityLevel>()[i]), row.quality[i]) << i;
        }
        EXPECT_EQ(qualityRange(row.codec), row.range);
        EXPECT_DOUBLE_EQ(vmafSlope(row.codec), row.slope);
        for (SpeedLevel speed : {SpeedLevel::fast, SpeedLevel::normal}) {
            // The raw value serves directly as the array index, which works because fast is 0 and
            // normal is 1. New raw values would need a different lookup here.
            const auto i = static_cast<std::size_t>(rawValue(speed));
            EXPECT_EQ(preset(row.codec, speed), row.preset[i]);
            EXPECT_DOUBLE_EQ(efficiency(row.codec, speed), row.efficiency[i]);
            EXPECT_DOUBLE_EQ(throughput(row.codec, speed), row.throughput[i]);
        }
        for (int jobs = 1; jobs <= 4; ++jobs) {
            // Shifted by one because gain[0] belongs to one job: three jobs with av1SVT read
            // gain[2], which is 1.22.
            EXPECT_DOUBLE_EQ(parallelGain(row.codec, jobs), row.gain[jobs - 1]) << jobs;
        }
        EXPECT_EQ(outputCodec(row.codec), row.outputCodec);
    }
}

// Rows are looked up by their level, not by position, so their order is free. A level without a
// row is not noticed here.
TEST(ConversionOptions, QualityLevelConstantsAreThoseOfTheTable) {
    struct LevelRow {
        QualityLevel level;
        double vmafTarget;
        double referenceRatio;
    };
    const LevelRow rows[] = {{QualityLevel::maximal, 96.9, 1.3},
                             {QualityLevel::veryHigh, 96, 0.77},
                             {QualityLevel::high, 95, 0.52},
                             {QualityLevel::medium, 94, 0.35},
                             {QualityLevel::small, 92.5, 0.195}};
    for (const LevelRow& row : rows) {
        SCOPED_TRACE(std::string(title(row.level)));
        EXPECT_DOUBLE_EQ(vmafTarget(row.level), row.vmafTarget);
        EXPECT_DOUBLE_EQ(referenceRatio(row.level), row.referenceRatio);
    }
}

// The quality search starts from the level's value and moves within the range; the planner's value
// must lie inside it, and better levels must mean a lower CRF.
TEST(ConversionOptions, EncoderQualityValuesFitTheirSearchRange) {
    for (VideoCodecChoice codec : {VideoCodecChoice::hevcX265, VideoCodecChoice::av1SVT}) {
        SCOPED_TRACE(std::string(rawValue(codec)));
        // Starts below every valid CRF, so the first level passes the comparison. After that each
        // level must be strictly higher than the one before, as in 19, 21, 23, 25, 28 for
        // hevcX265.
        int previous = -1;
        for (QualityLevel level : allCases<QualityLevel>()) {
            const int crf = qualityValue(codec, level);
            EXPECT_TRUE(qualityRange(codec).contains(crf));
            EXPECT_GT(crf, previous);
            previous = crf;
            EXPECT_EQ(qualityLabel(codec, level), "CRF " + std::to_string(crf));
        }
        // A higher CRF means lower quality, so the slope must be negative. With zero or a positive
        // slope the relation between the two would be lost or reversed.
        EXPECT_LT(vmafSlope(codec), 0);
        EXPECT_TRUE(outputCodec(codec).has_value());
        EXPECT_FALSE(preset(codec, SpeedLevel::normal).empty());
    }
    // This overload takes a plain number, because a search can end on a value such as 41 that
    // belongs to no level.
    EXPECT_EQ(qualityLabel(VideoCodecChoice::av1SVT, 41), "CRF 41");
    EXPECT_EQ(qualityLabel(VideoCodecChoice::hevcX265, QualityLevel::high), "CRF 23");
}

// Compares a few texts word for word and only asks of the others that they exist, so most labels
// can be reworded without touching this test.
TEST(ConversionOptions, LabelsAreGermanAndPresent) {
    EXPECT_EQ(summary(VideoCodecChoice::av1SVT),
              "Gleiche Kompression wie H.265, auf vielen Computern schneller");
    EXPECT_EQ(title(TargetResolution::p1080), "Höchstens 1080p (Full HD)");
    EXPECT_EQ(title(QualityLevel::veryHigh), "Sehr hoch");
    // No label may be missing from a table that was extended by a case.
    for (auto v : allCases<VideoCodecChoice>()) {
        EXPECT_FALSE(title(v).empty());
        EXPECT_FALSE(shortName(v).empty());
        EXPECT_FALSE(summary(v).empty());
    }
    for (auto v : allCases<QualityLevel>()) {
        EXPECT_FALSE(title(v).empty());
        EXPECT_FALSE(explanation(v).empty());
        EXPECT_GT(vmafTarget(v), 90);
        EXPECT_GT(referenceRatio(v), 0);
    }
    for (auto v : allCases<TargetResolution>())
        EXPECT_FALSE(title(v).empty());
    for (auto v : allCases<OutputContainer>())
        EXPECT_FALSE(title(v).empty());
    for (auto v : allCases<OutputMode>())
        EXPECT_FALSE(title(v).empty());
    for (auto v : allCases<UnknownAudioPolicy>())
        EXPECT_FALSE(title(v).empty());
}

// Relies on allCases() listing the resolutions from large to small: each box must be smaller than
// the last in both width and height. The original size has no box and is left out of the
// comparison.
TEST(ConversionOptions, ResolutionBoxesShrinkAndContainersNameTheirFiles) {
    EXPECT_EQ(maxSize(TargetResolution::original), std::nullopt);
    std::optional<FrameSize> previous;
    for (TargetResolution r : allCases<TargetResolution>()) {
        if (r == TargetResolution::original)
            continue;
        ASSERT_TRUE(maxSize(r).has_value());
        // Empty on the first resolution with a box, which has nothing to be compared with.
        if (previous) {
            EXPECT_LT(maxSize(r)->width, previous->width);
            EXPECT_LT(maxSize(r)->height, previous->height);
        }
        previous = maxSize(r);
    }
    EXPECT_EQ(maxSize(TargetResolution::p576), (FrameSize{1024, 576}));
    EXPECT_EQ(fileExtension(OutputContainer::mkv), "mkv");
    EXPECT_EQ(fileExtension(OutputContainer::mp4), "mp4");
}

} // namespace
