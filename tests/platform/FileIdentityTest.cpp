/*
 * Checks how a file is recognised as the same, unchanged file later on. volumeKeepsInodeNumbers()
 * decides from the file system type and mount options whether inode numbers can be relied on.
 * unchanged() compares two identities with or without them, depending on inodeKept. The last test
 * runs identify() on real files, a link and a replacement.
 */
#include "platform/FileIdentity.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::FileIdentity;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

TEST(FileIdentity, OnlyFuseAndSmbWithoutServerNumbersRenumberFiles) {
    struct Case {
        const char* name;
        long fsType;
        const char* options;
        bool kept;
    };
    // The mount options decide only in the SMB rows. "serverino" is also contained in
    // "noserverino", so a bare text search for it would take the two opposite options for the
    // same. With no options known, the numbers count as kept.
    const Case cases[] = {
        {"ext4", 0xEF53, "rw", true},
        {"NFS", 0x6969, "rw,vers=4.2", true},
        {"FUSE (sshfs, ntfs-3g)", 0x65735546, "rw,user_id=0,group_id=0", false},
        {"SMB with server inode numbers", 0xFE534D42, "rw,vers=3.1.1,serverino", true},
        {"SMB without", 0xFE534D42, "rw,vers=3.1.1,noserverino,mapposix", false},
        {"SMB 1 without", static_cast<long>(0xFF534D42), "rw,noserverino", false},
        {"SMB, options unknown", 0xFE534D42, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::volumeKeepsInodeNumbers(c.fsType, c.options), c.kept) << c.name;
    }
}

TEST(FileIdentity, WhereInodesAreKeptEveryFieldTellsElseSizeAndModificationTime) {
    // Both times are one second, in nanoseconds. Every case starts from a copy of this identity
    // and changes at most one field.
    const FileIdentity noted{1, 100, 5000, 1'000'000'000, 1'000'000'000};
    struct Case {
        const char* name;
        void (*change)(FileIdentity&);
        bool unchangedWhereKept;
        bool unchangedWhereRenumbered;
    };
    // The two flags differ for the inode number and the change time only. A new size, modification
    // time or device means a changed file on either kind of volume.
    const Case cases[] = {
        {"nothing", [](FileIdentity&) {}, true, true},
        {"a new inode number", [](FileIdentity& id) { id.inode = 101; }, false, true},
        {"a new change time", [](FileIdentity& id) { id.changedNs += 1; }, false, true},
        {"a new size", [](FileIdentity& id) { id.size += 1; }, false, false},
        {"a new modification time", [](FileIdentity& id) { id.modifiedNs += 1'000'000'000; }, false, false},
        {"another volume", [](FileIdentity& id) { id.device = 2; }, false, false},
    };
    for (const Case& c : cases) {
        FileIdentity now = noted;
        c.change(now);
        EXPECT_EQ(platform::unchanged(noted, now), c.unchangedWhereKept) << c.name;
        FileIdentity notedThere = noted;
        // The flag is cleared on both sides, as both identities would come from the same volume.
        // The altered field in now stays altered.
        notedThere.inodeKept = false;
        now.inodeKept = false;
        EXPECT_EQ(platform::unchanged(notedThere, now), c.unchangedWhereRenumbered) << c.name;
    }
    // A missing identity on either side is never taken as unchanged: without something to compare,
    // the file must count as changed.
    EXPECT_FALSE(platform::unchanged(std::optional<FileIdentity>(noted), std::nullopt));
    EXPECT_FALSE(platform::unchanged(std::nullopt, std::optional<FileIdentity>(noted)));
}

TEST(FileIdentity, ALocalFileIsIdentifiedItselfNotThroughItsLink) {
    TempDir dir;
    writeFile(dir / "Film.avi", "video");
    fs::create_symlink(dir / "Film.avi", dir / "Verweis.avi");
    auto file = platform::identify(dir / "Film.avi");
    // The link gets an identity of its own, so identify() does not follow it to Film.avi.
    auto link = platform::identify(dir / "Verweis.avi");
    ASSERT_TRUE(file && link);
    EXPECT_TRUE(file->inodeKept);
    // "video" is five bytes long.
    EXPECT_EQ(file->size, 5);
    EXPECT_FALSE(link->sameFile(*file));
    EXPECT_FALSE(platform::identify(dir / "fehlt"));

    // "other" has five bytes too, so the size cannot reveal the swap. Both files exist at once
    // before the rename, so their inode numbers differ, and the rename carries the new number over
    // to the old name.
    writeFile(dir / "Neu.avi", "other");
    fs::rename(dir / "Neu.avi", dir / "Film.avi"); // replaced by a rename: same size, new file
    EXPECT_FALSE(platform::unchanged(file, platform::identify(dir / "Film.avi")));
}

} // namespace
