#pragma once

#include "statusserver/InterfaceAddresses.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who may read the status page. The document names the user's folders and files, so it is served
// only inside the home network, and only under this computer's own names.

// Loopback, private IPv4 (10/8, 172.16/12, 192.168/16), link-local (169.254/16, fe80::/10) and
// unique-local IPv6 (fc00::/7), also in IPv4-mapped form; false for anything else and for text that
// is no numeric address.
bool isHomeNetworkPeer(std::string_view numericAddress);

// Whether the address lies in the subnet of one of these interface addresses (of an interface that
// is up): a phone on the same network, also where that network is no private range (a provider's
// IPv4 LAN, a global IPv6 prefix). Subnets without a prefix, or with prefix 0, count for nothing.
bool isOnOwnSubnet(std::string_view numericAddress, const std::vector<InterfaceAddress>& own);

// Where the names of this computer are read from.
struct NameFiles {
    std::filesystem::path resolvConf = "/etc/resolv.conf";
    std::filesystem::path hosts = "/etc/hosts";
};

// The names a request may address this computer by.
struct LocalNames {
    std::string hostName;                   // as gethostname gives it
    std::vector<std::string> addresses;     // numeric, every interface and family
    std::vector<std::string> searchDomains; // the resolver's ("fritz.box")
    std::vector<std::string> hostsNames;    // the hosts file's names of this computer (its full name)

    static LocalNames read(const std::vector<InterfaceAddress>& interfaces, const NameFiles& files = {});
};

// Whether a Host header names this computer: "localhost", its host name, that name's first label,
// its ".local" name, the first label under each search domain, a name of the hosts file's lines of
// this computer, one of its addresses or any loopback address; each with or without ":port".
// Anything else (a foreign name that resolves here, as in DNS rebinding) is refused.
bool isOwnHost(std::string_view host, int port, const LocalNames& names);

// The two checks over this computer's interfaces and names as they are now: read again when the
// last reading is older than `refresh`, so that a change of network is followed within it.
class HomeNetworkGuard {
public:
    struct Sources {
        std::function<std::vector<InterfaceAddress>()> interfaces = [] { return interfaceAddresses(); };
        NameFiles files;
        std::chrono::milliseconds refresh{1000};
    };

    HomeNetworkGuard();
    explicit HomeNetworkGuard(Sources sources);

    // A home network peer (isHomeNetworkPeer) or one on a subnet of this computer.
    bool acceptsPeer(std::string_view numericAddress);
    // isOwnHost for this computer.
    bool acceptsHost(std::string_view host, int port);

private:
    void readIfOld();

    Sources sources_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> readAt_;
    std::vector<InterfaceAddress> interfaces_;
    LocalNames names_;
};
