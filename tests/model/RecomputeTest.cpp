/*
 * Checks what recompute puts into each file record: a plan from the planner and a size estimate
 * from the estimator. Samples stored under the current settings' key give a file its own quality
 * value and, as medians over the files, a factor for content and one for speed; samples of other
 * settings can only stand in for the content factor. The expected values are computed here with
 * the same planner and estimator, one file at a time, and must match exactly. The large folders
 * add the threaded path and the change set that reports it. No media file is read; records are
 * built in memory.
 */
#include "engine/plan/Estimator.h"
#include "engine/plan/Planner.h"
#include "tests/model/ModelFakes.h"

#include <functional>
#include <gtest/gtest.h>

using namespace modeltest;
namespace fs = std::filesystem;

namespace {

class RecomputeTest : public ModelTest {
protected:
    // Three analysed files are enough for a median that differs from the mean. Their sizes differ
    // by 1000 bytes, so the estimate of one is not simply that of another. The key is taken once
    // here and stays that of the settings at the start, also after a test changes them.
    void SetUp() override {
        ModelTest::SetUp();
        model = startedModel();
        model->setRootURL(fs::path("/Filme"));
        key = model->settings().videoKey();
        for (int i = 0; i < 3; ++i) {
            items.push_back(analysedItem("/Filme", media({.path = "/Filme/" + std::to_string(i) + ".mkv",
                                                          .size = 1'000'000'000 + i * 1000})));
        }
        model->setItems(items);
    }

    // Uses the model's settings at the time of the call, so it must be asked after a change of
    // settings, not before. An empty content or speed factor means that no sample calibrates that
    // part.
    SizeEstimate expected(const FileItem& item, const Plan& plan, const SampleResult* s,
                          std::optional<double> content, std::optional<double> speed) const {
        return Estimator::estimate(*item.info(), plan, model->settings(), s, content, speed);
    }

    Plan normalPlan(const FileItem& item) const { return Planner::plan(*item.info(), model->settings()); }

    // A sample's speed divided by this is its speed factor: twice the nominal gives 2.
    double nominalSpeed() const { return throughput(model->settings().codec, model->settings().speed()); }

    std::unique_ptr<AppModel> model;
    std::string key;
    std::vector<MutableFileItemPtr> items;
};

// Leaving a file out of the conversion or marking it as possibly incomplete does not keep it from
// being planned; only the missing probe result does.
TEST_F(RecomputeTest, WithoutSamplesEveryAnalysedFileIsPlannedUncalibrated) {
    items[1]->setIncluded(false);
    items[2]->setMayBeIncomplete(true);
    auto unprobed = std::make_shared<FileItem>("/Filme/kaputt.mkv", "/Filme");
    unprobed->setProbeError("kaputt");
    Plan untouched;
    // A recognisable value that shows whether recompute touched this plan.
    untouched.qualityValue = 77;
    unprobed->setPlan(untouched);
    auto all = items;
    all.push_back(unprobed);
    model->setItems(all);

    model->recompute();
    for (const auto& item : items) {
        ASSERT_TRUE(item->plan());
        EXPECT_EQ(*item->plan(), normalPlan(*item));
        ASSERT_TRUE(item->estimate());
        EXPECT_EQ(*item->estimate(), expected(*item, *item->plan(), nullptr, std::nullopt, std::nullopt));
        EXPECT_EQ(item->estimate()->kind, SizeEstimate::Kind::heuristic);
    }
    // A file without a probe result keeps what it had.
    EXPECT_EQ(unprobed->plan()->qualityValue, 77);
    EXPECT_FALSE(unprobed->estimate());
}

TEST_F(RecomputeTest, CurrentSamplesCalibrateAndGiveTheirQualityValue) {
    // The first file's bitrate serves for all three, as their sizes differ by only a few
    // millionths. The highest share, 0.8, stays clearly below the 0.9 from which the video would
    // be kept.
    const double source = items[0]->info()->videoBitrate();
    ASSERT_GT(source, 0);
    // Ratios measured / heuristic: 2, 1 and 4; speeds against the nominal: 0.5, 1, 3.
    items[0]->setSample(key, sample(0.5 * source, 0.25 * source, 0.5 * nominalSpeed(), 24));
    items[1]->setSample(key, sample(0.4 * source, 0.4 * source, 1.0 * nominalSpeed(), 25));
    items[2]->setSample(key, sample(0.8 * source, 0.2 * source, 3.0 * nominalSpeed(), 26));
    model->recompute();
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        Plan plan = normalPlan(*items[i]);
        plan.qualityValue = 24 + static_cast<int>(i);
        EXPECT_EQ(*items[i]->plan(), plan);
        // The medians of 2, 1, 4 and 0.5, 1, 3 are 2 and 1; means would be about 2.33 and 1.5. The
        // file's own sample is passed along with them.
        EXPECT_EQ(*items[i]->estimate(), expected(*items[i], plan, items[i]->sample(key), 2.0, 1.0));
    }
}

// The limit itself counts as no savings: 0.9 keeps the video, 0.89 encodes it with the sample's
// quality value 31. The kept plan must equal the planner's own for that reason in every part, not
// just in its video.
TEST_F(RecomputeTest, NinetyPercentOfTheSourceBitrateKeepsTheVideo) {
    const double source = items[0]->info()->videoBitrate();
    items[0]->setSample(key, sample(0.9 * source, 0.5 * source, nominalSpeed(), 30));
    items[1]->setSample(key, sample(0.89 * source, 0.5 * source, nominalSpeed(), 31));
    model->recompute();

    const Plan& kept = *items[0]->plan();
    EXPECT_TRUE(kept.video.isCopy());
    EXPECT_EQ(kept.video.reason, "Messung: bei gleicher Qualität kaum Ersparnis – bleibt unverändert");
    EXPECT_EQ(kept, Planner::plan(*items[0]->info(), model->settings(),
                                  std::string(Planner::measuredNoSavingsReason)));

    const Plan& encoded = *items[1]->plan();
    EXPECT_TRUE(encoded.video.isEncode());
    EXPECT_EQ(encoded.qualityValue, 31);
}

// Speeds of nine times the nominal and quality values from 40 on are set so that they would show
// up at once if they leaked into a plan or an estimate. The first file holds two such samples and
// both count, with 0.6 / 0.2 = 3 and 0.1 / 0.1 = 1.
TEST_F(RecomputeTest, SamplesOfOtherSettingsCalibrateTheContentOnly) {
    const double source = items[0]->info()->videoBitrate();
    items[0]->setSample("av1SVT-2-1-original", sample(0.6 * source, 0.2 * source, 9 * nominalSpeed(), 40));
    items[0]->setSample("hevcX265-4-1-original", sample(0.1 * source, 0.1 * source, 9 * nominalSpeed(), 41));
    items[1]->setSample("hevcX265-0-1-p720", sample(0.5 * source, 0.25 * source, 9 * nominalSpeed(), 42));
    // A sample without a heuristic prediction calibrates nothing.
    items[2]->setSample("hevcX265-0-1-p1080", sample(0.5 * source, 0, 9 * nominalSpeed(), 43));
    model->recompute();
    for (const auto& item : items) {
        const Plan plan = normalPlan(*item);
        EXPECT_EQ(*item->plan(), plan);
        // Ratios 3, 1 and 2: the median 2, and no speed factor.
        EXPECT_EQ(*item->estimate(), expected(*item, plan, nullptr, 2.0, std::nullopt));
    }
}

// Content and speed are calibrated apart from each other. A heuristic of 0 allows no ratio, so the
// content factor stays empty while the speed factor is 2. The third file is checked because it has
// no sample and shows the factors alone.
TEST_F(RecomputeTest, ACurrentSampleWithoutHeuristicStillGivesTheSpeed) {
    const double source = items[0]->info()->videoBitrate();
    items[0]->setSample(key, sample(0.5 * source, 0, 2 * nominalSpeed(), 24));
    model->recompute();
    EXPECT_EQ(*items[2]->estimate(), expected(*items[2], normalPlan(*items[2]), nullptr, std::nullopt, 2.0));
    // With no current sample that calibrates the content, the other settings' samples do.
    items[1]->setSample("av1SVT-2-1-original", sample(0.6 * source, 0.2 * source, nominalSpeed(), 40));
    model->recompute();
    // The other settings' sample brings 0.6 / 0.2 = 3 for the content, but the speed stays at 2
    // from the current one.
    EXPECT_EQ(*items[2]->estimate(), expected(*items[2], normalPlan(*items[2]), nullptr, 3.0, 2.0));
}

// Large folders are planned on several threads, a batch at a time: every file must get what it would
// get alone, also across the batches' edges.
TEST_F(RecomputeTest, ALargeFolderIsPlannedLikeEachFileAlone) {
    std::vector<MutableFileItemPtr> many;
    const char* codecs[] = {"h264", "hevc", "mpeg2video", "vp9"};
    // Path, size, length, picture, codec and languages vary with different periods, so that
    // neighbours differ and a result put into the wrong record is noticed.
    for (int i = 0; i < 9000; ++i) {
        auto item = analysedItem(
            "/Filme", media({.path = "/Filme/S" + std::to_string(i % 7) + "/" + std::to_string(i) + ".mkv",
                             .size = 200'000'000 + i * 100'003LL,
                             .duration = 600.0 + i % 1800,
                             .width = i % 2 ? 1920 : 3840,
                             .height = i % 2 ? 1080 : 2160,
                             .videoCodec = codecs[i % 4],
                             .audioLanguages = {"deu", i % 3 ? "eng" : "und"}}));
        // Every eleventh file has a sample. Even numbers get 0.95 of the source bitrate and keep
        // their video, odd ones get 0.3 and are encoded, so both outcomes are spread over the
        // whole folder.
        if (i % 11 == 0) {
            const double source = item->info()->videoBitrate();
            item->setSample(key,
                            sample((i % 2 ? 0.3 : 0.95) * source, 0.4 * source, nominalSpeed(), 20 + i % 9));
        }
        many.push_back(item);
    }
    model->setItems(many);
    model->recompute();

    std::vector<double> content;
    std::vector<double> speed;
    // The factors are gathered again here from all current samples, also those that end in keeping
    // the video. The ratios are about 2.375 for even and 0.75 for odd files. There are 410 of the
    // first and 409 of the second, so the median is about 2.375.
    for (const auto& item : many) {
        if (const SampleResult* s = item->sample(key)) {
            content.push_back(s->videoBitrate / s->heuristicBitrate);
            speed.push_back(s->megapixelsPerSecond / nominalSpeed());
        }
    }
    const auto contentFactor = Estimator::median(content);
    const auto speedFactor = Estimator::median(speed);
    for (const auto& item : many) {
        const SampleResult* s = item->sample(key);
        Plan plan = normalPlan(*item);
        if (s != nullptr) {
            // The rule is written out by hand instead of being taken from the model, so a moved
            // limit is noticed.
            if (s->videoBitrate >= 0.9 * item->info()->videoBitrate()) {
                plan = Planner::plan(*item->info(), model->settings(),
                                     std::string(Planner::measuredNoSavingsReason));
            } else {
                plan.qualityValue = s->qualityValue;
            }
        }
        ASSERT_EQ(*item->plan(), plan) << item->relativePath();
        ASSERT_EQ(*item->estimate(), expected(*item, plan, s, contentFactor, speedFactor))
            << item->relativePath();
    }
}

// The first call fills the records, so the subscription is made after it. The second finds equal
// values and must not report them again, nor drop them.
TEST_F(RecomputeTest, ARepeatedCallThatMovesNothingReportsNothing) {
    model->recompute();
    std::vector<FileItem::Field> seen;
    auto subscription = items[0]->subscribe([&](FileItem::Field field) { seen.push_back(field); });
    model->recompute();
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(items[0]->plan());
    ASSERT_TRUE(items[0]->estimate());
}

// A large folder is compared with what its records hold on several threads: the change set names
// exactly the files whose plan or estimate now differs, with exactly those parts.
TEST_F(RecomputeTest, ALargeFolderReportsExactlyThePlansAndEstimatesThatDiffer) {
    std::vector<MutableFileItemPtr> many;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(analysedItem(
            "/Filme", media({.path = "/Filme/S" + std::to_string(i % 7) + "/" + std::to_string(i) + ".mkv",
                             .size = 300'000'000 + i * 100'003LL,
                             .duration = 900.0 + i % 1200,
                             .videoCodec = i % 3 ? "h264" : "hevc",
                             .audioLanguages = {"deu", i % 4 ? "eng" : "und"}})));
    }
    // The last record has no probe result and stands for files that take no part in planning. The
    // code below relies on it being the last.
    many.push_back(std::make_shared<FileItem>(fs::path("/Filme/S0/ungeprueft.mkv"), fs::path("/Filme")));
    model->setItems(many);
    model->recompute();
    // Changes of the setup are delivered before anyone listens, or they would be mixed into the
    // first case.
    queue.runReady();
    std::vector<ChangeSet> delivered;
    auto subscription = model->subscribe([&](const ChangeSet& changes) { delivered.push_back(changes); });

    struct Case {
        std::string name;
        std::function<void()> prepare; // delivered before the values are taken
        std::function<void()> action;
    };
    // The cases build on each other: the samples of the second and the added language of the third
    // are still there in the ones after, so their order matters.
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, [&] { model->recompute(); }},
        {"samples of a few files",
         [&] {
             // The bound leaves out the last record, which has no info to read. Files 0, 97 and so
             // on up to 4947 get a sample, 52 in all. They also feed the common factors, so
             // estimates of files without a sample may move too.
             for (std::size_t i = 0; i < many.size() - 1; i += 97) {
                 const double source = many[i]->info()->videoBitrate();
                 many[i]->setSample(key, sample(0.4 * source, 0.5 * source, nominalSpeed(), 18 + i % 5));
             }
         },
         [&] { model->recompute(); }},
        {"a setting that moves only the files with English tracks", [] {},
         [&] { model->updateSettings([](ConversionSettings& s) { s.audioLanguages.insert("eng"); }); }},
        {"a setting that moves every plan", [] {},
         [&] { model->updateSettings([](ConversionSettings& s) { s.quality = QualityLevel::maximal; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Storing a sample can be reported by itself. That has to be through before the old values
        // are taken, so that only the action counts.
        queue.runReady();
        std::vector<std::optional<Plan>> plans;
        std::vector<std::optional<SizeEstimate>> estimates;
        for (const auto& item : many) {
            plans.push_back(item->plan());
            estimates.push_back(item->estimate());
        }
        delivered.clear();
        c.action();
        queue.runReady();

        std::size_t changedFiles = 0;
        const ChangeSet none;
        // No delivery at all is treated like an empty change set, which the first case needs. More
        // than one would mean that a single action was reported in pieces.
        const ChangeSet& changes = delivered.empty() ? none : delivered.front();
        EXPECT_LE(delivered.size(), 1u);
        // What should be reported is derived from the records, by comparing old and new values, so
        // the check holds for any number of moved files.
        for (std::size_t i = 0; i < many.size(); ++i) {
            FileParts expected;
            if (many[i]->plan() != plans[i]) {
                expected.add(FilePart::plan);
            }
            if (many[i]->estimate() != estimates[i]) {
                expected.add(FilePart::estimate);
            }
            changedFiles += expected.empty() ? 0 : 1;
            ASSERT_EQ(changes.partsOf(many[i]->id()), expected) << many[i]->relativePath();
        }
        // The loop only asks for known files; the count also catches entries for files that are
        // not in the list.
        EXPECT_EQ(changes.files.size(), changedFiles);
        EXPECT_FALSE(many.back()->plan());
    }
}

} // namespace
