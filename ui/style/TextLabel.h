#pragma once

#include "ui/style/MeasureCache.h"

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSizePolicy>
#include <QString>

// A text label that measures its text once per width: Qt's own label shapes the whole text again
// for every size question, and a window's layout asks the same ones many times over while it
// settles. For text only (a pixmap is not part of what it compares).
class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(QWidget* parent = nullptr) : QLabel(parent) {}

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The height the label needs at `width`, measured afresh; what heightForWidth() remembers.
    virtual int measureHeight(int width) const { return QLabel::heightForWidth(width); }
    void changeEvent(QEvent* event) override;

private:
    // Everything a label's measures depend on.
    struct Look {
        QString text;
        QFont font;
        qreal dpi = 0;
        int format = 0;
        int interaction = 0;
        int alignment = 0;
        bool wrap = false;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        QSize least;
        QSize most;
        QSizePolicy policy;
        const void* style = nullptr;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    MeasureCache<Look>& measures() const;

    mutable MeasureCache<Look> measures_;
};
