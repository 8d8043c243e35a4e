#pragma once

#include <optional>
#include <string_view>
#include <vector>

// The modules of a QR code: `size` × `size` dark or light squares, row by row, without the quiet zone.
struct QrMatrix {
    int size = 0;
    std::vector<bool> dark;

    bool isDark(int row, int column) const {
        return dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(size) + static_cast<std::size_t>(column)];
    }

    // The text's UTF-8 bytes in byte mode at error correction level M; none when it cannot be encoded
    // (empty, or too long for any version).
    static std::optional<QrMatrix> encode(std::string_view text);
};
