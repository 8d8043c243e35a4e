#pragma once

#include <optional>
#include <string>
#include <string_view>

// The names of this computer as people and the local network know it.
namespace platform {

// The host name (gethostname); "" when the system gives none.
std::string hostName();

// The name under which the local network's mDNS finds this computer: the host name's first label in
// lower case followed by ".local"; none without a host name.
std::optional<std::string> localHostName();
std::optional<std::string> localHostName(std::string_view hostName);

// The name to show for this computer: PRETTY_HOSTNAME of /etc/machine-info, else the host name; ""
// when there is neither. Read once per run, at first use.
std::string computerName();
// The same from the text of a machine-info file (shell-style assignments, values optionally quoted).
std::string computerName(std::string_view machineInfo, std::string_view hostName);

} // namespace platform
