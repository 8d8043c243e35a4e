/*
 * Builds the start page, a centred column of symbol, invitation, explanation, folder button and
 * busy line, and keeps the last two in step with the search for the tools. refresh() derives both
 * from the model, once at construction and again when the tools or the tool error change. The
 * explanation has a fixed size that fitExplanation() works out from its font, so that size is
 * worked out anew after a font or style change.
 */
#include "ui/window/EmptyStateView.h"

#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

EmptyStateView::EmptyStateView(ModelObserver& observer, QWidget* parent)
    : QWidget(parent), model_(observer.model()) {
    setObjectName(QStringLiteral("emptyState"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(18);
    column->setAlignment(Qt::AlignHCenter);

    auto* symbol = new QLabel(this);
    Symbols::setTinted(symbol, "film.stack", 64, Tints::accent);
    column->addWidget(symbol, 0, Qt::AlignHCenter);

    column->addWidget(Text::label(QStringLiteral("Ordner mit Videos hierher ziehen"), Text::Style::title2, false, this),
                      0, Qt::AlignHCenter);

    explanation_ = Text::label(
        QStringLiteral("Quorrin analysiert alle Videos samt Unterordnern: Codecs, Tonspuren, Untertitel und Größe.\n"
                       "Danach siehst du, wie viel Platz jede Einstellung spart – bevor irgendetwas verändert wird."),
        Text::Style::body, true, this);
    explanation_->setAlignment(Qt::AlignHCenter);
    Text::setTint(explanation_, Tints::secondary);
    // Comes after the text and its style are set, because both are measured.
    fitExplanation();
    column->addWidget(explanation_, 0, Qt::AlignHCenter);

    choose_ = new QPushButton(QStringLiteral("Ordner wählen …"), this);
    Tints::follow(choose_, [this] { choose_->setIcon(Symbols::icon("folder", choose_->palette())); });
    choose_->setObjectName(QStringLiteral("chooseFolderButton"));
    choose_->setDefault(true);
    choose_->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 16px; }"));
    QFont large = choose_->font();
    large.setPointSizeF(large.pointSizeF() * 1.15);
    choose_->setFont(large);
    connect(choose_, &QPushButton::clicked, this, [this] { model_.chooseFolder(); });
    column->addWidget(choose_, 0, Qt::AlignHCenter);

    searching_ = new QWidget(this);
    searching_->setObjectName(QStringLiteral("searchingTools"));
    auto* searchRow = new QHBoxLayout(searching_);
    searchRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(searching_);
    // An empty range from 0 to 0 makes Qt show a moving busy bar instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(80);
    spinner->setMaximumHeight(8);
    spinner->setTextVisible(false);
    searchRow->addWidget(spinner);
    searchRow->addWidget(Text::label(QStringLiteral("ffmpeg wird gesucht …"), Text::Style::caption, false, searching_));
    column->addWidget(searching_, 0, Qt::AlignHCenter);

    outer->addLayout(column);
    outer->addStretch(1);

    connect(&observer, &ModelObserver::changed, this, [this](const ModelChanges& changes) {
        if (changes.has(AppModel::Field::tools) || changes.has(AppModel::Field::toolError)) {
            refresh();
        }
    });
    refresh();
}

// Measures the text line by line, split at its own line breaks, and takes the widest. That width
// is rounded up, with one pixel to spare, plus the margins: without margins, 430.3 gives 432 and
// each line stays whole, while 700 is capped to 520 and wraps. The height is then asked for
// exactly that width, so the two must be set together.
void EmptyStateView::fitExplanation() {
    const QFontMetricsF metrics(explanation_->font());
    qreal widest = 0;
    for (const QString& line : explanation_->text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const QMargins margins = explanation_->contentsMargins();
    const int width = std::min(520, static_cast<int>(std::ceil(widest)) + 1 + margins.left() + margins.right());
    explanation_->setFixedSize(width, explanation_->heightForWidth(width));
}

// The size is fixed, so without this it would still be that of the old font.
void EmptyStateView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitExplanation();
    }
}

void EmptyStateView::refresh() {
    // Three states come out of this: neither tools nor an error leaves the button locked with the
    // busy line shown; found tools unlock the button and hide the line; an error without tools
    // hides the line but keeps the button locked.
    choose_->setEnabled(model_.tools().has_value());
    searching_->setVisible(!model_.tools() && !model_.toolError());
}
