// The toolbar's overflow arrow, made only when drawn, is the installed style's own arrow for each
// writing direction.
#include "ui/style/ReadableIndicatorStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Wraps a new instance of the application's style in a ReadableIndicatorStyle, asks both for the
// two overflow arrows in each writing direction and compares the resulting pictures.
TEST(OverflowArrowTest, IsTheStylesOwnArrowWhenDrawn) {
    ReadableIndicatorStyle readable(QStyleFactory::create(QApplication::style()->name()));
    for (QStyle::StandardPixmap arrow :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            // The direction travels in the option, so the application's own layout direction stays
            // untouched.
            QStyleOption option;
            option.direction = direction;
            const QIcon deferred = readable.standardIcon(arrow, &option);
            const QIcon own = QApplication::style()->standardIcon(arrow, &option);
            ASSERT_FALSE(deferred.isNull());
            for (int size : {16, 32}) {
                // Asking for a pixmap is what makes the arrow draw. The comparison is by pixels,
                // since two separately made icons have nothing else to compare.
                const QImage drawn = deferred.pixmap(QSize(size, size)).toImage();
                EXPECT_FALSE(drawn.isNull()) << arrow << " " << direction << " " << size;
                EXPECT_EQ(drawn, own.pixmap(QSize(size, size)).toImage())
                    << arrow << " " << direction << " " << size;
            }
        }
    }
}

} // namespace
