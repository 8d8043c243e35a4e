// Numbers are drawn in the application's font when its digits are of equal width.
#include "ui/style/Text.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// Checks the rule for equal digit widths on fixed numbers, then checks that Text::digits() picks
// its font by that rule. The second test measures the ten digits itself and accepts either
// outcome, so it holds whatever font is installed.
TEST(TextTest, DigitsAreAlikeOnlyWhenAllTenAdvancesAgree) {
    struct Case {
        const char* what;
        std::array<qreal, 10> advances;
        bool alike;
    };
    // The rounding row runs from 30.52 to 30.54 and still counts as alike, while a 4.10 among 6.36
    // does not. Ten zeros agree with each other and are refused all the same.
    const Case cases[] = {
        {"tabular", {6.36, 6.36, 6.36, 6.36, 6.36, 6.36, 6.36, 6.36, 6.36, 6.36}, true},
        {"rounding", {30.53, 30.53, 30.54, 30.53, 30.53, 30.52, 30.53, 30.53, 30.53, 30.53}, true},
        {"narrow one", {6.36, 4.10, 6.36, 6.36, 6.36, 6.36, 6.36, 6.36, 6.36, 6.36}, false},
        {"proportional", {30.5, 22.0, 28.1, 27.9, 30.2, 28.0, 29.4, 26.3, 29.8, 29.4}, false},
        {"nothing drawn", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::digitsAlike(c.advances), c.alike) << c.what;
    }
}

TEST(TextTest, NumbersUseTheApplicationFontWhereItsDigitsAreEqualElseTheFixedFont) {
    QFont font = QApplication::font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    std::array<qreal, 10> advances{};
    for (int digit = 0; digit < 10; ++digit) {
        advances[std::size_t(digit)] = metrics.horizontalAdvance(QChar(u'0' + digit));
    }
    // QFontInfo names the family really used, where the requested name may be only an alias.
    const QString fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();

    const QFont digits = Text::digits(font);
    if (Text::digitsAlike(advances)) {
        // DejaVu Sans and Noto Sans, the usual ones, have tabular digits.
        EXPECT_EQ(digits.family(), font.family());
        EXPECT_NE(QFontInfo(digits).family(), fixed);
    } else {
        EXPECT_EQ(QFontInfo(digits).family(), fixed);
    }
    // Size and weight must survive even when the family is replaced.
    EXPECT_DOUBLE_EQ(digits.pointSizeF(), 13);
    EXPECT_EQ(digits.weight(), QFont::DemiBold);
}

} // namespace
