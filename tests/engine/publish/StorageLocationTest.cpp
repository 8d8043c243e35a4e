/*
 * Checks how a folder is classed as local, external or network storage. Handwritten mount tables
 * and a small fake sysfs tree are passed to StorageLocation::detect through
 * platform::VolumeSources, so the outcome does not hang on which disks the test machine has. The
 * table-driven test turns a Case into real folders, mount text and sysfs links, in that order, and
 * then compares the detected fields. The tests after it cover titles, the running system's own
 * mount table, the fallback for an unreadable table, and the mount parser and path comparison on
 * their own.
 */
#include "engine/publish/StorageLocation.h"

#include "tests/engine/support/Placeholders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Each case mounts something at "{at}" (a real folder of the test) on "{dev}" (the real device of
// that folder), so that the lookup by device and path runs as it does on a real system.
struct Case {
    const char* name;
    // Lines in mountinfo form without the two leading ids, which the test puts in front. On a
    // device 8:1 the nfs4 case becomes "100 1 8:1 / <at> rw - nfs4 nas:/export/videos
    // rw,vers=4.2".
    std::vector<std::string> mountInfo;
    std::string folder; // below "{at}"; created unless it starts with "missing"
    StorageLocation::Kind kind;
    std::string volumeName;
    std::optional<std::string> remoteURL;
    // Expected to be true for shares alone: ext4OnUsb has a ".Trashes" and internalDisk a
    // "#recycle", yet both expect false.
    bool hasRecycleBin = false;
    // Every entry is made as a folder, which is what a recycle bin is on a volume.
    std::vector<std::string> files = {}; // created below "{at}"
    // If this is empty, no sysfs entry is written, and the disk behind the mount cannot be looked
    // up.
    std::string sysLink = {};            // sysfs device folder of DEV, below the fake sysfs root
    // Content of the disk's "removable" attribute. The card needs "1" to count as external,
    // whereas the USB disk must be external even with "0".
    std::string removable = "0";
};

// Laid out like the kernel's device paths, with the bus among the parent folders: "usb2" here
// against "ata1" in the next one. Both disks are used with removable "0", and still one must be
// external and the other local.
std::string usbDisk = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
std::string sataDisk = "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
std::string cardDisk = "devices/platform/soc/mmc0/mmc0:0001/block/mmcblk1";

class StorageLocationTable : public ::testing::TestWithParam<Case> {};

TEST_P(StorageLocationTable, ClassifiesTheVolume) {
    const Case& c = GetParam();
    TempDir dir;
    // Resolved first, because a mount table holds real paths: a symlink in the temporary path
    // would keep the mount point from being a prefix of the folder. The fixed name "vol" is what
    // the disk cases expect as volume name.
    fs::path at = fs::canonical(dir.path()) / "vol";
    fs::create_directories(at);
    auto device = platform::deviceOf(at);
    ASSERT_TRUE(device);
    std::string dev = std::to_string(device->major) + ":" + std::to_string(device->minor);

    // The kernel escapes blanks in mount points; so do the cases' own lines.
    std::string escapedAt = replaceAll(at.string(), " ", "\\040");
    std::string text;
    for (std::size_t i = 0; i < c.mountInfo.size(); ++i) {
        std::string line = replaceAll(replaceAll(c.mountInfo[i], "{dev}", dev), "{at}", escapedAt);
        // The lines keep the order of the case, which laterMountOverTheSamePlaceWins depends on.
        // The ids only have to be there and differ: 100, 101 and so on, all with parent 1.
        text += std::to_string(100 + i) + " 1 " + line + "\n";
    }
    for (const auto& f : c.files) {
        fs::create_directories(at / f);
    }
    // rfind with position 0 is a test for the prefix: "missing/weg" gives 0 and is not created,
    // "Filme" gives npos and is. An empty folder name stands for the mount point itself, which
    // exists already.
    if (c.folder.rfind("missing", 0) != 0) {
        fs::create_directories(at / c.folder);
    }

    platform::VolumeSources sources;
    sources.mountInfoText = text;
    // Set even when the case has no disk, so that the sysfs of the test machine cannot influence
    // the result.
    sources.sysfsRoot = dir / "sys";
    if (!c.sysLink.empty()) {
        fs::path disk = sources.sysfsRoot / c.sysLink;
        // The partition folder lies inside the disk folder, as in sysfs: ".../block/sdb/sdb1".
        // "removable" belongs to the disk, so the lookup has to climb from the partition to its
        // parent to find it.
        fs::path partition = disk / (disk.filename().string() + "1");
        writeFile(partition / "partition", "1\n");
        writeFile(disk / "removable", c.removable + "\n");
        fs::create_directories(sources.sysfsRoot / "dev/block");
        // The target is relative to the folder of the link: two levels up from "dev/block" is the
        // fake sysfs root, from where sysLink leads on to the partition.
        fs::create_directory_symlink(fs::path("../..") / c.sysLink / partition.filename(),
                                     sources.sysfsRoot / "dev/block" / dev);
        fs::create_directories(sources.sysfsRoot / "class/block");
        // A second way to the same partition, by name. btrfsFoundByDeviceName lists its mount as
        // 0:45, a number the link above is not made for, so "/dev/sdc2" has to lead to the disk
        // through this link.
        fs::create_directory_symlink(fs::path("../..") / c.sysLink / partition.filename(),
                                     sources.sysfsRoot / "class/block" / "sdc2");
    }

    StorageLocation location = StorageLocation::detect(at / c.folder, sources);
    EXPECT_EQ(location.kind, c.kind) << location.title();
    EXPECT_EQ(location.volumeName, c.volumeName);
    EXPECT_EQ(location.remoteURL, c.remoteURL);
    EXPECT_EQ(location.hasRecycleBin, c.hasRecycleBin);
}

using K = StorageLocation::Kind;

// The later cases pin the choice among several mounts. A mount with the folder's own device comes
// first: "/" on {dev} beats {at} on 0:999. Among those the longest mount point containing the
// folder wins, so "nas/lokal/b" belongs to the ext4 disk and "nas/a" to the share around it. For
// equal mount points the later line wins, as it covers the earlier. In bindMountOfAShareFolder the
// bin lies outside the bound folder "/Filme" and must be found through the other mount, which
// shows the root of the share.
INSTANTIATE_TEST_SUITE_P(
    Mounts, StorageLocationTable,
    ::testing::Values(Case{"nfs4",
                           {"{dev} / {at} rw - nfs4 nas:/export/videos rw,vers=4.2"},
                           "Filme",
                           K::network("NFS"),
                           "videos",
                           "nfs://nas/export/videos"},
                      Case{"cifsWithRecycleBin",
                           {"{dev} / {at} rw,relatime - cifs //nas/videos rw,vers=3.1.1"},
                           "Filme/2023",
                           K::network("SMB"),
                           "videos",
                           "smb://nas/videos",
                           true,
                           {"#recycle"}},
                      Case{"smb3",
                           {"{dev} / {at} rw - smb3 //nas/Filme rw"},
                           "",
                           K::network("SMB"),
                           "Filme",
                           "smb://nas/Filme"},
                      Case{"sshfsWithTrashes",
                           {"{dev} / {at} rw,nosuid,nodev - fuse.sshfs anna@nas:/srv/filme rw,user_id=1000"},
                           "a",
                           K::network("SFTP"),
                           "filme",
                           "sftp://anna@nas/srv/filme",
                           true,
                           {".Trashes"}},
                      Case{"davfs",
                           {"{dev} / {at} rw - davfs https://nas.example/remote.php/dav/files/anna/ rw"},
                           "",
                           K::network("WebDAV"),
                           "anna",
                           "https://nas.example/remote.php/dav/files/anna/"},
                      Case{"curlftpfs",
                           {"{dev} / {at} rw - fuse.curlftpfs curlftpfs#ftp://nas/ rw"},
                           "",
                           K::network("FTP"),
                           "nas",
                           "ftp://nas/"},
                      Case{"gvfsSmb",
                           {"{dev} / {at} rw,nosuid,nodev - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000"},
                           "smb-share:server=nas,share=videos/Filme",
                           K::network("SMB"),
                           "videos",
                           "smb://nas/videos",
                           true,
                           {"smb-share:server=nas,share=videos/@Recycle"}},
                      Case{"gvfsSftp",
                           {"{dev} / {at} rw - fuse.gvfsd-fuse gvfsd-fuse rw"},
                           "sftp:host=nas,user=anna/home",
                           K::network("SFTP"),
                           "nas",
                           "sftp://anna@nas/"},
                      Case{"gvfsPhoneIsAnExternalDevice",
                           {"{dev} / {at} rw - fuse.gvfsd-fuse gvfsd-fuse rw"},
                           "mtp:host=Pixel/Interner Speicher",
                           K::external(),
                           "Interner Speicher"},
                      Case{"ext4OnUsb",
                           {"{dev} / {at} rw - ext4 /dev/sdb1 rw"},
                           "Filme",
                           K::external(),
                           "vol",
                           std::nullopt,
                           false,
                           {".Trashes"},
                           usbDisk},
                      Case{"removableCard",
                           {"{dev} / {at} rw - ext4 /dev/mmcblk1p1 rw"},
                           "",
                           K::external(),
                           "vol",
                           std::nullopt,
                           false,
                           {},
                           cardDisk,
                           "1"},
                      Case{"internalDisk",
                           {"{dev} / {at} rw - ext4 /dev/sda1 rw"},
                           "Filme",
                           K::local(),
                           "vol",
                           std::nullopt,
                           false,
                           {"#recycle"},
                           sataDisk},
                      Case{"btrfsFoundByDeviceName",
                           {"0:45 / {at} rw - btrfs /dev/sdc2 rw"},
                           "",
                           K::external(),
                           "vol",
                           std::nullopt,
                           false,
                           {},
                           usbDisk},
                      Case{"tmpfs", {"{dev} / {at} rw - tmpfs tmpfs rw"}, "x", K::local(), "vol"},
                      Case{"unknownTypeIsNeverNetwork",
                           {"{dev} / {at} rw - exfat /dev/sdd1 rw"},
                           "nfs/smb",
                           K::local(),
                           "vol"},
                      Case{"escapedBlanks",
                           {"{dev} / {at}/Meine\\040Filme rw - cifs //nas/Meine\\040Filme rw"},
                           "Meine Filme/Urlaub",
                           K::network("SMB"),
                           "Meine Filme",
                           "smb://nas/Meine Filme"},
                      Case{"bindMountOfAShareFolder",
                           {"{dev} / {at}/share rw - cifs //nas/videos rw",
                            "{dev} /Filme {at}/bind rw - cifs //nas/videos rw"},
                           "bind/x",
                           K::network("SMB"),
                           "videos",
                           "smb://nas/videos",
                           true,
                           {"share/.recycle"}},
                      Case{"longestPrefixWins",
                           {"{dev} / / rw - ext4 /dev/vda rw", "{dev} / {at}/nas rw - nfs nas:/v rw",
                            "{dev} / {at}/nas/lokal rw - ext4 "
                            "/dev/vdb rw"},
                           "nas/a",
                           K::network("NFS"),
                           "v",
                           "nfs://nas/v"},
                      Case{"longestPrefixWinsInside",
                           {"{dev} / / rw - ext4 /dev/vda rw", "{dev} / {at}/nas rw - nfs nas:/v rw",
                            "{dev} / {at}/nas/lokal rw - ext4 "
                            "/dev/vdb rw"},
                           "nas/lokal/b",
                           K::local(),
                           "lokal"},
                      Case{"laterMountOverTheSamePlaceWins",
                           {"{dev} / {at} rw - ext4 /dev/vdb rw", "{dev} / {at} rw - cifs //nas/oben rw"},
                           "",
                           K::network("SMB"),
                           "oben",
                           "smb://nas/oben"},
                      Case{"deviceBeatsAPathOfAnotherDevice",
                           {"{dev} / / rw - ext4 /dev/vda rw", "0:999 / {at} rw - nfs4 nas:/v rw"},
                           "x",
                           K::local(),
                           "x"},
                      Case{"missingFolderInsideAShare",
                           {"{dev} / {at} rw - cifs //nas/videos rw"},
                           "missing/weg",
                           K::network("SMB"),
                           "videos",
                           "smb://nas/videos"},
                      Case{"missingFolderElsewhere",
                           {"{dev} / {at}/nas rw - cifs //nas/videos rw"},
                           "missing",
                           K::local(),
                           "missing"},
                      Case{"emptyMountTable", {}, "x", K::local(), "x"}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(StorageLocation, Titles) {
    // The outer parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ((StorageLocation{K::local(), "v"}.title()), "Lokal");
    EXPECT_EQ((StorageLocation{K::external(), "v"}.title()), "Lokal (extern)");
    StorageLocation share{K::network("SMB"), "v"};
    EXPECT_EQ(share.title(), "Netzwerk (SMB)");
    EXPECT_TRUE(share.isNetwork());
    EXPECT_FALSE((StorageLocation{K::external(), "v"}.isNetwork()));
}

TEST(StorageLocation, ParsesTheRealMountTable) {
    // The real system: /proc/self/mountinfo lists the root, and the temporary folder is not a share.
    TempDir dir;
    // Without a sources argument the running system is read, so this test needs a temporary folder
    // that is not on a network mount.
    StorageLocation location = StorageLocation::detect(dir.path());
    EXPECT_FALSE(location.isNetwork());
    EXPECT_FALSE(platform::parseMountInfo(testsupport::readFile("/proc/self/mountinfo")).empty());
}

// A mount table that cannot be read must not make a share look like a local disk: statfs tells
// the local types, and whatever it cannot place counts as a share.
TEST(StorageLocation, WithoutAReadableMountTableOnlyKnownLocalTypesAreLocal) {
    TempDir dir;
    platform::VolumeSources unreadable;
    // This file is never created, so reading it fails. That differs from emptyMountTable, where a
    // table is supplied but has no lines.
    unreadable.mountInfoFile = dir / "no-mountinfo";
    unreadable.sysfsRoot = dir / "sys";
    EXPECT_FALSE(StorageLocation::detect(dir.path(), unreadable).isNetwork());
    // statfs fails for a path that does not exist, so the answer has to come from the nearest
    // existing parent, here the temporary folder. Taking the failure for an unknown type would
    // turn the folder into a share.
    EXPECT_FALSE(StorageLocation::detect(dir / "not" / "made" / "yet", unreadable).isNetwork());
    // procfs stands for every type that is neither known local nor a known share.
    EXPECT_EQ(StorageLocation::detect("/proc/self", unreadable).kind, K::network("unbekannt"));
}

TEST(Mounts, SkipsMalformedLinesAndKeepsOptionalFields) {
    auto mounts = platform::parseMountInfo("garbage\n"
                                           "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 shared:2 - ext3 "
                                           "/dev/root rw,errors=continue\n"
                                           "37 35 x:y / /a rw - ext4 /dev/a rw\n"
                                           "38 35 1:2 / relative rw - ext4 /dev/a rw\n"
                                           "39 35 1:2 / /no-type rw\n"
                                           "40 35 0:50 / /back\\134slash rw - tmpfs tmpfs rw");
    // Stops the test on a wrong count, since the checks below index into the vector.
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].device, (platform::DeviceId{98, 0}));
    EXPECT_EQ(mounts[0].root, "/mnt1");
    EXPECT_EQ(mounts[0].mountPoint, "/mnt/parent");
    EXPECT_EQ(mounts[0].fsType, "ext3");
    EXPECT_EQ(mounts[0].source, "/dev/root");
    EXPECT_EQ(mounts[0].superOptions, "rw,errors=continue");
    // The parser sees the four characters \134, the octal code of a backslash (92), and must turn
    // them into one character.
    EXPECT_EQ(mounts[1].mountPoint, "/back\\slash");
}

TEST(Mounts, PathIsWithinComparesWholeComponents) {
    EXPECT_TRUE(platform::pathIsWithin("/mnt/nas/a", "/mnt/nas"));
    // A folder lies within itself, and a slash at the end of the parent makes no difference.
    EXPECT_TRUE(platform::pathIsWithin("/mnt/nas", "/mnt/nas/"));
    EXPECT_TRUE(platform::pathIsWithin("/x", "/"));
    // As plain text "/mnt/nas" is a prefix of "/mnt/nas2/a", but the next character is "2" and not
    // a slash. Without that check a folder could be assigned to the mount of a similarly named
    // neighbour.
    EXPECT_FALSE(platform::pathIsWithin("/mnt/nas2/a", "/mnt/nas"));
    EXPECT_FALSE(platform::pathIsWithin("/mnt", "/mnt/nas"));
}

} // namespace
