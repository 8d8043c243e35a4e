/*
 * Turns the system's interface list into plain address records and those records into the web
 * addresses at which a page on a given port can be opened. The one-argument pageURLs() joins the
 * two halves: it takes a fresh snapshot of the interfaces and passes it, with the local host name,
 * to the overload that filters. That overload asks the system nothing, so its result depends on
 * its arguments alone.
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
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// The leading one bits of a netmask of the address family `family`; -1 without one.
int prefixLength(const sockaddr* netmask, int family) {
    if (netmask == nullptr) {
        return -1;
    }
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    if (family == AF_INET) {
        bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr);
        size = 4;
    } else if (family == AF_INET6) {
        bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(netmask)->sin6_addr);
        size = 16;
    } else {
        return -1;
    }
    int length = 0;
    for (std::size_t i = 0; i < size; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((bytes[i] & (1u << bit)) == 0) {
                return length;
            }
            ++length;
        }
    }
    return length;
}

} // namespace

std::vector<InterfaceAddress> interfaceAddresses() {
    std::vector<InterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // A failed query looks to the caller like a machine without addresses.
        return result;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs() may list an interface that has no address.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) {
            continue;
        }
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        char host[NI_MAXHOST] = {};
        // NI_NUMERICHOST keeps this to formatting, with no name lookup that could block.
        if (getnameinfo(entry->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
            continue;
        }
        InterfaceAddress address;
        address.interface = entry->ifa_name != nullptr ? entry->ifa_name : "";
        address.up = (entry->ifa_flags & IFF_UP) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        address.ipv4 = family == AF_INET;
        address.host = platform::validUtf8(std::string_view(host, strnlen(host, sizeof host)));
        address.prefixLength = prefixLength(entry->ifa_netmask, family);
        result.push_back(std::move(address));
    }
    freeifaddrs(list);
    return result;
}

std::vector<std::string> pageURLs(int port, const std::optional<std::string>& localHostName,
                                  const std::vector<InterfaceAddress>& addresses) {
    std::vector<std::string> hosts;
    if (localHostName && !localHostName->empty()) {
        hosts.push_back(*localHostName);
    }
    for (const InterfaceAddress& address : addresses) {
        // Self-assigned 169.254 addresses are left out too; with IPv6 skipped, no host from this
        // list needs brackets in its URL.
        if (!address.up || address.loopback || !address.ipv4 || address.host.starts_with("169.254.")) {
            continue;
        }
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
