#pragma once

#include "statusserver/InterfaceAddresses.h"

#include <string>
#include <string_view>
#include <vector>

// Who may read the status page. The document names the user's folders and files, so it is served
// only inside the home network, and only under this computer's own names.

// Loopback, private IPv4 (10/8, 172.16/12, 192.168/16), link-local (169.254/16, fe80::/10) and
// unique-local IPv6 (fc00::/7), also in IPv4-mapped form; false for anything else and for text that
// is no numeric address.
bool isHomeNetworkPeer(std::string_view numericAddress);

// The names a request may address this computer by.
struct LocalNames {
    std::string hostName;               // as gethostname gives it
    std::vector<std::string> addresses; // numeric, every interface and family

    static LocalNames current();
};

// Whether a Host header names this computer: "localhost", its host name, that name's first label,
// its ".local" name, one of its addresses or any loopback address; each with or without ":port".
// Anything else (a foreign name that resolves here, as in DNS rebinding) is refused.
bool isOwnHost(std::string_view host, int port, const LocalNames& names);
