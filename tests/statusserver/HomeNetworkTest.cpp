/*
 * Checks who may talk to the status server and under which names it may be addressed. A peer is
 * accepted by its address, either from a private range or from the subnet of one of the computer's
 * own interfaces; a guard combines both and reads the interfaces again after a set time. The host
 * in a request is compared with the computer's names, addresses, search domains and hosts file
 * entries. Other tests cover where these names come from and which page addresses are offered.
 * Nearly all work on given text and lists; one reads the real interfaces.
 */
#include "platform/HostNames.h"
#include "statusserver/HomeNetwork.h"
#include "statusserver/InterfaceAddresses.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(HomeNetwork, AcceptsOnlyPeersOfTheHomeNetwork) {
    // The rows sit on both sides of the range borders: 172.16 to 172.31 is private, 172.15 and
    // 172.32 are not, and link-local IPv6 ends at febf. An IPv4 address in IPv6 form is judged by
    // the IPv4 part. Names are not looked up, and an incomplete address such as 192.168.1 is
    // refused rather than filled up.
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

TEST(HomeNetwork, APeerInTheSubnetOfAnInterfaceAddressIsOnTheOwnNetwork) {
    const std::vector<InterfaceAddress> own = {
        {"lo", true, true, true, "127.0.0.1", 8},
        {"eth0", true, false, true, "198.18.0.1", 24},
        {"eth0", true, false, false, "2001:db8:1::1", 64},
        {"eth0", true, false, false, "fe80::1%eth0", 64},
        {"wlan0", true, false, true, "203.0.113.70", 27},   // 203.0.113.64 to .95
        {"wlan0", true, false, false, "2001:db8:5:a0::9", 60}, // 2001:db8:5:a0:: to :af:ffff…
        {"eth1", false, false, true, "100.64.7.1", 24},     // down
        {"tun0", true, false, true, "45.0.0.1", -1},        // no netmask
        {"tun1", true, false, true, "46.0.0.1", 0},         // the whole Internet
        {"ppp0", true, false, true, "47.0.0.1", 32},
    };
    const std::pair<const char*, bool> cases[] = {
        {"198.18.0.2", true},         {"198.18.0.255", true},        {"198.18.1.2", false},
        {"::ffff:198.18.0.77", true}, {"2001:db8:1::2", true},       {"2001:db8:1:0:ffff::1", true},
        {"2001:db8:1:1::2", false},   {"2001:db8:2::2", false},      {"203.0.113.64", true},
        {"203.0.113.95", true},       {"203.0.113.96", false},       {"203.0.113.63", false},
        {"2001:db8:5:af::1", true},   {"2001:db8:5:b0::1", false},   {"2001:db8:5:9f::1", false},
        {"100.64.7.2", false},        {"45.0.0.2", false},           {"8.8.8.8", false},
        {"47.0.0.1", true},           {"47.0.0.2", false},           {"198.18.0", false},
        {"", false},                  {"2001:db8:1::2%eth0", true},
    };
    for (const auto& [address, accepted] : cases) {
        EXPECT_EQ(isOnOwnSubnet(address, own), accepted) << address;
    }
    EXPECT_FALSE(isOnOwnSubnet("198.18.0.2", {}));
}

TEST(HomeNetwork, AGuardAcceptsPrivatePeersAndThoseOfTheSubnetsAsTheyAreNow) {
    std::vector<InterfaceAddress> now = {{"eth0", true, false, true, "198.18.0.1", 24}};
    int reads = 0;
    HomeNetworkGuard::Sources sources;
    // Hands out the current value of the variable, so the test can change the network under a
    // guard that already exists, and counts how often it is asked.
    sources.interfaces = [&] {
        ++reads;
        return now;
    };
    // With no waiting time, the guard asks again for each decision and sees the change below at
    // once.
    sources.refresh = std::chrono::milliseconds(0);
    HomeNetworkGuard guard(sources);
    EXPECT_TRUE(guard.acceptsPeer("192.168.1.5"));
    EXPECT_TRUE(guard.acceptsPeer("198.18.0.9"));
    EXPECT_FALSE(guard.acceptsPeer("198.19.0.9"));
    now = {{"eth0", true, false, true, "198.19.0.1", 16}};
    EXPECT_TRUE(guard.acceptsPeer("198.19.0.9"));
    EXPECT_FALSE(guard.acceptsPeer("198.18.0.9"));

    // Within the refresh time the interfaces are read once.
    sources.refresh = std::chrono::hours(1);
    // The first guard has read the interfaces through the same counter, so it starts again at zero
    // for the second one.
    reads = 0;
    HomeNetworkGuard slow(sources);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(slow.acceptsPeer("198.18.0.9"));
        // Peers and hosts draw on the same stored list: ten questions in this loop lead to a
        // single read.
        EXPECT_TRUE(slow.acceptsHost("198.19.0.1", 8765));
    }
    EXPECT_EQ(reads, 1);
}

TEST(HostNames, SearchDomainsOfTheResolver) {
    // Domains are lowered, lose their final dot and appear once, in order of first mention:
    // "Home.Example." and "home.example" give one entry. A lone dot means the root and gives none.
    // The keyword must match as a whole word, so "searchx" is ignored.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"nameserver 192.168.178.1\nsearch fritz.box\n", {"fritz.box"}},
        {"domain Home.Example.\nsearch fritz.box home.example  lan # the router's\n", {"home.example", "fritz.box", "lan"}},
        {"; search commented.example\n# domain commented.example\nsearch .\n", {}},
        {"searchx nope.example\noptions ndots:1\n", {}},
        {"", {}},
    };
    for (const auto& [text, domains] : cases) {
        EXPECT_EQ(platform::searchDomains(text), domains) << text;
    }
    // A missing file counts as one without domains and is not an error.
    EXPECT_TRUE(platform::readSearchDomains("/nonexistent/resolv.conf").empty());
}

TEST(HostNames, TheHostsFileNamesThisComputerOnItsOwnLines) {
    const std::string hosts = "127.0.0.1\tlocalhost\n"
                              "127.0.1.1\tWohnzimmer.Example.org wohnzimmer # added by the installer\n"
                              "192.168.1.9 drucker.example.org drucker\n"
                              "# 10.0.0.1 wohnzimmer.old.example\n"
                              "::1 localhost ip6-localhost\n";
    // Any name on a line leads to all names of that line, lowered and in their order. The
    // commented line and the note after # add nothing.
    EXPECT_EQ(platform::hostsFileNames(hosts, "wohnzimmer"),
              (std::vector<std::string>{"wohnzimmer.example.org", "wohnzimmer"}));
    EXPECT_EQ(platform::hostsFileNames(hosts, "WOHNZIMMER.example.org."),
              (std::vector<std::string>{"wohnzimmer.example.org", "wohnzimmer"}));
    EXPECT_TRUE(platform::hostsFileNames(hosts, "kueche").empty());
    // An empty host name must match no line, or names of other computers could be taken for its
    // own.
    EXPECT_TRUE(platform::hostsFileNames(hosts, "").empty());
}

TEST(HomeNetwork, ItsNameUnderTheSearchDomainsAndInTheHostsFileNameThisComputer) {
    // The parts are the host name, the own addresses, the search domains and the names from the
    // hosts file.
    const LocalNames names{"Wohnzimmer",
                           {"127.0.0.1", "192.168.1.20", "fe80::1a2b%eth0", "::1", "198.18.0.1"},
                           {"fritz.box", "home.example"},
                           {"wohnzimmer.example.org", "wohnzimmer"}};
    // The host name is joined to each search domain and the result compared as a whole. So
    // wohnzimmer.fritz.box is accepted, while the domain alone, another computer in it or a longer
    // name that merely begins the same way is not.
    const std::pair<const char*, bool> cases[] = {
        {"wohnzimmer.fritz.box:8765", true},
        {"Wohnzimmer.Fritz.Box.", true},
        {"wohnzimmer.home.example", true},
        {"wohnzimmer.example.org:8765", true},
        {"198.18.0.1:8765", true},
        {"kueche.fritz.box", false},
        {"wohnzimmer.fritz.box.attacker.example", false},
        {"fritz.box", false},
        {"wohnzimmer.example.org:80", false},
    };
    for (const auto& [host, accepted] : cases) {
        EXPECT_EQ(isOwnHost(host, 8765, names), accepted) << host;
    }
}

TEST(HomeNetwork, AcceptsOnlyThisComputersNamesAsHost) {
    const LocalNames names{"Wohnzimmer.fritz.box", {"127.0.0.1", "192.168.1.20", "fe80::1a2b%eth0", "::1"}};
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
    EXPECT_TRUE(isOwnHost("localhost", 8765, LocalNames{}));
    // With no host name known, a .local name must not match by accident; localhost needs no such
    // knowledge.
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
    EXPECT_EQ(pageURLs(8765, platform::localHostName("Wohnzimmer-PC.fritz.box"), interfaces),
              (std::vector<std::string>{"http://wohnzimmer-pc.local:8765", "http://192.168.1.20:8765",
                                        "http://10.0.0.2:8765"}));
    // Without a name, and with just a loopback and a self-assigned address, there is nothing to
    // offer: the list is empty and holds no half-built URL.
    EXPECT_TRUE(pageURLs(8765, std::nullopt, {interfaces[0], interfaces[3]}).empty());
    EXPECT_FALSE(platform::localHostName(""));
}

TEST(ComputerName, PrettyHostNameElseHostName) {
    // The value is read by shell quoting rules: quotes around it go, double quotes inside single
    // ones stay, and a backslash keeps the space after it. An empty value counts like a missing
    // one and gives way to the host name.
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
    // Reads the real interfaces, so it looks just for the one address that can be expected on
    // nearly any machine and accepts whatever else is listed.
    for (const InterfaceAddress& address : interfaceAddresses()) {
        loopback = loopback || (address.loopback && address.host == "127.0.0.1");
    }
    EXPECT_TRUE(loopback);
}

} // namespace
