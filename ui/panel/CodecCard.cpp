/*
 * Draws a selectable card from child labels on a painted background. setState() is where selection
 * and support change: it updates the summary text, redraws the mark when needed and schedules a
 * repaint, in which paintEvent() draws the fill and outline behind the labels. A palette change
 * redraws the mark through tintMark(), because its colour is fixed in a pixmap.
 */
#include "ui/panel/CodecCard.h"

#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

CodecCard::CodecCard(VideoCodecChoice codec, QWidget* parent) : QAbstractButton(parent), codec_(codec) {
    setObjectName(QStringLiteral("codec-") + Text::q(rawValue(codec)));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    mark_ = new QLabel(this);
    row->addWidget(mark_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The local variable hides the free function of the same name even in its own initializer,
    // hence the leading ::.
    QLabel* title = Text::label(Text::q(::title(codec)), Text::Style::headline, false, this);
    summary_ = Text::label(QString(), Text::Style::caption, true, this);
    Text::setTint(summary_, Tints::secondary);
    texts->addWidget(title);
    texts->addWidget(summary_);
    row->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Fills in the first summary and mark, so both labels must exist by now.
    setState(false, true);
    Tints::whenChanged(this, [this] { tintMark(); });
}

void CodecCard::setState(bool selected, bool supported) {
    // Compared before selected_ is overwritten. The first call brings no change of selection,
    // false to false; the missing pixmap is what gets the mark drawn then.
    const bool markChanged = selected != selected_ || mark_->pixmap().isNull();
    selected_ = selected;
    supported_ = supported;
    setEnabled(supported);
    summary_->setText(supported ? Text::q(summary(codec_))
                                : QStringLiteral("Der installierte ffmpeg kann diesen Encoder nicht."));
    if (markChanged) {
        tintMark();
    }
    update();
}

void CodecCard::tintMark() {
    mark_->setPixmap(Symbols::tinted(selected_ ? "largecircle.fill.circle" : "circle", 18,
                                     selected_ ? Tints::accent(palette()) : Tints::secondary(palette()),
                                     devicePixelRatioF()));
}

QString CodecCard::summaryText() const {
    return summary_->text();
}

QSize CodecCard::sizeHint() const {
    return layout()->sizeHint();
}

QSize CodecCard::minimumSizeHint() const {
    return layout()->minimumSize();
}

void CodecCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Tints::accent(palette());
    painter.setBrush(selected_ ? Tints::withAlpha(accent, 0.1) : QColor(Qt::transparent));
    painter.setPen(QPen(selected_ ? accent : Tints::withAlpha(Tints::secondary(palette()), 0.25), 1));
    // A pen of width 1 is centred on its path. Moved in by half a pixel, the outline of a card 200
    // wide runs from 0.5 to 199.5 and so covers whole pixels inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
