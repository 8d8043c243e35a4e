#pragma once

#include "platform/Mounts.h"

#include <filesystem>
#include <optional>
#include <string>

// The kind of volume a folder lies on: the conversion job encodes locally and swaps under the
// journal on network volumes; the views warn when a share keeps no recycle bin.
struct StorageLocation {
    class Kind {
    public:
        enum class Case { network, local, external };

        static Kind network(std::string protocolName) { return Kind(Case::network, std::move(protocolName)); }
        static Kind local() { return Kind(Case::local, {}); }
        static Kind external() { return Kind(Case::external, {}); }

        Case which() const { return case_; }
        bool isNetwork() const { return case_ == Case::network; }
        // The protocol's display name ("SMB", "NFS", "SFTP", "WebDAV", "FTP"); empty unless network.
        const std::string& protocolName() const { return protocol_; }

        bool operator==(const Kind&) const = default;

    private:
        Kind(Case c, std::string protocol) : case_(c), protocol_(std::move(protocol)) {}
        Case case_;
        std::string protocol_;
    };

    Kind kind = Kind::local();
    // The volume's name, or the folder's own name when the volume has none.
    std::string volumeName;
    // The share's address for remounting ("smb://nas/videos"), when known.
    std::optional<std::string> remoteURL;
    // Network volumes only: a known recycle-bin folder exists at the share's root.
    bool hasRecycleBin = false;

    // "Lokal", "Lokal (extern)", "Netzwerk (SMB)".
    std::string title() const;
    bool isNetwork() const { return kind.isNetwork(); }

    // The volume that holds `folder`. Never fails: what cannot be found out counts as local.
    // May block on a dead network mount: call it off the main thread.
    static StorageLocation detect(const std::filesystem::path& folder);
    static StorageLocation detect(const std::filesystem::path& folder,
                                  const platform::VolumeSources& sources);
};
