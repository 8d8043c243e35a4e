/*
 * Draws a check box with a wrapping label and tells layouts how tall it becomes at a given width.
 * Both measures go through measures(), which hands the cache the current text, font, resolution
 * and style before a stored value is used. paintEvent() wraps with the same labelOffset() and
 * flags as textHeight(), so the drawn lines match the reported height; a change to one has to
 * reach the other.
 */
#include "ui/panel/WrappingCheckBox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyleOption>
#include <QStylePainter>
#include <algorithm>

namespace {

constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::labelOffset() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

int WrappingCheckBox::textHeight(int textWidth) const {
    // The very tall rectangle leaves only the width as a limit. At least 1 is used, because a
    // widget narrower than its indicator would give a negative width.
    return fontMetrics().boundingRect(QRect(0, 0, std::max(1, textWidth), 100000), flags, text()).height();
}

MeasureCache<WrappingCheckBox::Look>& WrappingCheckBox::measures() const {
    // Polishing can still change the font, so it comes before the font is read.
    ensurePolished();
    measures_.follow({text(), font(), qreal(logicalDpiY()), style()});
    return measures_;
}

QSize WrappingCheckBox::minimumSizeHint() const {
    MeasureCache<Look>& cache = measures();
    if (!cache.least) {
        // The longest word on a line of its own.
        int word = 0;
        for (const QString& piece : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            word = std::max(word, fontMetrics().horizontalAdvance(piece));
        }
        cache.least = QSize(labelOffset() + word + 2, QCheckBox::minimumSizeHint().height());
    }
    return *cache.least;
}

int WrappingCheckBox::heightForWidth(int width) const {
    MeasureCache<Look>& cache = measures();
    if (const std::optional<int> known = cache.height(width)) {
        return *known;
    }
    // The height of the plain one-line box is the lower limit, as the indicator can be taller than
    // a line of text.
    return cache.remember(width, std::max(QCheckBox::sizeHint().height(), textHeight(width - labelOffset())));
}

void WrappingCheckBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        measures_.clear();
    }
    QCheckBox::changeEvent(event);
}

bool WrappingCheckBox::hitButton(const QPoint& point) const {
    return rect().contains(point); // the whole label toggles, on every line
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indicatorHeight = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    const int firstLine = fontMetrics().height();
    QStyleOptionButton box = option;
    // Centres the indicator on the first line, not on the whole label: a line of 20 and an
    // indicator of 14 give a top of 3. A taller indicator starts at 0.
    box.rect = QRect(0, std::max(0, (firstLine - indicatorHeight) / 2),
                     style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this), indicatorHeight);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
    const QRect label = rect().adjusted(labelOffset(), 0, 0, 0);
    painter.drawItemText(label, flags, option.palette, isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics().boundingRect(label, flags, text()).adjusted(-1, 0, 1, 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
