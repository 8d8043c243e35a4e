#include "ui/table/CellLayout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr QSize cellSize(100, 20);

CellBlock barBlock(double fraction) {
    CellRun bar;
    bar.kind = CellRun::Kind::bar;
    bar.width = 80;
    bar.fraction = fraction;
    CellLine line;
    line.runs.push_back(bar);
    CellBlock block;
    block.lines.push_back(line);
    return block;
}

QImage blank() {
    QImage image(cellSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

QImage drawnCell(double fraction, const QWidget& widget) {
    QImage image = blank();
    QPainter painter(&image);
    paintBlock(painter, placeBlock(barBlock(fraction), image.rect()), &widget);
    return image;
}

// The style's own bar at `fraction`, drawn straight onto the cell.
QImage styleBar(double fraction, const QWidget& widget) {
    const CellBlock block = barBlock(fraction);
    const auto placed = placeBlock(block, QRect(QPoint(0, 0), cellSize));
    QImage image = blank();
    QPainter painter(&image);
    QStyleOptionProgressBar option;
    option.rect = placed.front().rect;
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    option.minimum = 0;
    option.maximum = 1000;
    option.progress = static_cast<int>(fraction * 1000);
    option.textVisible = false;
    option.palette = widget.palette();
    widget.style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, &widget);
    return image;
}

// The largest difference of one colour channel between two pictures of the same size.
int difference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

// Kept pictures are blended onto the cell once more than a bar drawn straight onto it: rounding of
// the antialiased edges may differ by a step or two, never by a visible amount.
constexpr int blendRounding = 2;

} // namespace

// Bars are kept drawn between reports: each report must still show the style's bar at its own
// fraction, whatever was drawn before, and in the current colours.
TEST(CellBarTest, ABarShowsTheStylesBarAtItsFractionWhateverWasDrawnBefore) {
    QWidget widget;
    const QImage quarter = drawnCell(0.25, widget);
    const QImage threeQuarters = drawnCell(0.75, widget);
    EXPECT_GT(difference(quarter, threeQuarters), 40);
    EXPECT_EQ(drawnCell(0.25, widget), quarter);
    // Fractions on a whole pixel of the 80-pixel bar: the same picture as the style's.
    EXPECT_LE(difference(threeQuarters, styleBar(0.75, widget)), blendRounding);
    EXPECT_LE(difference(drawnCell(0.5, widget), styleBar(0.5, widget)), blendRounding);
    EXPECT_LE(difference(drawnCell(1.0, widget), styleBar(1.0, widget)), blendRounding);
    EXPECT_LE(difference(drawnCell(0.0, widget), styleBar(0.0, widget)), blendRounding);

    QPalette other = widget.palette();
    other.setColor(QPalette::Highlight, QColor(200, 30, 30));
    widget.setPalette(other);
    const QImage recoloured = drawnCell(0.75, widget);
    EXPECT_GT(difference(recoloured, threeQuarters), 40);
    EXPECT_LE(difference(recoloured, styleBar(0.75, widget)), blendRounding);
}
