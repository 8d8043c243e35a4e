// The meaning colours stay readable on the light and on the dark palette, and on a selected row
// against the highlight.
#include "ui/style/Tints.h"
#include "ui/demo/QtDemoScreens.h"
#include "ui/table/ToneColors.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Measures the meaning colours against the backgrounds they are drawn on, over a set of light and
// dark palettes. luminance() and contrast() are worked out here and not taken from Tints, so the
// colours are judged independently of the code that chooses them. One test covers the window
// background, the other the table's rows, selected and not.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the two colours does not matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21.
// The greys 0xe8 and 0x2b have luminances of about 0.807 and 0.024, which gives about 11.6.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

// Sets just these four roles, each for all colour groups. The others stay as a default QPalette
// has them.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    return dark;
}

// A dark desktop style's colours: a deep blue highlight that a light text sits on.
QPalette deepBlueDarkPalette() {
    // Keeps the Base and text colours of darkPalette() and changes only what is set below.
    QPalette dark = darkPalette();
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// A light style whose selection is a pale blue under dark text.
QPalette paleHighlightPalette() {
    QPalette light = QApplication::style()->standardPalette();
    light.setColor(QPalette::Highlight, QColor(0xb3, 0xd7, 0xff));
    light.setColor(QPalette::HighlightedText, Qt::black);
    return light;
}

// Both tests below loop over this list, so a palette added here is checked on window, rows and
// highlight alike. The name only labels a failure.
std::vector<std::pair<const char*, QPalette>> palettes() {
    return {{"light", QApplication::style()->standardPalette()},
            {"dark", darkPalette()},
            {"demonstration dark", QtDemoScreens::darkPalette()},
            {"deep blue dark", deepBlueDarkPalette()},
            {"pale highlight", paleHighlightPalette()}};
}

TEST(TintsTest, EveryMeaningColourReadsOnBothPalettes) {
    for (const auto& [paletteName, palette] : palettes()) {
        const QColor window = palette.color(QPalette::Window);
        for (const auto& [name, colour] : {std::pair{"green", Tints::green(palette)}, {"orange", Tints::orange(palette)},
                                           {"red", Tints::red(palette)}, {"blue", Tints::blue(palette)},
                                           {"secondary", Tints::secondary(palette)}, {"accent", Tints::accent(palette)}}) {
            EXPECT_GE(contrast(colour, window), 3.0) << name << " on " << paletteName;
        }
    }
    EXPECT_FALSE(Tints::isDark(QApplication::style()->standardPalette()));
    EXPECT_TRUE(Tints::isDark(darkPalette()));
}

TEST(TintsTest, TheCellColoursOfASelectedRowReadOnTheHighlight) {
    const std::vector<std::pair<const char*, Tone>> tones = {
        {"primary", Tone::primary}, {"secondary", Tone::secondary}, {"green", Tone::green}, {"orange", Tone::orange},
        {"red", Tone::red},         {"blue", Tone::blue},           {"accent", Tone::accent}};
    for (const auto& [paletteName, palette] : palettes()) {
        for (const auto& [name, tone] : tones) {
            // The last argument tells whether the row is selected: a selected one is held against
            // Highlight, the others against Base, the background of item views.
            EXPECT_GE(contrast(toneColor(tone, palette, true), palette.color(QPalette::Highlight)), 3.0)
                << name << " selected on " << paletteName;
            EXPECT_GE(contrast(toneColor(tone, palette, false), palette.color(QPalette::Base)), 3.0)
                << name << " on " << paletteName;
        }
    }
    // Where the meaning colour reads on the highlight it stays as it is.
    const QPalette pale = paleHighlightPalette();
    // This highlight has a luminance of about 0.65, so a colour below about 0.18 already reaches
    // 3.0 on it: (0.65 + 0.05) / 3 - 0.05.
    EXPECT_EQ(toneColor(Tone::red, pale, true), toneColor(Tone::red, pale, false));
}

} // namespace
