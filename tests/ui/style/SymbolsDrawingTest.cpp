// The bundled drawings come out as Qt's own SVG icons would draw them, at every size and scale.
#include "ui/style/Symbols.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Holds the tinted drawings against a reference that Qt renders from the same SVG resource. The
// reference is filled with black in SourceIn mode, which replaces the colour and keeps the alpha,
// so shape and edge coverage are what is compared. Both pictures are converted to one format
// first, because images of different formats are unequal.
QImage viaQtIcon(std::string_view symbol, int size, qreal scale) {
    const QString path = QStringLiteral(":/symbols/") +
                         QString::fromUtf8(symbol.data(), qsizetype(symbol.size())) + QStringLiteral(".svg");
    QPixmap pixmap = QIcon(path).pixmap(QSize(size, size), scale);
    {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), Qt::black);
    }
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(SymbolsDrawingTest, TintedDrawingsMatchQtsSvgIcons) {
    for (std::string_view symbol : Symbols::names()) {
        // The last pair stands for a dense screen: size 18 at scale 2.0 is a picture of 36 by 36
        // pixels.
        for (const auto& [size, scale] : {std::pair{16, 1.0}, {24, 1.0}, {64, 1.0}, {18, 2.0}}) {
            const QPixmap mine = Symbols::tinted(symbol, size, Qt::black, scale);
            const QImage expected = viaQtIcon(symbol, size, scale);
            // Checked separately, since comparing images ignores their pixel ratio.
            EXPECT_EQ(mine.devicePixelRatio(), scale) << symbol << " " << size;
            EXPECT_EQ(mine.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected)
                << symbol << " " << size << "@" << scale;
        }
    }
}

TEST(SymbolsDrawingTest, TheApplicationIconDrawsAtEverySizeAWindowManagerAsks) {
    const QIcon icon = Symbols::appIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 64, 128}) {
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_FALSE(pixmap.isNull()) << size;
        // The longer side has to match exactly, so a smaller picture than the one asked for fails.
        EXPECT_EQ(std::max(pixmap.width(), pixmap.height()), size);
    }
}

} // namespace
