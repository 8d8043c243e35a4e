/*
 * Adjusts two things in the wrapped style and leaves the rest to it. Indicators are drawn by the
 * base style first and then, where its border is weak, outlined again on top. Toolbar overflow
 * arrows are returned as deferred icons that look up the application's style at drawing time.
 * install() puts the proxy in place once.
 */
#include "ui/style/ReadableIndicatorStyle.h"

#include "ui/style/DeferredIcon.h"
#include "ui/style/Tints.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

QIcon ReadableIndicatorStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                           const QWidget* widget) const {
    const bool overflow =
        icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton;
    if (!overflow) {
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    // Made by whichever style is installed when it is drawn: this one may be replaced by then. The
    // arrow depends on the writing direction alone.
    const Qt::LayoutDirection direction = option   ? option->direction
                                          : widget ? widget->layoutDirection()
                                                   : QGuiApplication::layoutDirection();
    // Captures plain values only: the option and the widget may be gone by the time the icon is
    // drawn.
    return deferredIcon([icon, direction] {
        QStyleOption facing;
        facing.direction = direction;
        const QStyle* style = QApplication::style();
        // The qualified call skips this class's override. Going through the override would return
        // another deferred icon, which would ask again on drawing, without end.
        if (const auto* readable = dynamic_cast<const ReadableIndicatorStyle*>(style)) {
            return readable->QProxyStyle::standardIcon(icon, &facing);
        }
        return style->standardIcon(icon, &facing);
    });
}

void ReadableIndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                           QPainter* painter, const QWidget* widget) const {
    // The base style draws first, so that the outline lies over its border and the tick or dot
    // stays as it was.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool checkBox = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
    const bool radio = element == PE_IndicatorRadioButton;
    // Fusion's light border is as weak (about 2:1 against the window).
    const bool weakBorder = Tints::isDark(option->palette) || baseStyle()->name() == QLatin1String("fusion");
    if (!(checkBox || radio) || !weakBorder) {
        return;
    }
    // Item views hand over the whole cell: the box is the indicator's square in its middle.
    const QRect box = option->rect.adjusted(0, 0, -1, -1);
    // The shorter side gives the square: a 40x20 cell shrinks to 39x19, so the box is 19x19 in its
    // middle.
    const int side = std::min(box.width(), box.height());
    QRect square(0, 0, side, side);
    square.moveCenter(box.center());
    // Half a pixel inwards puts the one-pixel pen on pixel centres. The 19-pixel square gives an
    // 18-wide outline whose stroke covers exactly those 19 pixels.
    const QRectF outline = QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Tints::secondary(option->palette), 1));
    if (radio) {
        painter->drawEllipse(outline);
    } else {
        painter->drawRoundedRect(outline, 2, 2);
    }
    painter->restore();
}

void ReadableIndicatorStyle::install() {
    // A second call does nothing, so proxies do not stack and the outline is not drawn twice.
    if (dynamic_cast<ReadableIndicatorStyle*>(QApplication::style()) != nullptr) {
        return;
    }
    // A fresh instance is made by name because the proxy takes ownership of its base, while
    // setStyle() disposes of the style it replaces. An unknown name gives null, and the current
    // style then stays.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base != nullptr) {
        QApplication::setStyle(new ReadableIndicatorStyle(base));
    }
}
