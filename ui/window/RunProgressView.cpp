/*
 * Shows a conversion run in two boxes that replace each other, one live with a progress bar and
 * one with the result, above an optional line of savings. refresh() reads the state from the model
 * and sets all of it. It is called once at construction, on the observer's change signal and by a
 * one-second timer. refresh() also starts and stops that timer, so it ticks only while a
 * conversion is under way, a paused one included.
 */
#include "ui/window/RunProgressView.h"

#include "display/Fmt.h"
#include "display/RunTexts.h"
#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>
#include <fmt/format.h>

RunProgressView::RunProgressView(ModelObserver& observer, QWidget* parent)
    : QWidget(parent), model_(observer.model()) {
    setObjectName(QStringLiteral("runProgress"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);

    live_ = new QWidget(this);
    auto* liveColumn = new QVBoxLayout(live_);
    liveColumn->setContentsMargins(0, 0, 0, 0);
    liveColumn->setSpacing(4);
    auto* labels = new QHBoxLayout;
    const QFont callout = Text::digits(Text::font(Text::Style::callout, font()));
    state_ = Text::label(QString(), Text::Style::callout, false, live_);
    QFont stateFont = state_->font();
    stateFont.setWeight(QFont::Medium);
    state_->setFont(stateFont);
    count_ = Text::label(QString(), Text::Style::callout, false, live_);
    count_->setFont(callout);
    percent_ = Text::label(QString(), Text::Style::callout, false, live_);
    percent_->setFont(callout);
    labels->addWidget(state_);
    labels->addWidget(count_);
    labels->addStretch(1);
    labels->addWidget(percent_);
    liveColumn->addLayout(labels);
    bar_ = new QProgressBar(live_);
    // The bar counts in thousandths, so it can move by a tenth of a percent.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    liveColumn->addWidget(bar_);
    column->addWidget(live_);

    result_ = new QWidget(this);
    auto* resultRow = new QHBoxLayout(result_);
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultIcon_ = new QLabel(result_);
    resultText_ = Text::label(QString(), Text::Style::callout, true, result_);
    resultText_->setObjectName(QStringLiteral("runResult"));
    resultRow->addWidget(resultIcon_);
    Tints::whenChanged(resultIcon_, [this] { tintResultIcon(); });
    resultRow->addWidget(resultText_, 1);
    column->addWidget(result_);

    soFar_ = Text::label(QString(), Text::Style::caption, true, this);
    soFar_->setObjectName(QStringLiteral("runSoFar"));
    Text::setTint(soFar_, Tints::secondary);
    column->addWidget(soFar_);

    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &RunProgressView::refresh);
    connect(&observer, &ModelObserver::changed, this, [this](const ModelChanges&) { refresh(); });
    refresh();
}

void RunProgressView::refresh() {
    const std::optional<RunStats>& run = model_.run();
    setVisible(run.has_value());
    // Without a run the box is hidden, and the timer is stopped so that nothing keeps ticking
    // behind it.
    if (!run) {
        ticker_.stop();
        return;
    }
    const bool converting = model_.activity().is(Activity::Kind::converting);
    live_->setVisible(converting);
    result_->setVisible(!converting);
    if (converting) {
        // Calling start() on an active QTimer restarts its interval. Model changes also lead here,
        // so without this check changes arriving faster than once a second would keep putting off
        // the tick.
        if (!ticker_.isActive()) {
            ticker_.start();
        }
        const double progress = model_.runProgress();
        state_->setText(model_.isPaused() ? QStringLiteral("Pausiert") : QStringLiteral("Konvertiere …"));
        count_->setText(Text::q(fmt::format("{} von {} fertig", RunTexts::processed(*run), run->total)));
        percent_->setText(Text::q(Fmt::percent(progress)));
        // The fraction is clamped to 0..1 before scaling: 0.4567 becomes 457 and 1.2 becomes 1000.
        // fmax returns its other argument for a NaN, so that gives 0 and does not reach lround.
        const int value = static_cast<int>(std::lround(std::fmin(std::fmax(progress, 0.0), 1.0) * 1000));
        if (bar_->value() != value) {
            bar_->setValue(value);
        }
    } else {
        ticker_.stop();
        const bool failures = run->failed >= 1;
        // resultSymbol_ is -1 before the first result, then 0 for a run without failures and 1 for
        // one with them. The icon is redrawn here only when this changes; -1 differs from both, so
        // the first result draws it.
        if (resultSymbol_ != int(failures)) {
            resultSymbol_ = int(failures);
            tintResultIcon();
        }
        resultText_->setText(Text::q(RunTexts::finishedText(*run, model_.now())));
    }
    const std::optional<std::string> soFar = RunTexts::soFarText(*run);
    soFar_->setVisible(soFar.has_value());
    if (soFar) {
        soFar_->setText(Text::q(*soFar));
    }
}

void RunProgressView::paintEvent(QPaintEvent*) {
    Tints::fillRounded(this, Tints::withAlpha(Tints::secondary(palette()), 0.08), 8);
}

void RunProgressView::tintResultIcon() {
    // The palette callback can come before a run has finished; there is no symbol to draw yet.
    if (resultSymbol_ < 0) {
        return;
    }
    const bool failures = resultSymbol_ == 1;
    const QPalette palette = Tints::inherited(resultIcon_);
    // The pixmap holds its colour and pixel density, so a new palette needs a newly drawn one.
    resultIcon_->setPixmap(Symbols::tinted(failures ? "exclamationmark.triangle" : "checkmark.circle", 16,
                                           failures ? Tints::orange(palette) : Tints::green(palette),
                                           devicePixelRatioF()));
}
