#include "ui/settings/QrMatrix.h"

#include <qrencode.h>

#include <memory>

std::optional<QrMatrix> QrMatrix::encode(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Byte mode over the bytes themselves: a text with a NUL byte is encoded whole as well.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0) {
        return std::nullopt;
    }
    QrMatrix matrix;
    matrix.size = code->width;
    const std::size_t count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    matrix.dark.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        matrix.dark[i] = (code->data[i] & 1) != 0; // bit 0: dark module; the others are encoder notes
    }
    return matrix;
}
