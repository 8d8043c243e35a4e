// Colours set on widgets follow a switch between light and dark: icons, captions, the page link,
// the toolbar's symbols and unticked check boxes and radio buttons stay readable against what lies behind
// them, both ways.
#include "tests/ui/UiFixture.h"
#include "ui/demo/QtDemoScreens.h"
#include "ui/panel/SettingsPanel.h"
#include "ui/settings/AppSettingsView.h"
#include "ui/style/ReadableIndicatorStyle.h"
#include "ui/style/Tints.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/StatTile.h"
#include "ui/window/SummaryView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace uitest {
namespace {

// The largest contrast of any (mostly opaque) pixel of `image` against `background`: the ink of a
// symbol, a text or a border.
double strongest(const QImage& image, const QColor& background) {
    // 1.0 is the contrast of a colour with itself, the lowest there is. A picture without opaque
    // pixels therefore returns 1.0 and fails the checks for 3.0.
    double best = 1.0;
    // pixel() returns premultiplied data as stored: white at alpha 200 would read as a grey of
    // 200. This format keeps the full colour.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = QColor::fromRgba(argb.pixel(x, y));
            // A fainter pixel is mixed with what lies behind it on screen, so its own colour would
            // overstate the contrast.
            if (pixel.alpha() >= 200) {
                best = std::max(best, Tints::contrast(pixel, background));
            }
        }
    }
    return best;
}

QColor windowOf(const QWidget* widget) {
    return widget->palette().color(QPalette::Window);
}

// Style and palette belong to the whole application, so each test puts back what it found and
// leaves later tests unaffected.
class PaletteSwitchTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Read before install() replaces the style. The name is kept and not the pointer, because
        // QApplication deletes a style when another is set.
        previousStyle = QApplication::style()->name();
        previousPalette = QApplication::palette();
        ReadableIndicatorStyle::install(); // as the program does at start
    }
    void TearDown() override {
        QApplication::setPalette(previousPalette);
        QApplication::setStyle(previousStyle);
        UiTest::TearDown();
    }
    QString previousStyle;
    QPalette previousPalette;
};

TEST_F(PaletteSwitchTest, LightDarkLightKeepsIconsCaptionsLinkAndCheckBoxesReadable) {
    makeModel();
    // The film has German and English sound while only German is chosen below, which leaves the
    // English check box unticked for the indicator check.
    addMovies("/Filme", {{.name = "a.mkv", .audioLanguages = {"deu", "eng"}}});
    model->updateSettings([](ConversionSettings& s) {
        s.statusPage = true;
        s.audioLanguages = {"deu"};
    });
    SettingsPanel panel(*observer);
    panel.resize(380, 1400);
    panel.show();
    AppSettingsView settings(
        *model, [](int) { return std::vector<std::string>{"http://a.local:8765"}; }, [] {});
    settings.show();
    MainToolbar toolbar(*observer, [] {});
    toolbar.show();
    SummaryView summary(*observer);
    summary.resize(1000, 300);
    summary.show();
    settle();

    const QPalette light = QApplication::style()->standardPalette();
    const QPalette dark = QtDemoScreens::darkPalette();
    QColor lightCaption;
    // The third round repeats the first, so a colour that sticks after the dark palette shows up
    // as well.
    for (const auto& [name, palette] : {std::pair{"light", light}, {"dark", dark}, {"light again", light}}) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        // The widgets learn of the new palette through events, which have to be handled before
        // anything is measured.
        settle();

        const auto icons = panel.findChildren<QLabel*>(QStringLiteral("sectionIcon"));
        // An exact count, since the loop below would pass without checking anything if no icon
        // were found.
        ASSERT_EQ(icons.size(), 5);
        for (QLabel* icon : icons) {
            EXPECT_GE(strongest(icon->pixmap().toImage(), windowOf(icon)), 3.0) << "section icon";
        }

        auto* detail = panel.findChild<QLabel*>(QStringLiteral("losslessDetail"));
        ASSERT_TRUE(detail);
        const QColor caption = detail->palette().color(QPalette::WindowText);
        EXPECT_GE(Tints::contrast(caption, windowOf(detail)), 3.0) << "caption";
        // Wrapped in a string_view because `name` is a const char*, and == on two of those would
        // compare addresses.
        if (std::string_view(name) == "light") {
            lightCaption = caption;
        } else if (std::string_view(name) == "dark") {
            // Contrast alone is not enough here: one middle grey can reach 3.0 on both backgrounds
            // without ever following the switch.
            EXPECT_NE(caption, lightCaption) << "the caption kept its light colour";
        } else {
            EXPECT_EQ(caption, lightCaption);
        }

        // The tiles' symbols, values and captions, and the run box's "Bisher: …".
        for (const char* tileName : {"tileStorage", "tileBefore", "tileAfter", "tileSaving", "tileTime"}) {
            auto* tile = summary.findChild<StatTile*>(QString::fromLatin1(tileName));
            ASSERT_TRUE(tile) << tileName;
            for (QLabel* part : tile->findChildren<QLabel*>()) {
                // A label with a pixmap is judged by its drawn pixels, one without by the text
                // colour in its palette. Both are held against the tile's window colour.
                const double ink = part->pixmap().isNull()
                                       ? Tints::contrast(part->palette().color(QPalette::WindowText), windowOf(tile))
                                       : strongest(part->pixmap().toImage(), windowOf(tile));
                EXPECT_GE(ink, 3.0) << tileName << " " << part->text().toStdString();
            }
        }
        auto* soFar = summary.findChild<QLabel*>(QStringLiteral("runSoFar"));
        ASSERT_TRUE(soFar);
        EXPECT_GE(Tints::contrast(soFar->palette().color(QPalette::WindowText), windowOf(soFar)), 3.0) << "Bisher";

        auto* link = settings.findChild<QPushButton*>(QStringLiteral("pageLink"));
        ASSERT_TRUE(link);
        // Measures the button as it is drawn now, so a link colour left over from the previous
        // palette counts against it.
        EXPECT_GE(strongest(link->grab().toImage(), windowOf(&settings)), 3.0) << "page link";

        for (const char* buttonName : {"chooseFolder", "rescan", "openSettings", "sampling"}) {
            auto* button = toolbar.findChild<QToolButton*>(QString::fromLatin1(buttonName));
            ASSERT_TRUE(button) << buttonName;
            // The icon is fetched anew in each round, so one still tinted for the previous palette
            // would fail here.
            EXPECT_GE(strongest(button->icon().pixmap(24).toImage(), windowOf(&toolbar)), 3.0)
                << buttonName << " icon";
        }

        auto* english = panel.findChild<QCheckBox*>(QStringLiteral("language-eng"));
        ASSERT_TRUE(english);
        // A tick would supply the contrast by itself and hide a border that is too faint.
        ASSERT_FALSE(english->isChecked());
        QStyleOptionButton option;
        option.initFrom(english);
        // Only the indicator's rectangle is grabbed. With the whole widget, the caption's dark
        // letters would pass the check in place of the border.
        const QRect indicator =
            english->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, english);
        EXPECT_GE(strongest(english->grab(indicator).toImage(), windowOf(english)), 3.0)
            << "unticked check box";

        auto* unchosen = panel.findChild<QRadioButton*>(QStringLiteral("separateFolder"));
        ASSERT_TRUE(unchosen);
        // As with the tick, the dot of a chosen button would count as ink.
        ASSERT_FALSE(unchosen->isChecked());
        QStyleOptionButton radioOption;
        radioOption.initFrom(unchosen);
        const QRect circle =
            unchosen->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &radioOption, unchosen);
        EXPECT_GE(strongest(unchosen->grab(circle).toImage(), windowOf(unchosen)), 3.0)
            << "unchosen radio button";
    }
}

// The demonstration's dark look switches to Fusion: the readable borders must come along.
TEST_F(PaletteSwitchTest, DemoDarkAppearanceKeepsUntickedCheckBoxesVisible) {
    QtDemoScreens screens({}, {});
    // Changes the application's look, which the fixture's TearDown() undoes.
    screens.useDarkAppearance();
    QCheckBox box(QStringLiteral("Englisch"));
    box.show();
    settle();
    QStyleOptionButton option;
    option.initFrom(&box);
    // The style is asked for after the switch, so the rectangle and the drawing both come from the
    // style now in force.
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    EXPECT_GE(strongest(box.grab(indicator).toImage(), windowOf(&box)), 3.0);
}

} // namespace
} // namespace uitest
