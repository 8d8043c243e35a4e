/*
 * Works out the names this computer goes by, from the system's host name and from the text of
 * small configuration files. The parsers take text and the thin readers beside them fetch it, so
 * the parsing can run without touching the system. An unreadable file counts as empty text and
 * leads to an empty list or to the fallback name, never to an error. DNS names pass through one
 * normalising helper before they are compared or collected, which is what makes plain string
 * equality enough.
 */
#include "platform/HostNames.h"

#include "platform/Text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <limits.h>
#include <unistd.h>

namespace platform {
namespace {

// The value of one shell-style assignment: quotes removed, backslash escapes resolved.
std::string unquoted(std::string_view value) {
    std::string result;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // The other kind of quote inside a quoted value is ordinary text: "Anna's PC" in double
        // quotes keeps its apostrophe.
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (c == '\\' && quote != '\'' && i + 1 < value.size()) {
            // Stepping over the escaped character keeps an escaped quote from ending the quoting.
            // A backslash at the very end has nothing to escape and is kept as it is.
            result += value[++i];
        } else if (quote == 0 && c == '#') {
            break;
        } else {
            result += c;
        }
    }
    return trimmed(result);
}

std::string asciiLower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // Only A to Z change, whatever the locale, so the bytes of UTF-8 characters pass through
        // untouched.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// The white-space separated words of a line, up to a comment ('#', and ';' where `semicolon`).
std::vector<std::string> words(std::string_view line, bool semicolon) {
    std::vector<std::string> result;
    // Without a comment sign find_first_of gives npos, and substr then takes the whole line.
    std::istringstream in{std::string(line.substr(0, line.find_first_of(semicolon ? "#;" : "#")))};
    std::string word;
    while (in >> word) {
        result.push_back(word);
    }
    return result;
}

// A DNS name as compared: lower case, without the root's trailing dot.
std::string dnsName(std::string_view name) {
    if (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    return asciiLower(name);
}

// Keeps the order of first appearance and drops empty names.
void addOnce(std::vector<std::string>& names, std::string name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(std::move(name));
    }
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    // When the file could not be opened this inserts nothing, and the text stays empty.
    text << file.rdbuf();
    return text.str();
}

} // namespace

std::vector<std::string> searchDomains(std::string_view resolvConf) {
    std::vector<std::string> domains;
    std::istringstream lines{std::string(resolvConf)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> parts = words(line, true);
        if (parts.empty() || (parts.front() != "search" && parts.front() != "domain")) {
            continue;
        }
        for (std::size_t i = 1; i < parts.size(); ++i) {
            // "." in a search list stands for no domain at all.
            addOnce(domains, dnsName(parts[i]));
        }
    }
    return domains;
}

std::vector<std::string> readSearchDomains(const std::filesystem::path& resolvConf) {
    return searchDomains(fileText(resolvConf));
}

std::vector<std::string> hostsFileNames(std::string_view hosts, std::string_view hostName) {
    const std::string host = dnsName(hostName);
    // "PC.example.org." gives the host "pc.example.org" and the label "pc"; a name without a dot
    // is its own label.
    const std::string label = host.substr(0, host.find('.'));
    std::vector<std::string> names;
    if (label.empty()) {
        return names;
    }
    std::istringstream lines{std::string(hosts)};
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> parts = words(line, false);
        // An address alone names nothing; past this check the first word can be erased.
        if (parts.size() < 2) {
            continue;
        }
        parts.erase(parts.begin()); // the address
        for (std::string& name : parts) {
            name = dnsName(name);
        }
        if (std::find_if(parts.begin(), parts.end(), [&](const std::string& n) { return n == host || n == label; }) ==
            parts.end()) {
            continue;
        }
        for (std::string& name : parts) {
            addOnce(names, std::move(name));
        }
    }
    return names;
}

std::vector<std::string> readHostsFileNames(std::string_view hostName, const std::filesystem::path& hosts) {
    return hostsFileNames(fileText(hosts), hostName);
}

std::string hostName() {
    // The array is zeroed and one byte longer than the size passed on, so even a truncated name
    // ends in a null byte.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return validUtf8(name);
}

std::optional<std::string> localHostName(std::string_view name) {
    const std::string_view label = name.substr(0, name.find('.'));
    if (label.empty()) {
        return std::nullopt;
    }
    return lowercased(label) + ".local";
}

std::optional<std::string> localHostName() {
    return localHostName(hostName());
}

std::string computerName(std::string_view machineInfo, std::string_view host) {
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    std::istringstream lines{std::string(machineInfo)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string text = trimmed(line);
        if (std::string_view(text).starts_with(key)) {
            std::string value = validUtf8(unquoted(std::string_view(text).substr(key.size())));
            // An empty assignment does not end the search: a later line may still give a name, and
            // otherwise the host name is used.
            if (!value.empty()) {
                return value;
            }
        }
    }
    return validUtf8(host);
}

std::string computerName() {
    // Initialising a local static is thread-safe, so simultaneous first callers wait for a single
    // read.
    static const std::string name = [] {
        std::ifstream file("/etc/machine-info");
        std::stringstream text;
        text << file.rdbuf();
        return computerName(text.str(), hostName());
    }();
    return name;
}

} // namespace platform
