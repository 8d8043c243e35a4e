/*
 * Answers a layout's size questions from remembered measures. Each question goes through
 * measures(), which polishes the label and hands the cache its current look; a measure the cache
 * lacks is taken from QLabel, for heights by way of the virtual measureHeight(). changeEvent()
 * empties the cache where comparing looks would not show the change.
 */
#include "ui/style/TextLabel.h"

#include <QEvent>
#include <QStyle>

TextLabel::Look TextLabel::look() const {
    return {text(),
            font(),
            qreal(logicalDpiY()),
            int(textFormat()),
            int(textInteractionFlags()),
            int(alignment()),
            wordWrap(),
            margin(),
            indent(),
            contentsMargins(),
            minimumSize(),
            maximumSize(),
            sizePolicy(),
            style()};
}

MeasureCache<TextLabel::Look>& TextLabel::measures() const {
    ensurePolished(); // polishing may change the font; measure what is drawn
    measures_.follow(look());
    return measures_;
}

int TextLabel::heightForWidth(int width) const {
    MeasureCache<Look>& cache = measures();
    if (const std::optional<int> known = cache.height(width)) {
        return *known;
    }
    return cache.remember(width, measureHeight(width));
}

QSize TextLabel::sizeHint() const {
    MeasureCache<Look>& cache = measures();
    if (!cache.hint) {
        cache.hint = QLabel::sizeHint();
    }
    return *cache.hint;
}

QSize TextLabel::minimumSizeHint() const {
    MeasureCache<Look>& cache = measures();
    if (!cache.least) {
        cache.least = QLabel::minimumSizeHint();
    }
    return *cache.least;
}

void TextLabel::changeEvent(QEvent* event) {
    // A style or font can change what a measure gives without changing anything the look holds.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::ContentsRectChange) {
        // Emptied before QLabel handles the event, so a size question asked during that handling
        // is measured afresh instead of answered from before the change.
        measures_.clear();
    }
    QLabel::changeEvent(event);
}
