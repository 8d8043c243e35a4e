// Another program writes into a source, or renames a new file over it, while the source is being
// converted: the job fails with a clear text, leaves the changed file exactly as it is, and keeps
// nothing of its own work.
#include "engine/convert/ConversionJob.h"

#include "engine/publish/SwapJournal.h"
#include "engine/publish/UnchangedSource.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "tests/engine/support/ConversionTestSupport.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
namespace fileops = platform::fileops;
using testsupport::readFile;

namespace {

const std::string newContent = "NEW CONTENT";

enum class When { duringEncode, whilePublishing };

struct ChangeCase {
    const char* name;
    When when;
    bool renameOver; // else overwritten in place
    OutputMode mode;
    bool network;
};

void change(const fs::path& source, bool renameOver) {
    if (renameOver) {
        fs::path fresh = source.string() + ".download";
        std::ofstream(fresh, std::ios::binary) << newContent;
        std::rename(fresh.c_str(), source.c_str());
    } else {
        std::ofstream(source, std::ios::binary | std::ios::trunc) << newContent;
    }
}

class ChangedSourceTest : public conversiontest::ConversionFixture {};

TEST_F(ChangedSourceTest, ASourceChangedDuringItsConversionIsLeftAsItIsAndNothingIsPublished) {
    const auto replace = OutputMode::replaceOriginal;
    const auto separate = OutputMode::separateFolder;
    const ChangeCase cases[] = {
        {"overwritten while encoding, in place", When::duringEncode, false, replace, false},
        {"renamed over while encoding, in place", When::duringEncode, true, replace, false},
        {"overwritten while encoding, output folder", When::duringEncode, false, separate, false},
        {"renamed over while encoding, output folder", When::duringEncode, true, separate, false},
        {"overwritten while encoding, share", When::duringEncode, false, replace, true},
        {"renamed over while encoding, share", When::duringEncode, true, replace, true},
        {"renamed over while encoding, share, output folder", When::duringEncode, true, separate, true},
        // After the encode's check, right before the original would leave its place.
        {"overwritten before the trash", When::whilePublishing, false, replace, false},
        {"renamed over before the trash", When::whilePublishing, true, replace, false},
        {"overwritten before parking on the share", When::whilePublishing, false, replace, true},
        {"renamed over before parking on the share", When::whilePublishing, true, replace, true},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.network) {
            classifyAsNetwork(library.parent_path());
        }
        fs::path source = makeSource("Film.avi");
        MediaInfo info = probe(source);
        bool changed = false; // lives as long as the hook below
        if (c.when == When::duringEncode) {
            useScriptedFFmpeg(c.renameOver ? "renameover" : "overwrite");
        } else {
            useScriptedFFmpeg(nullptr);
            // The last step before placing: the flush of a local result, the upload to a share.
            fileops::setFaultHook([&, c](fileops::Op op, const fs::path&) {
                if (!changed && op == (c.network ? fileops::Op::copy : fileops::Op::sync)) {
                    changed = true;
                    change(source, c.renameOver);
                }
                return std::error_code{};
            });
        }

        std::string error = failureOf([&] {
            makeJob(info, settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, c.mode)).run({}, {});
        });
        fileops::clearFaultHook();

        EXPECT_EQ(error, UnchangedSource::message());
        EXPECT_EQ(readFile(source), newContent);
        EXPECT_EQ(filesBelow(library), std::vector<fs::path>{source});
        EXPECT_FALSE(fs::exists(ConversionJob::outputRoot(library)));
        EXPECT_EQ(filesBelow(paths_.dataHome / "Trash"), std::vector<fs::path>{});
        EXPECT_EQ(filesBelow(ConversionJob::localWorkRoot()), std::vector<fs::path>{});
        EXPECT_TRUE(SwapJournal::entries().empty());
        fs::remove_all(library);
        fs::create_directories(library);
    }
}

} // namespace
