// The quality search measured with a real libvmaf (the ffmpeg of scripts/build-vmaf-ffmpeg.sh).
#include "engine/sample/SamplerSearch.h"

#include "engine/plan/HeuristicBitrate.h"
#include "engine/plan/Planner.h"
#include "engine/tools/Prober.h"
#include "engine/tools/ProcessRunner.h"
#include "platform/Uuid.h"
#include "tests/support/RealVmaf.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::IsEmpty;

namespace {

class RealVmafSearchTest : public testsupport::IsolatedPathsTest {
protected:
    void SetUp() override {
        IsolatedPathsTest::SetUp();
        std::string why;
        const auto folder = testsupport::realVmafFolder(why);
        if (!folder) {
            QUORRIN_WITHOUT_REAL_VMAF(why);
        }
        // The application's own tool search, pointed at the VMAF build's folder.
        Tools::setSearchFolders({*folder});
        tools_ = Tools::locate();
        Tools::setSearchFolders({});
        if (!tools_.hasVMAF) {
            QUORRIN_WITHOUT_REAL_VMAF(tools_.ffmpeg.string() + " lists no libvmaf filter");
        }
    }

    MediaInfo probe(const fs::path& file) const { return Prober::probe(file, tools_.ffprobe); }

    SampleResult search(const MediaInfo& info, const Plan& plan, const ConversionSettings& settings,
                        const fs::path& folder) {
        progress_.clear();
        return Sampler::search(info, plan, settings, tools_, folder,
                               [this](double fraction) { progress_.push_back(fraction); }, {});
    }

    // What every search must hold to, whatever the content measures: a few distinct values inside
    // the codec's range, VMAF values that are VMAF values, the documented choice among the steps,
    // a progress that ends at 1, and no sample or log left in the work folder.
    void expectSoundSearch(const SampleResult& result, const MediaInfo& info, const Plan& plan,
                           const ConversionSettings& settings, const fs::path& folder) {
        const double target = vmafTarget(settings.quality);
        const QualityRange range = qualityRange(settings.codec);
        ASSERT_GE(result.steps.size(), 1u);
        EXPECT_LE(result.steps.size(), 4u);
        EXPECT_EQ(result.steps.front().value, plan.qualityValue);
        for (std::size_t i = 0; i < result.steps.size(); ++i) {
            const Sampler::Step& step = result.steps[i];
            SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.value));
            ASSERT_TRUE(step.vmaf);
            ASSERT_TRUE(step.vmafWorst);
            EXPECT_GE(*step.vmafWorst, 0.0);
            EXPECT_LE(*step.vmafWorst, *step.vmaf);
            EXPECT_LE(*step.vmaf, 100.0);
            EXPECT_GT(step.bitrate, 0);
            EXPECT_TRUE(range.contains(step.value));
            if (i > 0) {
                EXPECT_LE(std::abs(step.value - result.steps[i - 1].value), 8);
            }
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_NE(step.value, result.steps[j].value) << "a value is measured once";
            }
        }
        // Among the steps within 0.1 of the target the smallest encode, else the best VMAF.
        const auto& steps = result.steps;
        auto chosen = steps.end();
        for (auto it = steps.begin(); it != steps.end(); ++it) {
            if (*it->vmaf >= target - 0.1 && (chosen == steps.end() || it->bitrate < chosen->bitrate)) {
                chosen = it;
            }
        }
        if (chosen == steps.end()) {
            chosen = std::max_element(steps.begin(), steps.end(),
                                      [](const auto& a, const auto& b) { return *a.vmaf < *b.vmaf; });
        }
        EXPECT_EQ(result.qualityValue, chosen->value);
        EXPECT_EQ(result.videoBitrate, chosen->bitrate);
        EXPECT_EQ(result.vmafMean, chosen->vmaf);
        EXPECT_EQ(result.vmafWorst, chosen->vmafWorst);
        EXPECT_EQ(result.measuredSeconds, chosen->seconds);
        EXPECT_EQ(result.vmafTarget, target);
        EXPECT_EQ(result.heuristicBitrate, Estimator::heuristicVideoBitrate(info, plan, settings));
        ASSERT_FALSE(progress_.empty());
        EXPECT_EQ(progress_.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
        EXPECT_THAT(testsupport::filesBelow(folder), IsEmpty()) << "samples and VMAF logs are deleted";
    }

    fs::path workFolder(const std::string& name = "") const {
        return paths_.tempDir / (name.empty() ? "Quorrin-" + platform::newUuid() : name);
    }

    // A short clip of `seconds` at this size, made with the VMAF build itself.
    fs::path makeClip(const std::string& name, const std::string& size, double seconds, int rate) const {
        const fs::path file = sources_ / name;
        const auto made = ProcessRunner::run(
            tools_.ffmpeg, {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                                ":duration=" + std::to_string(seconds),
                            "-c:v", "libx264", "-preset", "ultrafast", "-qp", "10", file.string()});
        EXPECT_EQ(made.status, 0) << made.stderrText();
        return file;
    }

    Tools tools_;
    testsupport::TempDir sources_;
    std::vector<double> progress_;
};

TEST_F(RealVmafSearchTest, SearchesBothCodecsWithinFourMeasurements) {
    for (const auto codec : {VideoCodecChoice::hevcX265, VideoCodecChoice::av1SVT}) {
        SCOPED_TRACE(std::string(rawValue(codec)));
        ConversionSettings settings;
        settings.codec = codec;
        const MediaInfo info = probe(testsupport::clipsDir() / "plain.mkv");
        const Plan plan = Planner::plan(info, settings);
        ASSERT_TRUE(plan.video.isEncode());
        const fs::path folder = workFolder();

        const SampleResult result = search(info, plan, settings, folder);

        expectSoundSearch(result, info, plan, settings, folder);
        // A quarter after each measurement (of one segment here), then 1.0 at the end.
        std::vector<double> expected;
        for (std::size_t k = 1; k <= result.steps.size(); ++k) {
            expected.push_back(static_cast<double>(k) / 4);
        }
        expected.push_back(1.0);
        EXPECT_EQ(progress_, expected);
    }
}

// The comparison graph of every kind of plan, and a work folder whose path the filter syntax would
// otherwise cut apart, measured by libvmaf itself.
TEST_F(RealVmafSearchTest, MeasuresScaledDeinterlacedAndLargePlansAndAnAwkwardFolder) {
    struct Case {
        std::string name;
        std::function<fs::path()> source;
        std::function<void(Plan&)> change;
        std::string folderName;
    };
    const std::vector<Case> cases{
        {"scaled", [] { return testsupport::clipsDir() / "plain.mkv"; },
         [](Plan& p) {
             p.outputWidth = 64;
             p.outputHeight = 36;
             p.scales = true;
         },
         ""},
        {"deinterlaced", [] { return testsupport::clipsDir() / "interlaced.ts"; },
         [](Plan& p) { ASSERT_TRUE(p.deinterlace); }, ""},
        // Above 2 500 000 pixels only every third frame is compared; a few frames are enough.
        {"1920x1440, subsampled", [this] { return makeClip("large.mkv", "1920x1440", 0.6, 10); },
         [](Plan&) {}, ""},
        {"awkward folder", [] { return testsupport::clipsDir() / "plain.mkv"; }, [](Plan&) {},
         "Quorrin: a,b 'c' [d]; e\\f"},
    };
    const ConversionSettings settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaInfo info = probe(c.source());
        Plan plan = Planner::plan(info, settings);
        c.change(plan);
        const fs::path folder = workFolder(c.folderName);
        try {
            const SampleResult result = search(info, plan, settings, folder);
            expectSoundSearch(result, info, plan, settings, folder);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

} // namespace
