/*
 * Makes a label ask for the height of the tallest of a given list of texts, so that switching
 * between them does not move what lies below.
 */
#include "ui/panel/ReservedHeightLabel.h"

#include <QFontMetrics>
#include <algorithm>

ReservedHeightLabel::ReservedHeightLabel(QStringList texts, QWidget* parent)
    : TextLabel(parent), texts_(std::move(texts)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

int ReservedHeightLabel::measureHeight(int width) const {
    const QMargins margins = contentsMargins();
    const int extraWidth = 2 * margin() + margins.left() + margins.right();
    const int extraHeight = 2 * margin() + margins.top() + margins.bottom();
    // The text shown now counts as well, even if it is not in the list. Wrapped texts 16 and 32
    // high reserve at least 32.
    int tallest = TextLabel::measureHeight(width);
    for (const QString& text : texts_) {
        // The width stays at least 1 however narrow the label; the large height only leaves room
        // for wrapping.
        const QRect box = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - extraWidth), 100000),
                                                     Qt::TextWordWrap | int(alignment()), text);
        tallest = std::max(tallest, box.height() + extraHeight);
    }
    return tallest;
}

QSize ReservedHeightLabel::sizeHint() const {
    const QSize hint = TextLabel::sizeHint();
    // Measured at the hint's own width, where the listed texts may need more lines.
    return {hint.width(), std::max(hint.height(), heightForWidth(hint.width()))};
}

QSize ReservedHeightLabel::minimumSizeHint() const {
    const QSize hint = TextLabel::minimumSizeHint();
    return {hint.width(), std::max(hint.height(), heightForWidth(hint.width()))};
}
