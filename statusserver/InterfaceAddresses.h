#pragma once

#include <optional>
#include <string>
#include <vector>

// This computer's network addresses, and the addresses under which a phone reaches the status page.

struct InterfaceAddress {
    std::string interface; // "eth0", "wlp2s0"
    bool up = false;
    bool loopback = false;
    bool ipv4 = false;
    std::string host;      // numeric: "192.168.1.20", "fe80::1%eth0"
    int prefixLength = -1; // of the subnet on this interface (from its netmask); -1 when unknown

    bool operator==(const InterfaceAddress&) const = default;
};

// Every address of every interface (IPv4 and IPv6) with its subnet's prefix, in the system's order;
// empty when the list cannot be read.
std::vector<InterfaceAddress> interfaceAddresses();

// "http://<host>:<port>" for the local host name (when there is one) and then for each IPv4 address
// of an interface that is up and not loopback, link-local ones (169.254.) left out, each address once.
std::vector<std::string> pageURLs(int port, const std::optional<std::string>& localHostName,
                                  const std::vector<InterfaceAddress>& addresses);
// The same for this computer now.
std::vector<std::string> pageURLs(int port);
