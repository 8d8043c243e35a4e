#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names of this computer as people and the local network know it.
namespace platform {

// The host name (gethostname); "" when the system gives none.
std::string hostName();

// The name under which the local network's mDNS finds this computer: the host name's first label in
// lower case followed by ".local"; none without a host name.
std::optional<std::string> localHostName();
std::optional<std::string> localHostName(std::string_view hostName);

// The resolver's search domains ("search" and "domain" lines of a resolv.conf text), lower case,
// without a trailing dot, each once. A router usually hands out its own ("fritz.box").
std::vector<std::string> searchDomains(std::string_view resolvConf);
// The same from the file; none when it cannot be read.
std::vector<std::string> readSearchDomains(const std::filesystem::path& resolvConf = "/etc/resolv.conf");

// Every name on the lines of a hosts text that name this computer (its host name or that name's
// first label), in lower case: where the fully qualified name usually is ("127.0.1.1 pc.example.org pc").
std::vector<std::string> hostsFileNames(std::string_view hosts, std::string_view hostName);
// The same from the file; none when it cannot be read.
std::vector<std::string> readHostsFileNames(std::string_view hostName, const std::filesystem::path& hosts = "/etc/hosts");

// The name to show for this computer: PRETTY_HOSTNAME of /etc/machine-info, else the host name; ""
// when there is neither. Read once per run, at first use.
std::string computerName();
// The same from the text of a machine-info file (shell-style assignments, values optionally quoted).
std::string computerName(std::string_view machineInfo, std::string_view hostName);

} // namespace platform
