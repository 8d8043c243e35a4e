/*
 * Builds a one-row notice of icon, selectable text and close button on a rounded background.
 * Pressing the button just calls the function given to the constructor: the banner neither hides
 * nor empties itself, so its owner has to do that in response.
 */
#include "ui/window/MessageBanner.h"

#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

MessageBanner::MessageBanner(std::function<void()> close, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("messageBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    auto* icon = new QLabel(this);
    Symbols::setTinted(icon, "info.circle", 16, Tints::text);
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = Text::label(QString(), Text::Style::callout, true, this);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch of 1 gives the text the spare width and so keeps the button at the right edge.
    row->addWidget(text_, 1, Qt::AlignTop);
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("closeBanner"));
    closeButton->setAutoRaise(true);
    Tints::follow(closeButton, [closeButton] { closeButton->setIcon(Symbols::icon("xmark", closeButton->palette())); });
    closeButton->setToolTip(QStringLiteral("Schließen"));
    connect(closeButton, &QToolButton::clicked, this, [close = std::move(close)] { close(); });
    row->addWidget(closeButton, 0, Qt::AlignTop);
}

void MessageBanner::setText(const QString& text) {
    text_->setText(text);
}

QString MessageBanner::text() const {
    return text_->text();
}

void MessageBanner::paintEvent(QPaintEvent*) {
    // The colour is taken from the palette at paint time, so a repaint after a palette change
    // picks up the new accent.
    Tints::fillRounded(this, Tints::withAlpha(Tints::accent(palette()), 0.10), 6);
}
