// The meaning colours stay readable on the light and on the dark palette.
#include "ui/style/Tints.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include <cmath>

namespace {

double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    return dark;
}

TEST(TintsTest, EveryMeaningColourReadsOnBothPalettes) {
    const QPalette light = QApplication::style()->standardPalette();
    for (const QPalette& palette : {light, darkPalette()}) {
        const QColor window = palette.color(QPalette::Window);
        const bool dark = Tints::isDark(palette);
        for (const auto& [name, colour] : {std::pair{"green", Tints::green(palette)}, {"orange", Tints::orange(palette)},
                                           {"red", Tints::red(palette)}, {"blue", Tints::blue(palette)},
                                           {"secondary", Tints::secondary(palette)}}) {
            EXPECT_GE(contrast(colour, window), 3.0) << name << (dark ? " dark" : " light");
        }
    }
    EXPECT_FALSE(Tints::isDark(light));
    EXPECT_TRUE(Tints::isDark(darkPalette()));
}

} // namespace
