/*
 * Classifies the volume behind a folder as local, external or a network share, and works out its
 * display name, remote URL and whether it has a recycle bin. The folder is resolved to a real path
 * and matched against the mount table, and the mount's file-system type then picks the route: gvfs
 * mounts are read from their folder name, listed network types from the mount source, and the rest
 * are checked for removability. The statfs magic is consulted only when the mount table is empty.
 * Parsing helpers return nullopt or an empty string for what they cannot read, and the callers
 * then keep the value set earlier.
 */
#include "engine/publish/StorageLocation.h"

#include <algorithm>
#include <array>
#include <linux/magic.h>
#include <map>
#include <string_view>
#include <sys/vfs.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view gvfsType = "fuse.gvfsd-fuse";

// File-system types of network shares and the protocols they speak.
std::optional<std::string> protocolOfType(std::string_view type) {
    // The transparent comparator lets find take the string_view without building a string. Types
    // are matched whole, so "nfs" does not cover "nfs4". A type missing here yields nullopt, and a
    // mount of that type then goes on to the removable check instead of counting as a share.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"nfs", "NFS"},
        {"nfs4", "NFS"},
        {"cifs", "SMB"},
        {"smb3", "SMB"},
        {"smbfs", "SMB"},
        {"fuse.sshfs", "SFTP"},
        {"davfs", "WebDAV"},
        {"fuse.davfs", "WebDAV"},
        {"fuse.davfs2", "WebDAV"},
        {"fuse.curlftpfs", "FTP"},
        {"9p", "9P"},
    };
    auto it = table.find(type);
    if (it == table.end()) {
        return std::nullopt;
    }
    return it->second;
}

// A gvfs mount names its protocol and server in the first folder below the gvfs mount point:
// "smb-share:server=nas,share=videos", "sftp:host=nas,user=anna".
struct GvfsShare {
    std::string scheme;
    std::map<std::string, std::string, std::less<>> keys;
    fs::path root;
};

// Splits the first folder below the mount point at its first colon. For
// "smb-share:server=nas,share=videos" the scheme is "smb-share", the keys are server=nas and
// share=videos, and the root is that folder itself.
std::optional<GvfsShare> gvfsShare(const fs::path& path, const fs::path& mountPoint) {
    fs::path relative = path.lexically_relative(mountPoint);
    // The mount point itself gives "." and a path outside it "..": neither lies inside a share.
    if (relative.empty() || *relative.begin() == "." || *relative.begin() == "..") {
        return std::nullopt;
    }
    std::string first = relative.begin()->string();
    auto colon = first.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    GvfsShare share;
    share.scheme = first.substr(0, colon);
    share.root = mountPoint / first;
    // A view into `first`, which outlives the loop; keys and values are copied into the map.
    std::string_view rest = std::string_view(first).substr(colon + 1);
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view pair = rest.substr(0, comma);
        auto equals = pair.find('=');
        // A piece without an equals sign is skipped; when a key comes twice, the later value wins.
        if (equals != std::string_view::npos) {
            share.keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
        }
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return share;
}

std::string keyOr(const GvfsShare& share, std::string_view key) {
    auto it = share.keys.find(key);
    return it == share.keys.end() ? std::string() : it->second;
}

struct GvfsProtocol {
    std::string_view scheme;
    std::string_view name; // empty: a local device reached through gvfs
    std::string_view urlScheme;
};

// The array size has to grow with the list. A size larger than the list would leave blank entries,
// whose empty scheme and name would match a folder name beginning with a colon and class it as
// external.
constexpr std::array<GvfsProtocol, 12> gvfsProtocols{{
    {"smb-share", "SMB", "smb"},
    {"smb-server", "SMB", "smb"},
    {"nfs", "NFS", "nfs"},
    {"afp-volume", "AFP", "afp"},
    {"sftp", "SFTP", "sftp"},
    {"dav", "WebDAV", "http"},
    {"davs", "WebDAV", "https"},
    {"ftp", "FTP", "ftp"},
    {"ftps", "FTP", "ftps"},
    {"mtp", "", ""},
    {"gphoto2", "", ""},
    {"afc", "", ""},
}};

// A path ending in a slash has an empty filename, so "/mnt/nas/" is first cut to "/mnt/nas" and
// gives "nas". The root has no name at all and comes back as "/".
std::string lastComponent(const fs::path& path) {
    fs::path p = path;
    while (!p.empty() && p.filename().empty() && p.has_relative_path()) {
        p = p.parent_path();
    }
    std::string name = p.filename().string();
    return name.empty() ? p.string() : name;
}

// "//nas/videos", "nas:/export/videos", "anna@nas:/srv/videos", "https://nas/dav/" -> "videos", "dav";
// the host when there is no path.
std::string shareName(std::string_view source) {
    std::string_view rest = source;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest = rest.substr(scheme + 3);
        auto slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        rest = path.find_first_not_of('/') == std::string_view::npos ? host : path;
    } else if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
    } else if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        std::string_view path = rest.substr(colon + 1);
        // With nothing but slashes after the colon, the part before it is kept: "anna@nas:/"
        // becomes "anna@nas", and the user is cut off below to leave "nas".
        rest = path.find_first_not_of('/') == std::string_view::npos ? rest.substr(0, colon) : path;
    }
    while (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    auto slash = rest.rfind('/');
    std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    // Only a name that came without any slash can be a host with a user before it; an @ in a
    // folder name stays.
    if (auto at = name.find('@'); at != std::string_view::npos && slash == std::string_view::npos) {
        name = name.substr(at + 1);
    }
    return std::string(name);
}

std::optional<std::string> remoteURLOf(std::string_view type, std::string_view source) {
    std::string s(source);
    if (auto hash = s.find('#'); hash != std::string::npos && s.find("://") != std::string::npos) {
        s = s.substr(hash + 1); // "curlftpfs#ftp://nas/"
    }
    if (s.find("://") != std::string::npos) {
        return s;
    }
    std::string protocol = protocolOfType(type).value_or("");
    if (protocol == "SMB" && s.rfind("//", 0) == 0) {
        return "smb:" + s;
    }
    auto colon = s.find(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    std::string host = s.substr(0, colon);
    std::string path = s.substr(colon + 1);
    if (path.empty() || path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    if (protocol == "NFS") {
        return "nfs://" + host + path;
    }
    if (protocol == "SFTP") {
        return "sftp://" + host + path;
    }
    return std::nullopt;
}

// The names are looked up only directly in `root`, so callers pass the top of the share where they
// know it. A symbolic link counts without being followed, and a lookup error counts as absent.
bool hasRecycleBinAt(const fs::path& root) {
    for (const char* name : {".recycle", "#recycle", "@Recycle", ".Trashes"}) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(root / name, ec))) {
            return true;
        }
    }
    return false;
}

// Without a readable mount table the file-system magic of statfs is all there is. Only the types
// known to live on a local device count as local; anything else (FUSE, whose kind only the mount
// table names, or a type unknown here) counts as a share: encoding locally and swapping under the
// journal is safe on any volume, encoding in place on a share is not.
struct StatfsKind {
    std::string networkType; // a type of the table above ("nfs", "cifs"), or empty
    std::string protocol;    // the protocol shown when the volume counts as a share; empty: local
};

StatfsKind kindFromStatfs(const fs::path& path) {
    struct statfs st {};
    fs::path probe = path;
    // Any statfs error moves the probe one level up, not just a missing folder. The walk ends when
    // no relative part is left, and the volume then counts as an unknown share.
    while (::statfs(probe.c_str(), &st) != 0) {
        if (!probe.has_relative_path()) {
            return {"", "unbekannt"};
        }
        probe = probe.parent_path(); // a folder not made yet: its nearest existing parent
    }
    // Some magics have bit 31 set and would be negative in a signed 32-bit f_type; the cast makes
    // them compare equal to the unsigned constants.
    switch (static_cast<unsigned long>(st.f_type)) {
    case NFS_SUPER_MAGIC:
        return {"nfs", "NFS"};
    case 0xFF534D42UL: // CIFS_SUPER_MAGIC
        return {"cifs", "SMB"};
    case 0xFE534D42UL: // SMB2_SUPER_MAGIC
        return {"smb3", "SMB"};
    case SMB_SUPER_MAGIC:
        return {"smbfs", "SMB"};
    case V9FS_MAGIC:
        return {"9p", "9P"};
    case FUSE_SUPER_MAGIC:
        return {"", "FUSE"};
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case 0x5346544EUL: // NTFS_SB_MAGIC
    case 0x7366746EUL: // NTFS3_SUPER_MAGIC
    case 0x2FC12FC1UL: // ZFS
    case OVERLAYFS_SUPER_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case UDF_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case 0x482BUL: // HFSPLUS_SUPER_MAGIC
    case REISERFS_SUPER_MAGIC:
    case 0x3153464AUL: // JFS_SUPER_MAGIC
    case NILFS_SUPER_MAGIC:
    case 0xCA451A4EUL: // BCACHEFS_SUPER_MAGIC
        return {"", ""};
    default:
        return {"", "unbekannt"};
    }
}

void classifyGvfsShare(StorageLocation& location, const GvfsShare& share) {
    auto protocol = std::find_if(gvfsProtocols.begin(), gvfsProtocols.end(),
                                 [&](const GvfsProtocol& p) { return p.scheme == share.scheme; });
    if (protocol == gvfsProtocols.end()) {
        // A protocol we do not know by name: still a share reached over gvfs.
        location.kind = StorageLocation::Kind::network(share.scheme);
        location.volumeName = share.scheme;
        location.hasRecycleBin = hasRecycleBinAt(share.root);
        return;
    }
    // The volume keeps the name taken from the folder, and no recycle bin is looked for.
    if (protocol->name.empty()) {
        location.kind = StorageLocation::Kind::external();
        return;
    }
    std::string host = keyOr(share, "host");
    if (host.empty()) {
        host = keyOr(share, "server");
    }
    std::string user = keyOr(share, "user");
    std::string shareKey = keyOr(share, "share");
    std::string prefix = keyOr(share, "prefix");
    location.kind = StorageLocation::Kind::network(std::string(protocol->name));
    // The share's name is preferred, then the host, then the scheme, so the name is not empty
    // unless the scheme is too.
    location.volumeName = !shareKey.empty() ? shareKey : !host.empty() ? host : share.scheme;
    if (!host.empty()) {
        std::string url = std::string(protocol->urlScheme) + "://" + (user.empty() ? "" : user + "@") + host +
                          "/" + shareKey;
        if (!prefix.empty()) {
            url += prefix.front() == '/' ? prefix.substr(1) : prefix;
        }
        location.remoteURL = url;
    }
    location.hasRecycleBin = hasRecycleBinAt(share.root);
}

StorageLocation detectUnchecked(const fs::path& folder, const platform::VolumeSources& sources) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    if (ec) {
        absolute = folder;
    }
    // Links are resolved in the part of the path that exists, so that the mount found is the one
    // holding the data, not the one holding the link.
    fs::path path = fs::weakly_canonical(absolute, ec);
    if (ec) {
        path = absolute.lexically_normal();
    }

    StorageLocation location;
    location.volumeName = lastComponent(path);

    auto device = platform::deviceOf(path);
    auto mounts = sources.mounts();
    const platform::MountEntry* mount = platform::findMount(mounts, path, device);

    std::string type;
    if (mount != nullptr) {
        type = mount->fsType;
    } else if (mounts.empty()) {
        StatfsKind found = kindFromStatfs(path);
        // FUSE and unknown types have a protocol to show but no type for the table, so they are
        // settled here. The share's root is unknown without a mount, so the recycle bin is looked
        // for in the folder itself.
        if (found.networkType.empty() && !found.protocol.empty()) {
            location.kind = StorageLocation::Kind::network(found.protocol);
            location.hasRecycleBin = hasRecycleBinAt(folder);
            return location;
        }
        type = found.networkType;
        if (type.empty() && device && sources.isRemovable(*device, "")) {
            location.kind = StorageLocation::Kind::external();
        }
    }

    if (mount != nullptr && type == gvfsType) {
        // At the gvfs mount point itself there is no share to read, and the location keeps its
        // initial kind.
        if (auto share = gvfsShare(path, mount->mountPoint)) {
            classifyGvfsShare(location, *share);
        }
        return location;
    }

    if (auto protocol = protocolOfType(type)) {
        location.kind = StorageLocation::Kind::network(*protocol);
        fs::path shareRoot = folder;
        if (mount != nullptr) {
            if (std::string name = shareName(mount->source); !name.empty()) {
                location.volumeName = name;
            } else if (mount->mountPoint != "/") {
                location.volumeName = lastComponent(mount->mountPoint);
            }
            location.remoteURL = remoteURLOf(type, mount->source);
            // A bind mount of a folder of the share: the share's root is where all of it is mounted.
            shareRoot = mount->mountPoint;
            if (mount->root != "/") {
                // A mount with root "/" on the same device shows the whole share. If there are
                // several, the last one listed wins; if there is none, the bind mount's own mount
                // point stays.
                for (const auto& m : mounts) {
                    if (m.device == mount->device && m.root == "/") {
                        shareRoot = m.mountPoint;
                    }
                }
            }
        }
        location.hasRecycleBin = hasRecycleBinAt(shareRoot);
        return location;
    }

    if (mount != nullptr) {
        // For the root file system the folder's own name says more than "/", so it is kept.
        if (mount->mountPoint != "/") {
            location.volumeName = lastComponent(mount->mountPoint);
        }
        std::string deviceName;
        // "/dev/sdb1" gives "sdb1"; a source that is not a device node, such as "tmpfs", leaves
        // the name empty.
        if (mount->source.rfind("/dev/", 0) == 0) {
            deviceName = fs::path(mount->source).filename().string();
        }
        if (sources.isRemovable(mount->device, deviceName)) {
            location.kind = StorageLocation::Kind::external();
        }
    }
    return location;
}

} // namespace

std::string StorageLocation::title() const {
    switch (kind.which()) {
    case Kind::Case::local:
        return "Lokal";
    case Kind::Case::external:
        return "Lokal (extern)";
    case Kind::Case::network:
        return "Netzwerk (" + kind.protocolName() + ")";
    }
    return "Lokal";
}

StorageLocation StorageLocation::detect(const fs::path& folder) {
    return detect(folder, platform::VolumeSources::current());
}

// An exception during detection does not reach the caller from the attempt itself: the half-filled
// result is dropped and a fresh location carries only the folder's name.
StorageLocation StorageLocation::detect(const fs::path& folder, const platform::VolumeSources& sources) {
    try {
        return detectUnchecked(folder, sources);
    } catch (const std::exception&) {
        // Out of memory or a path the library refuses: nothing about the volume is known.
        StorageLocation location;
        location.volumeName = lastComponent(folder);
        return location;
    }
}
