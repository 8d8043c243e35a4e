// Another program writes into a source, or renames a new file over it, while the source is being
// converted: the job fails with a clear text, leaves the changed file exactly as it is, and keeps
// nothing of its own work. A file that another program puts at the output name meanwhile is never
// taken for an earlier output.
#include "engine/convert/ConversionJob.h"

#include "engine/publish/SwapJournal.h"
#include "engine/publish/UnchangedSource.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "tests/engine/support/ConversionTestSupport.h"

#include <cerrno>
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

class ChangedSourceTest : public conversiontest::ConversionFixture {
protected:
    // The source holds `content`, and the job left nothing of its own anywhere; then a fresh folder.
    void expectLeftAloneAndNothingPublished(const fs::path& source, const std::string& content) {
        EXPECT_EQ(readFile(source), content);
        EXPECT_EQ(filesBelow(library), std::vector<fs::path>{source});
        EXPECT_FALSE(fs::exists(ConversionJob::outputRoot(library)));
        EXPECT_EQ(filesBelow(paths_.dataHome / "Trash"), std::vector<fs::path>{});
        EXPECT_EQ(filesBelow(ConversionJob::localWorkRoot()), std::vector<fs::path>{});
        EXPECT_TRUE(SwapJournal::entries().empty());
        fs::remove_all(library);
        fs::create_directories(library);
    }
};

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
        expectLeftAloneAndNothingPublished(source, newContent);
    }
}

// Where the volume offers no exchange (NTFS, FUSE), the original's own name is given up before the
// result takes it: a file that another program renames to that name right then stays as it is.
TEST_F(ChangedSourceTest, AFileAtTheOriginalsNameWhereNoExchangeIsOfferedStays) {
    {
        fs::path source = makeSource("Film.mkv");
        MediaInfo info = probe(source);
        useScriptedFFmpeg(nullptr);
        bool refused = false;
        bool changed = false; // lives as long as the hook below
        fileops::setFaultHook([&](fileops::Op op, const fs::path& path) {
            if (op == fileops::Op::exchange) {
                refused = true;
                return std::make_error_code(std::errc::invalid_argument);
            }
            if (refused && !changed && op != fileops::Op::identify && path == source) {
                changed = true;
                change(source, true);
            }
            return std::error_code{};
        });

        std::string error = failureOf([&] {
            makeJob(info, settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv,
                                      OutputMode::replaceOriginal))
                .run({}, {});
        });
        fileops::clearFaultHook();

        EXPECT_TRUE(changed);
        EXPECT_EQ(error, UnchangedSource::message());
        expectLeftAloneAndNothingPublished(source, newContent);
    }
}

// A source whose identity cannot be read at all (its drive fails, refuses or has gone) may or may
// not have changed: the job says that it could not be checked, and why, and leaves it alone.
TEST_F(ChangedSourceTest, ASourceThatCannotBeCheckedIsLeftAloneAndTheTextSaysWhy) {
    const auto replace = OutputMode::replaceOriginal;
    const auto separate = OutputMode::separateFolder;
    struct Case {
        const char* name;
        int error;         // what reading the source's identity answers from then on
        const char* mount; // the volume of the opened folder's parent in mountinfo; nullptr: as it is
        OutputMode mode;
        When when;
        const char* reason;
    };
    const Case cases[] = {
        {"read error after the encode", EIO, nullptr, replace, When::duringEncode,
         "Ein- oder Ausgabefehler."},
        {"refused after the encode, output folder", EACCES, nullptr, separate, When::duringEncode,
         "Keine Berechtigung."},
        {"FUSE disk gone after the encode", ENOTCONN, "fuseblk /dev/sdb1", replace, When::duringEncode,
         "Das Laufwerk ist nicht mehr erreichbar."},
        {"share gone after the encode", ENOTCONN, "nfs4 nas:/export/filme", replace, When::duringEncode,
         "Das Netzlaufwerk antwortet nicht."},
        {"FUSE disk gone before the trash", ENOTCONN, "fuseblk /dev/sdb1", replace, When::whilePublishing,
         "Das Laufwerk ist nicht mehr erreichbar."},
        {"share gone before parking", ENOTCONN, "nfs4 nas:/export/filme", replace, When::whilePublishing,
         "Das Netzlaufwerk antwortet nicht."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool network = c.mount != nullptr && std::string(c.mount).rfind("nfs", 0) == 0;
        if (c.mount != nullptr) {
            mountAs(library.parent_path(), c.mount);
        }
        const fs::path source = makeSource("Film.avi");
        const std::string originalBytes = readFile(source);
        const MediaInfo info = probe(source);
        useScriptedFFmpeg(nullptr);
        int identifications = 0;
        bool broken = false; // lives as long as the hook below
        fileops::setFaultHook([&, c](fileops::Op op, const fs::path& path) {
            if (op == fileops::Op::identify && path == source) {
                // The first look is the job's note at its start.
                broken = broken || (c.when == When::duringEncode && ++identifications > 1);
                return broken ? std::error_code(c.error, std::generic_category()) : std::error_code{};
            }
            if (c.when == When::whilePublishing && op == (network ? fileops::Op::copy : fileops::Op::sync)) {
                broken = true; // the flush of a local result, the upload to a share
            }
            return std::error_code{};
        });

        const std::string error = failureOf([&] {
            makeJob(info, settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, c.mode)).run({}, {});
        });
        fileops::clearFaultHook();

        const std::string expected =
            std::string("Die Datei konnte nicht geprüft werden (") + c.reason + ") und bleibt, wie sie ist.";
        EXPECT_EQ(error, expected);
        const std::string stage = c.when == When::duringEncode ? "Prüfung" : "Ablage";
        EXPECT_NE(logText().find("Fehler (" + stage + "): Film.avi\n" + expected + "\n"), std::string::npos)
            << logText();
        expectLeftAloneAndNothingPublished(source, originalBytes);
    }
}

TEST_F(ChangedSourceTest, AFileWrittenAtTheOutputNameDuringTheEncodeIsNeverReplaced) {
    struct Case {
        const char* name;
        bool renameOver; // else written in place
        bool earlierOutput; // an earlier run's output lay there when the job began
        bool network;
    };
    const Case cases[] = {
        {"written at a free name", false, false, false},
        {"renamed to a free name", true, false, false},
        {"earlier output overwritten", false, true, false},
        {"earlier output renamed over", true, true, false},
        {"written at a free name, share", false, false, true},
        {"earlier output overwritten, share", false, true, true},
        {"earlier output renamed over, share", true, true, true},
    };
    const fs::path output = ConversionJob::outputRoot(library);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.network) {
            classifyAsNetwork(library.parent_path());
        }
        fs::path source = makeSource("Film.avi");
        const fs::path target = output / "Film.mkv";
        if (c.earlierOutput) {
            testsupport::writeFile(target, "from an earlier run");
        }
        useScriptedFFmpeg((c.renameOver ? "renameat:" : "writeat:") + target.string());

        ConversionOutcome outcome = convert(source, OutputMode::separateFolder);

        EXPECT_EQ(readFile(target), "ANOTHER PROGRAM");
        EXPECT_EQ(outcome.kind, ConversionOutcome::Kind::written);
        EXPECT_EQ(outcome.finalURL, std::optional<fs::path>(output / "Film (Quorrin).mkv"));
        EXPECT_TRUE(probe(output / "Film (Quorrin).mkv").video);
        EXPECT_EQ(hiddenFilesBelow(library.parent_path()), std::vector<fs::path>{});
        fs::remove_all(library);
        fs::remove_all(output);
        fs::create_directories(library);
    }
}

// The job has found its earlier output unchanged at the output name and is held at its first step
// on that name, while another program writes there or renames its own file there: that file stays as
// it is, and the result takes the clash name.
TEST_F(ChangedSourceTest, AFileWrittenAtTheEarlierOutputsNameAfterItsCheckStays) {
    struct Case {
        const char* name;
        bool renameOver; // else written in place
        bool network;
    };
    const Case cases[] = {
        {"renamed over", true, false},
        {"written in place", false, false},
        {"renamed over, share", true, true},
    };
    const fs::path output = ConversionJob::outputRoot(library);
    const fs::path target = output / "Film.mkv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.network) {
            classifyAsNetwork(library.parent_path());
        }
        fs::path source = makeSource("Film.avi");
        testsupport::writeFile(target, "from an earlier run");
        bool changed = false; // lives as long as the hook below
        // Looking at the name (the note before the encode, the checks) is not a step on it.
        fileops::setFaultHook([&, c](fileops::Op op, const fs::path& path) {
            if (!changed && op != fileops::Op::identify && path.lexically_normal() == target) {
                changed = true;
                change(target, c.renameOver);
            }
            return std::error_code{};
        });

        ConversionOutcome outcome = convert(source, OutputMode::separateFolder);
        fileops::clearFaultHook();

        EXPECT_TRUE(changed);
        EXPECT_TRUE(readFile(target) == newContent) << "the other program's file is gone";
        EXPECT_EQ(outcome.finalURL, std::optional<fs::path>(output / "Film (Quorrin).mkv"));
        EXPECT_TRUE(probe(output / "Film (Quorrin).mkv").video);
        EXPECT_EQ(filesBelow(paths_.dataHome / "Trash"), std::vector<fs::path>{});
        EXPECT_EQ(hiddenFilesBelow(library.parent_path()), std::vector<fs::path>{});
        EXPECT_TRUE(SwapJournal::entries().empty());
        EXPECT_EQ(logText().find("Früheres Ergebnis"), std::string::npos);
        fs::remove_all(library);
        fs::remove_all(output);
        fs::create_directories(library);
    }
}

TEST_F(ChangedSourceTest, AFileAtTheOutputNameWhoseClashNameIsTakenTooFailsTheJobAndStays) {
    for (bool network : {false, true}) {
        SCOPED_TRACE(network ? "share" : "local");
        if (network) {
            classifyAsNetwork(library.parent_path());
        }
        const fs::path output = ConversionJob::outputRoot(library);
        fs::path source = makeSource("Film.avi");
        const std::string originalBytes = readFile(source);
        testsupport::writeFile(output / "Film (Quorrin).mkv", "a file of the user's");
        useScriptedFFmpeg("writeat:" + (output / "Film.mkv").string());

        EXPECT_EQ(failureOf([&] { convert(source, OutputMode::separateFolder); }),
                  "Am Ziel liegen bereits „Film.mkv“ und „Film (Quorrin).mkv“.");

        EXPECT_EQ(readFile(output / "Film.mkv"), "ANOTHER PROGRAM");
        EXPECT_EQ(readFile(output / "Film (Quorrin).mkv"), "a file of the user's");
        EXPECT_EQ(readFile(source), originalBytes);
        EXPECT_EQ(filesBelow(output), (std::vector<fs::path>{output / "Film (Quorrin).mkv", output / "Film.mkv"}));
        EXPECT_EQ(hiddenFilesBelow(library.parent_path()), std::vector<fs::path>{});
        EXPECT_EQ(filesBelow(ConversionJob::localWorkRoot()), std::vector<fs::path>{});
        fs::remove_all(library);
        fs::remove_all(output);
        fs::create_directories(library);
    }
}

} // namespace
