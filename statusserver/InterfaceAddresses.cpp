/*
 * Lists the addresses of this computer's network interfaces and builds from them the URLs under
 * which the status page can be reached. interfaceAddresses asks the system and reports every IPv4
 * and IPv6 address with its flags; pageURLs then picks those worth showing.
 */
#include "statusserver/InterfaceAddresses.h"

#include "platform/HostNames.h"
#include "platform/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

std::vector<InterfaceAddress> interfaceAddresses() {
    std::vector<InterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // A failed query looks the same as a computer without interfaces: an empty list.
        return result;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // The system also lists interfaces that have no address.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) {
            continue;
        }
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        char host[NI_MAXHOST] = {};
        // NI_NUMERICHOST formats the address as digits, without a name lookup that could block.
        if (getnameinfo(entry->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
            continue;
        }
        InterfaceAddress address;
        address.interface = entry->ifa_name != nullptr ? entry->ifa_name : "";
        address.up = (entry->ifa_flags & IFF_UP) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        address.ipv4 = family == AF_INET;
        address.host = platform::validUtf8(std::string_view(host, strnlen(host, sizeof host)));
        result.push_back(std::move(address));
    }
    // Safe only after the loop, since the entries belong to this list; the results hold copies.
    freeifaddrs(list);
    return result;
}

std::vector<std::string> pageURLs(int port, const std::optional<std::string>& localHostName,
                                  const std::vector<InterfaceAddress>& addresses) {
    // The name comes first, then the addresses in interface order. A local name and one active
    // interface with an IPv4 and an IPv6 address give two URLs.
    std::vector<std::string> hosts;
    if (localHostName && !localHostName->empty()) {
        hosts.push_back(*localHostName);
    }
    for (const InterfaceAddress& address : addresses) {
        if (!address.up || address.loopback || !address.ipv4 || address.host.starts_with("169.254.")) {
            continue;
        }
        // Two interfaces may carry the same address; it is shown once.
        if (std::find(hosts.begin(), hosts.end(), address.host) == hosts.end()) {
            hosts.push_back(address.host);
        }
    }
    std::vector<std::string> urls;
    for (const std::string& host : hosts) {
        urls.push_back(fmt::format("http://{}:{}", host, port));
    }
    return urls;
}

std::vector<std::string> pageURLs(int port) {
    return pageURLs(port, platform::localHostName(), interfaceAddresses());
}
