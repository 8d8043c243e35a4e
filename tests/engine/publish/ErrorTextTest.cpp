#include "engine/publish/ErrorText.h"

#include "engine/tools/ToolError.h"
#include "platform/Mounts.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A drive that stopped answering is named as what it is: a share by its protocol's wording, any
// other volume (a FUSE exFAT or NTFS disk, a pulled USB disk) as a drive that has gone.
TEST(ErrorText, NamesAVanishedDriveAsTheKindOfVolumeItWas) {
    testsupport::TempDir dir;
    const auto device = platform::deviceOf(dir.path());
    ASSERT_TRUE(device);
    const std::string id = std::to_string(device->major) + ":" + std::to_string(device->minor);
    const platform::VolumeSources saved = platform::VolumeSources::current();
    struct Case {
        const char* mount; // type and source in mountinfo
        int error;
        const char* text;
    };
    const Case cases[] = {
        {"fuse.sshfs anna@nas:/videos", ENOTCONN, "Das Netzlaufwerk antwortet nicht."},
        {"nfs4 nas:/export", ENOTCONN, "Das Netzlaufwerk antwortet nicht."},
        {"fuseblk /dev/sdb1", ENOTCONN, "Das Laufwerk ist nicht mehr erreichbar."},
        {"exfat /dev/sdc1", ENOTCONN, "Das Laufwerk ist nicht mehr erreichbar."},
        {"fuseblk /dev/sdb1", EIO, "Ein- oder Ausgabefehler."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mount);
        platform::VolumeSources sources = saved;
        sources.mountInfoText = "1 0 0:1 / / rw - ext4 /dev/sda1 rw\n2 1 " + id + " / " +
                                dir.path().string() + " rw - " + c.mount + " rw\n";
        platform::VolumeSources::setCurrent(sources);
        const fs::path file = dir / "Filme" / "Film.mkv";
        const std::error_code code(c.error, std::generic_category());
        EXPECT_EQ(ErrorText::errorDescription(code, file), c.text);
        EXPECT_EQ(ErrorText::errorDescription(fs::filesystem_error("open", file, code)), c.text);
    }
    platform::VolumeSources::setCurrent(saved);
    EXPECT_EQ(ErrorText::errorDescription(ToolError::failed("Prüfung fehlgeschlagen: Videospur fehlt.")),
              "Prüfung fehlgeschlagen: Videospur fehlt.");
}

} // namespace
