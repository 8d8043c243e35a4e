#pragma once

#include "engine/convert/ConversionJob.h"
#include "engine/media/Log.h"
#include "engine/plan/Planner.h"
#include "engine/tools/Prober.h"
#include "engine/publish/StorageLocation.h"
#include "platform/FileOps.h"
#include "platform/FreeSpace.h"
#include "platform/Mounts.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// What the conversion tests share: an opened folder of generated sources, the real tools, and the
// switches that make a local folder count as a network share or make file operations fail.
namespace conversiontest {

namespace fs = std::filesystem;

class ConversionFixture : public testsupport::IsolatedPathsTest {
protected:
    void SetUp() override {
        IsolatedPathsTest::SetUp();
        savedSources_ = platform::VolumeSources::current();
        library = fs::canonical(media_.path()) / "Filme";
        fs::create_directories(library);
        useScriptedFFmpeg(nullptr);
        tools.ffprobe = "/usr/bin/ffprobe";
    }

    void TearDown() override {
        platform::fileops::clearFaultHook();
        platform::clearFreeSpaceOverride();
        platform::VolumeSources::setCurrent(savedSources_);
        ::unsetenv("QUORRIN_FFMPEG_SCRIPT");
        Log::flush();
        IsolatedPathsTest::TearDown();
    }

    // A source at 128x72 (2 s unless told) with one German AC-3 track, which may start late and then
    // ends with the video; its MPEG-4 video at a high bitrate, so that every encode saves well over 5 %.
    fs::path makeSource(const fs::path& relative, int seconds = 2, int soundDelay = 0) {
        fs::path file = library / relative;
        fs::create_directories(file.parent_path());
        const std::string d = std::to_string(seconds);
        std::string command =
            "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y "
            "-f lavfi -i testsrc2=s=128x72:r=25:d=" + d + " -itsoffset " + std::to_string(soundDelay) +
            " -f lavfi -i sine=f=440:d=" + std::to_string(seconds - soundDelay) + ":sample_rate=48000 "
            "-map 0:v -map 1:a -c:v mpeg4 -q:v 2 -c:a ac3 -b:a 96k -metadata:s:a:0 language=deu '" +
            file.string() + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "cannot make " << file;
        }
        return file;
    }

    static ConversionSettings settingsFor(VideoCodecChoice codec, OutputContainer container,
                                          OutputMode mode) {
        ConversionSettings settings;
        settings.codec = codec;
        settings.container = container;
        settings.outputMode = mode;
        return settings;
    }

    MediaInfo probe(const fs::path& file) const { return Prober::probe(file, tools.ffprobe); }

    ConversionJob makeJob(const MediaInfo& info, const ConversionSettings& settings) const {
        return ConversionJob(info, Planner::plan(info, settings), settings, tools, library, 100'000);
    }

    // Converts a source with libx265 into mkv, as probed now.
    ConversionOutcome convert(const fs::path& source, OutputMode mode) const {
        return makeJob(probe(source), settingsFor(VideoCodecChoice::hevcX265, OutputContainer::mkv, mode))
            .run({}, {});
    }

    // nullptr: the real ffmpeg.
    void useScriptedFFmpeg(const char* script) {
        if (script == nullptr) {
            ::unsetenv("QUORRIN_FFMPEG_SCRIPT");
            tools.ffmpeg = "/usr/bin/ffmpeg";
        } else {
            ::setenv("QUORRIN_FFMPEG_SCRIPT", script, 1);
            tools.ffmpeg = testsupport::fakesDir() / "scripted_ffmpeg";
        }
    }
    void useScriptedFFmpeg(const std::string& script) { useScriptedFFmpeg(script.c_str()); }

    // Everything below `folder` counts as mounted from an NFS server.
    void classifyAsNetwork(const fs::path& folder) {
        mountAs(folder, "nfs4 nas:/export/filme");
        ASSERT_TRUE(StorageLocation::detect(folder).isNetwork());
    }

    // Everything below `folder` counts as the volume of mountinfo's type and source ("fuseblk /dev/sdb1").
    void mountAs(const fs::path& folder, const std::string& typeAndSource) {
        auto device = platform::deviceOf(folder);
        ASSERT_TRUE(device);
        platform::VolumeSources sources = savedSources_;
        sources.mountInfoText = "100 1 " + std::to_string(device->major) + ":" +
                                std::to_string(device->minor) + " / " + folder.string() + " rw,relatime - " +
                                typeAndSource + " rw\n";
        platform::VolumeSources::setCurrent(sources);
    }

    // Makes every `op` on a path that `matches` fail with "permission denied".
    static void failOn(platform::fileops::Op op, std::function<bool(const fs::path&)> matches) {
        platform::fileops::setFaultHook([op, matches](platform::fileops::Op actual, const fs::path& path) {
            return actual == op && matches(path) ? std::make_error_code(std::errc::permission_denied)
                                                 : std::error_code{};
        });
    }

    // The text of what `fn` throws; empty when it throws nothing.
    static std::string failureOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    static std::string logText() {
        Log::flush();
        return testsupport::readFile(Log::url());
    }

    static std::vector<fs::path> filesBelow(const fs::path& folder) {
        std::vector<fs::path> files;
        if (!fs::exists(folder)) {
            return files;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_directory()) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    static std::vector<fs::path> hiddenFilesBelow(const fs::path& folder) {
        std::vector<fs::path> hidden;
        for (const auto& file : filesBelow(folder)) {
            if (file.filename().string().front() == '.') {
                hidden.push_back(file);
            }
        }
        return hidden;
    }

    fs::path trashedFile(const fs::path& name) const { return paths_.dataHome / "Trash" / "files" / name; }

    testsupport::TempDir media_;
    fs::path library; // the opened folder
    Tools tools;

private:
    platform::VolumeSources savedSources_;
};

} // namespace conversiontest
