#pragma once

#include "ui/style/MeasureCache.h"

#include <QCheckBox>
#include <QFont>
#include <QString>

// A checkbox whose label wraps onto further lines where the panel is narrower than the label: a
// plain one would push the whole panel wider than its place.
class WrappingCheckBox final : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    // Its size hint is the one line of a plain checkbox; narrower, the label wraps.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& point) const override;

private:
    // The indicator's width and the gap after it; the label's least width.
    int labelOffset() const;
    int textHeight(int textWidth) const;

    // What the measures depend on: the label's wrapped lines are shaped once per width.
    struct Look {
        QString text;
        QFont font;
        qreal dpi = 0;
        const void* style = nullptr;
        bool operator==(const Look&) const = default;
    };
    MeasureCache<Look>& measures() const;

    mutable MeasureCache<Look> measures_;
};
