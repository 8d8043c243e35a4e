#pragma once

#include <QProxyStyle>

// The installed style, with a visible border round check boxes and radio buttons: on a dark palette
// Fusion and others draw it a shade darker than the window, which leaves an unticked box invisible.
// The toolbar's overflow arrow is made when first drawn (every toolbar asks for it when it is built).
class ReadableIndicatorStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Wraps the application's current style in this one.
    static void install();
};
