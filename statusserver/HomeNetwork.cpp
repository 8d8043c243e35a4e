/*
 * Decides whether a client's address belongs to the home network and whether the Host header it
 * sent names this computer. Both checks turn address text into bytes first, so that different
 * spellings of one address compare equal. The free functions work purely on what they are given;
 * the guard supplies them with this computer's interfaces and names, which it caches for a short
 * time under a mutex.
 */
#include "statusserver/HomeNetwork.h"

#include "platform/HostNames.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include <arpa/inet.h>

namespace {

// For IPv4 the address is in the first four bytes and the other twelve are not part of it.
struct IpAddress {
    bool v4 = false;
    std::uint8_t bytes[16] = {};
};

// A numeric IPv4 or IPv6 address; an IPv6 zone ("%eth0") is ignored, an IPv4-mapped one becomes IPv4.
std::optional<IpAddress> parseAddress(std::string_view text) {
    // inet_pton needs a terminated string, which a string_view does not promise, hence the copy.
    // Without a "%" the whole text is taken.
    const std::string plain(text.substr(0, text.find('%')));
    IpAddress address;
    if (inet_pton(AF_INET, plain.c_str(), address.bytes) == 1) {
        address.v4 = true;
        return address;
    }
    if (inet_pton(AF_INET6, plain.c_str(), address.bytes) != 1) {
        return std::nullopt;
    }
    static const std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address.bytes, mapped, sizeof mapped) == 0) {
        std::memmove(address.bytes, address.bytes + 12, 4);
        std::memset(address.bytes + 4, 0, 12);
        address.v4 = true;
    }
    return address;
}

bool sameAddress(const IpAddress& a, const IpAddress& b) {
    return a.v4 == b.v4 && std::memcmp(a.bytes, b.bytes, a.v4 ? 4 : 16) == 0;
}

bool isLoopback(const IpAddress& a) {
    if (a.v4) {
        return a.bytes[0] == 127;
    }
    static const std::uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(a.bytes, one, 16) == 0;
}

std::string lowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

} // namespace

bool isHomeNetworkPeer(std::string_view numericAddress) {
    const std::optional<IpAddress> address = parseAddress(numericAddress);
    if (!address) {
        return false;
    }
    const std::uint8_t* b = address->bytes;
    if (isLoopback(*address)) {
        return true;
    }
    if (address->v4) {
        // The mask keeps the upper four bits of the second byte: 172.20.x.x gives 20 & 0xf0 = 16
        // and matches, 172.32.x.x gives 32 and does not.
        return b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168) ||
               (b[0] == 169 && b[1] == 254);
    }
    // The first mask accepts a leading byte of fc or fd; the second accepts fe80 to febf, as just
    // the top two bits of the second byte count.
    return (b[0] & 0xfe) == 0xfc || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80);
}

bool isOnOwnSubnet(std::string_view numericAddress, const std::vector<InterfaceAddress>& own) {
    const std::optional<IpAddress> peer = parseAddress(numericAddress);
    if (!peer) {
        return false;
    }
    for (const InterfaceAddress& interface : own) {
        if (!interface.up || interface.prefixLength <= 0) {
            continue;
        }
        const std::optional<IpAddress> address = parseAddress(interface.host);
        // Families must match, and the prefix may not be longer than the address, which also
        // bounds the byte comparison below.
        if (!address || address->v4 != peer->v4 || interface.prefixLength > (address->v4 ? 32 : 128)) {
            continue;
        }
        // A /20 prefix has 2 whole bytes and 4 remaining bits, so the mask is 0xf0 and the third
        // byte is compared in its upper half.
        const int whole = interface.prefixLength / 8;
        const int rest = interface.prefixLength % 8;
        if (std::memcmp(address->bytes, peer->bytes, static_cast<std::size_t>(whole)) != 0) {
            continue;
        }
        const auto mask = static_cast<std::uint8_t>(0xff << (8 - rest));
        // rest has to be tested first: with a /128 prefix whole is 16, and bytes[16] would lie
        // past the end of the array.
        if (rest == 0 || ((address->bytes[whole] ^ peer->bytes[whole]) & mask) == 0) {
            return true;
        }
    }
    return false;
}

LocalNames LocalNames::read(const std::vector<InterfaceAddress>& interfaces, const NameFiles& files) {
    LocalNames names;
    // Must be set before the hosts file is read, because the search there goes by this name.
    names.hostName = platform::hostName();
    for (const InterfaceAddress& address : interfaces) {
        names.addresses.push_back(address.host);
    }
    names.searchDomains = platform::readSearchDomains(files.resolvConf);
    names.hostsNames = platform::readHostsFileNames(names.hostName, files.hosts);
    return names;
}


bool isOwnHost(std::string_view host, int port, const LocalNames& names) {
    // Split off the port: "[v6]:port", "[v6]", "name:port", "name".
    std::string_view name = host;
    std::string_view portText;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        name = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) {
                return false;
            }
            portText = rest.substr(1);
        }
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        portText = host.substr(colon + 1);
    }
    // A port, once given, has to be a number equal to ours to the last character: "name:8080x" and
    // a bare "name:" are refused. An IPv6 address without brackets is cut at its first colon and
    // fails here or at the empty name.
    if (!portText.empty() || host.ends_with(':')) {
        int value = -1;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        if (error != std::errc() || end != portText.data() + portText.size() || value != port) {
            return false;
        }
    }
    // One trailing dot is dropped, so the fully qualified form "localhost." counts as "localhost".
    if (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    if (name.empty()) {
        return false;
    }
    if (const std::optional<IpAddress> literal = parseAddress(name)) {
        if (isLoopback(*literal)) {
            return true;
        }
        for (const std::string& own : names.addresses) {
            const std::optional<IpAddress> ownAddress = parseAddress(own);
            if (ownAddress && sameAddress(*ownAddress, *literal)) {
                return true;
            }
        }
        // A numeric address is settled here and is not compared with the names.
        return false;
    }
    const std::string lower = lowerAscii(name);
    if (lower == "localhost") {
        return true;
    }
    const std::string hostName = lowerAscii(names.hostName);
    // With an empty host name the label would be empty too, and ".local" would match.
    if (hostName.empty()) {
        return false;
    }
    // For the host name "studio.example" the label is "studio", so "studio.local" is accepted, and
    // "studio.fritz.box" when "fritz.box" is a search domain.
    const std::string label = hostName.substr(0, hostName.find('.'));
    if (lower == hostName || lower == label || lower == label + ".local") {
        return true;
    }
    for (const std::string& domain : names.searchDomains) {
        if (lower == label + "." + domain) {
            return true;
        }
    }
    return std::find(names.hostsNames.begin(), names.hostsNames.end(), lower) != names.hostsNames.end();
}

HomeNetworkGuard::HomeNetworkGuard() : HomeNetworkGuard(Sources{}) {}

HomeNetworkGuard::HomeNetworkGuard(Sources sources) : sources_(std::move(sources)) {}

void HomeNetworkGuard::readIfOld() {
    const auto now = std::chrono::steady_clock::now();
    // The first call finds no reading and always reads. The steady clock keeps a change of the
    // system time from shortening or stretching the interval. Callers must hold mutex_.
    if (readAt_ && now - *readAt_ < sources_.refresh) {
        return;
    }
    interfaces_ = sources_.interfaces();
    names_ = LocalNames::read(interfaces_, sources_.files);
    // Set last, so that if a reading throws, the next call tries again.
    readAt_ = now;
}

bool HomeNetworkGuard::acceptsPeer(std::string_view numericAddress) {
    // Addresses in the fixed ranges are accepted without the lock or a look at the interfaces.
    if (isHomeNetworkPeer(numericAddress)) {
        return true;
    }
    std::scoped_lock lock(mutex_);
    readIfOld();
    return isOnOwnSubnet(numericAddress, interfaces_);
}

bool HomeNetworkGuard::acceptsHost(std::string_view host, int port) {
    std::scoped_lock lock(mutex_);
    readIfOld();
    return isOwnHost(host, port, names_);
}
