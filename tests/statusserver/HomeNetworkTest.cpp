/*
 * Checks which peers and which Host headers the status page accepts, and which addresses it shows
 * to the user. Peers are judged by address range, hosts by the names and addresses of this
 * computer plus the port. The tables put values just inside and just outside each border. Later
 * tests derive the page links from a list of interfaces and the computer's name from the text of a
 * machine-info file.
 */
#include "platform/HostNames.h"
#include "statusserver/HomeNetwork.h"
#include "statusserver/InterfaceAddresses.h"

#include <gtest/gtest.h>

namespace {

TEST(HomeNetwork, AcceptsOnlyPeersOfTheHomeNetwork) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},        {"127.45.0.9", true},      {"::1", true},
        {"10.1.2.3", true},         {"172.16.0.1", true},      {"172.31.255.255", true},
        {"172.32.0.1", false},      {"172.15.255.255", false}, {"192.168.178.20", true},
        {"192.169.0.1", false},     {"169.254.3.4", true},     {"fe80::1%eth0", true},
        {"febf::1", true},          {"fec0::1", false},        {"fd12:3456::1", true},
        {"fc00::1", true},          {"8.8.8.8", false},        {"100.64.0.1", false},
        {"2001:db8::1", false},     {"::ffff:192.168.1.5", true}, {"::ffff:8.8.8.8", false},
        {"::ffff:127.0.0.1", true}, {"0.0.0.0", false},        {"", false},
        {"localhost", false},       {"192.168.1", false},
    };
    for (const auto& [address, accepted] : cases) {
        EXPECT_EQ(isHomeNetworkPeer(address), accepted) << address;
    }
}

TEST(HomeNetwork, AcceptsOnlyThisComputersNamesAsHost) {
    const LocalNames names{"Wohnzimmer.fritz.box", {"127.0.0.1", "192.168.1.20", "fe80::1a2b%eth0", "::1"}};
    // The port may be left out, but if a colon is there, plain digits equal to 8765 must follow.
    // The short name, the .local name and the full name all match in any case. Every 127.x address
    // counts as this computer without being listed, and fe80::1a2b matches the listed entry
    // although its zone "%eth0" is missing.
    const std::pair<const char*, bool> cases[] = {
        {"localhost", true},
        {"LOCALHOST:8765", true},
        {"localhost:80", false},
        {"localhost:", false},
        {"localhost:+8765", false},
        {"wohnzimmer.local:8765", true},
        {"wohnzimmer.local.", true},
        {"Wohnzimmer", true},
        {"wohnzimmer.fritz.box:8765", true},
        {"192.168.1.20:8765", true},
        {"192.168.1.20", true},
        {"192.168.1.21:8765", false},
        {"127.0.0.2:8765", true},
        {"[::1]:8765", true},
        {"[::1]", true},
        {"[fe80::1a2b]:8765", true},
        {"[::ffff:192.168.1.20]:8765", true},
        {"[2001:db8::1]:8765", false},
        {"[::1", false},
        {"attacker.example:8765", false},
        {"wohnzimmer.attacker.example", false},
        {"", false},
        {":8765", false},
    };
    for (const auto& [host, accepted] : cases) {
        EXPECT_EQ(isOwnHost(host, 8765, names), accepted) << host;
    }
    // Loopback names work even when nothing is known about the computer, whereas a .local name
    // needs a known host name.
    EXPECT_TRUE(isOwnHost("localhost", 8765, LocalNames{}));
    EXPECT_FALSE(isOwnHost("wohnzimmer.local", 8765, LocalNames{}));
}

TEST(PageAddresses, HostNameFirstThenUsableIPv4AddressesOnce) {
    const std::vector<InterfaceAddress> interfaces = {
        {"lo", true, true, true, "127.0.0.1"},
        {"eth0", true, false, true, "192.168.1.20"},
        {"eth0", true, false, false, "fe80::1%eth0"},
        {"wlan0", true, false, true, "169.254.3.4"},
        {"eth5", true, false, true, "192.168.1.20"},
        {"docker0", false, false, true, "172.17.0.1"},
        {"tun0", true, false, true, "10.0.0.2"},
    };
    // Loopback, link-local, IPv6 and docker0 entries drop out and the repeated address appears
    // once. Interface order is kept, with the lowered .local name in front.
    EXPECT_EQ(pageURLs(8765, platform::localHostName("Wohnzimmer-PC.fritz.box"), interfaces),
              (std::vector<std::string>{"http://wohnzimmer-pc.local:8765", "http://192.168.1.20:8765",
                                        "http://10.0.0.2:8765"}));
    // With no host name and only loopback and link-local addresses, no link is left to show.
    EXPECT_TRUE(pageURLs(8765, std::nullopt, {interfaces[0], interfaces[3]}).empty());
    EXPECT_FALSE(platform::localHostName(""));
}

TEST(ComputerName, PrettyHostNameElseHostName) {
    // Quotes and backslashes are resolved as a shell would do it. An empty or missing
    // PRETTY_HOSTNAME falls back to the host name, which may itself be empty.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"PRETTY_HOSTNAME=\"Annas Laptop\"\nICON_NAME=computer-laptop\n", "anna-pc", "Annas Laptop"},
        {"# comment\nPRETTY_HOSTNAME='Büro \"Nord\"'\n", "buero", "Büro \"Nord\""},
        {"PRETTY_HOSTNAME=Annas\\ Rechner\n", "h", "Annas Rechner"},
        {"PRETTY_HOSTNAME=\n", "anna-pc", "anna-pc"},
        {"CHASSIS=desktop\n", "anna-pc", "anna-pc"},
        {"", "", ""},
    };
    for (const auto& [machineInfo, host, expected] : cases) {
        EXPECT_EQ(platform::computerName(machineInfo, host), expected) << machineInfo;
    }
}

TEST(InterfaceAddresses, ListsTheLoopbackAddress) {
    bool loopback = false;
    for (const InterfaceAddress& address : interfaceAddresses()) {
        loopback = loopback || (address.loopback && address.host == "127.0.0.1");
    }
    EXPECT_TRUE(loopback);
}

} // namespace
