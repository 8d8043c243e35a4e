/*
 * Works out colours from a palette and keeps them current on widgets. A palette counts as dark or
 * light by its window colour, and the four fixed hues choose their variant by that; the accent and
 * the colours on a highlight are mixed step by step until contrast() is high enough. follow() and
 * whenChanged() attach an event filter to the widget, which runs a callback again after a palette
 * or style change.
 */
#include "ui/style/Tints.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tints {

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace {
QColor pick(const QPalette& palette, QRgb light, QRgb dark) {
    return QColor(isDark(palette) ? dark : light);
}
} // namespace

QColor green(const QPalette& palette) { return pick(palette, 0x1e8e3e, 0x5bd176); }
QColor orange(const QPalette& palette) { return pick(palette, 0xc25e00, 0xffa64d); }
QColor red(const QPalette& palette) { return pick(palette, 0xc5221f, 0xff6b63); }
QColor blue(const QPalette& palette) { return pick(palette, 0x1a5fd0, 0x6aa6ff); }

QColor text(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor secondary(const QPalette& palette) {
    // Halfway between text and background: readable, yet clearly minor, on either palette.
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Three parts text to two parts window: black on white gives 510 / 5 = 102 per channel, white
    // on black 153.
    return QColor((text.red() * 3 + window.red() * 2) / 5, (text.green() * 3 + window.green() * 2) / 5,
                  (text.blue() * 3 + window.blue() * 2) / 5);
}

double contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& tint, const QColor& background, const QColor& toward) {
    constexpr double wanted = 3.0;
    // Step 0 is the tint itself, so a colour that already stands out comes back unmixed. Each
    // further step moves it 5 % on; if no mix reaches the ratio, the result is `toward`, whatever
    // its contrast.
    for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed = QColor::fromRgbF(float(tint.redF() + (toward.redF() - tint.redF()) * t),
                                              float(tint.greenF() + (toward.greenF() - tint.greenF()) * t),
                                              float(tint.blueF() + (toward.blueF() - tint.blueF()) * t));
        if (contrast(mixed, background) >= wanted) {
            return mixed;
        }
    }
    return toward;
}

QColor accent(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    return readableOn(palette.color(QPalette::Highlight), window, isDark(palette) ? QColor(Qt::white) : QColor(Qt::black));
}

QColor onHighlight(const QColor& tint, const QPalette& palette) {
    return readableOn(tint, palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText));
}

QPalette inherited(const QWidget* widget) {
    const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    return parent != nullptr ? parent->palette() : widget->palette();
}

namespace {
// Re-applies a widget's colours after a change of palette or style; re-entry (the apply itself
// setting a palette) is ignored.
class Follower final : public QObject {
public:
    // A child of the widget, so Qt deletes it together with the widget. Whatever the callback
    // captures must stay valid that long.
    Follower(QWidget* widget, std::function<void()> apply) : QObject(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && !applying_) {
            applying_ = true;
            apply_();
            applying_ = false;
        }
        return false;
    }

private:
    std::function<void()> apply_;
    bool applying_ = false;
};
} // namespace

void follow(QWidget* widget, std::function<void()> apply) {
    // The first run comes before the filter is installed, so palette changes it makes do not call
    // it again.
    apply();
    whenChanged(widget, std::move(apply));
}

void whenChanged(QWidget* widget, std::function<void()> apply) {
    new Follower(widget, std::move(apply));
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

void fillRounded(QWidget* widget, const QColor& color, qreal radius) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(widget->rect(), radius, radius);
}

} // namespace Tints
