/*
 * Draws 16 random bytes, stamps the UUID version and variant bits over them, and writes them as
 * upper-case hex with dashes.
 */
#include "platform/Uuid.h"

#include <array>
#include <cstdint>
#include <random>

#include <sys/random.h>

namespace platform {

std::string newUuid() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // A call may deliver fewer bytes than asked for, so the loop continues at the first unfilled
    // one.
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0) {
            // getrandom only fails on ancient kernels; fall back to the library's device.
            std::random_device device;
            for (; filled < bytes.size(); ++filled) {
                bytes[filled] = static_cast<std::uint8_t>(device());
            }
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    // Byte 6 keeps its low nibble under a 4, and byte 8 its low six bits under binary 10: 0x3C
    // becomes 0xBC.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace platform
