/*
 * Builds the summary strip once and from then on only shows, hides and refills its parts.
 * refresh() reads the whole state from the model, on each change signal and on a palette change,
 * and picks either the scan box or the statistics. The notice is handled apart from that choice,
 * so it can appear with either. The run box listens to the observer itself and is not touched by
 * refresh().
 */
#include "ui/window/SummaryView.h"

#include "display/Fmt.h"
#include "ui/window/FlowLayout.h"
#include "ui/window/MessageBanner.h"
#include "ui/window/RunProgressView.h"
#include "ui/window/StatTile.h"
#include "ui/window/SteadyLine.h"
#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace {

// A symbol before a one-line text, both in one colour.
QWidget* warningLabel(const char* symbol, Tints::Tint color, QLabel*& text, QWidget* parent) {
    // Returns the container, which the caller shows or hides as a whole, and hands the inner label
    // back through `text` so that its wording can be set later.
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(widget);
    Symbols::setTinted(icon, symbol, 14, color);
    text = Text::label(QString(), Text::Style::caption, false, widget);
    Text::setTint(text, color);
    row->addWidget(icon);
    row->addWidget(text);
    return widget;
}

} // namespace

SummaryView::SummaryView(ModelObserver& observer, QWidget* parent) : QWidget(parent), model_(observer.model()) {
    setObjectName(QStringLiteral("summary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    scan_ = new QWidget(this);
    auto* scanColumn = new QVBoxLayout(scan_);
    scanColumn->setContentsMargins(0, 0, 0, 0);
    // The count moves on up to ten times a second: it repaints its line and nothing else.
    QLabel* scanText = Text::label(QString(), Text::Style::callout, false);
    scanText->setObjectName(QStringLiteral("scanLabel"));
    // scanText is created without a parent; SteadyLine adopts it here, and from then on it is
    // destroyed along with that box.
    scanLabel_ = new SteadyLine(scanText, scan_);
    scanBar_ = new QProgressBar(scan_);
    scanBar_->setTextVisible(false);
    scanColumn->addWidget(scanLabel_);
    scanColumn->addWidget(scanBar_);
    column->addWidget(scan_);

    stats_ = new QWidget(this);
    auto* statsColumn = new QVBoxLayout(stats_);
    statsColumn->setContentsMargins(0, 0, 0, 0);
    statsColumn->setSpacing(12);
    // A tile never truncates: where the row is too narrow for all of them (the smallest window with
    // long values), the last ones go on to a second row.
    auto* tileRow = new FlowLayout(32, 12);
    storage_ = new StatTile(stats_);
    storage_->setObjectName(QStringLiteral("tileStorage"));
    tileRow->addWidget(storage_);
    // The order matches the indices of tiles_ used in the reservations below and in refresh():
    // before, after, saving, time. A change of order has to be made in all three places.
    const char* names[] = {"tileBefore", "tileAfter", "tileSaving", "tileTime"};
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i] = new StatTile(stats_);
        tiles_[i]->setObjectName(QString::fromUtf8(names[i]));
        tileRow->addWidget(tiles_[i]);
    }
    // The rows are decided by the longest texts each tile shows, so that a run's start or end ("Dauer"
    // becoming "Restdauer") or a growing value never moves a tile to another row and the table below.
    const QString size = QStringLiteral("888,8 GB");
    // These captions repeat the ones set in refresh(). A longer caption there needs its
    // reservation changed here too, or the tile can outgrow the width the rows were planned with.
    tiles_[0]->reserve(size, QStringLiteral("Vorher"));
    tiles_[1]->reserve(size, QStringLiteral("Nachher (geschätzt)"));
    tiles_[2]->reserve(size, QStringLiteral("Ersparnis ca. 100 %"));
    tiles_[3]->reserve(QStringLiteral("88 h 88 min"), QStringLiteral("Restdauer (geschätzt)"));
    tileRow->setClaim([](const QLayoutItem& item) {
        // An item that isn't a StatTile claims 0, since the cast then gives null.
        const auto* tile = qobject_cast<const StatTile*>(item.widget());
        return tile ? tile->claimedWidth() : 0;
    });
    statsColumn->addLayout(tileRow);

    // As a child of stats_, the row of warnings disappears with the tiles during a scan.
    warnings_ = new QWidget(stats_);
    auto* warningRow = new QHBoxLayout(warnings_);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(16);
    incomplete_ = warningLabel("clock.arrow.circlepath", Tints::orange, incompleteText_, warnings_);
    errors_ = warningLabel("exclamationmark.triangle", Tints::red, errorsText_, warnings_);
    incompleteText_->setObjectName(QStringLiteral("warningIncomplete"));
    errorsText_->setObjectName(QStringLiteral("warningErrors"));
    warningRow->addWidget(incomplete_);
    warningRow->addWidget(errors_);
    warningRow->addStretch(1);
    statsColumn->addWidget(warnings_);
    column->addWidget(stats_);

    run_ = new RunProgressView(observer, this);
    column->addWidget(run_);

    // Closing clears the message in the model instead of hiding the banner. refresh() hides it
    // when it finds no message, so the model alone decides whether the banner shows.
    banner_ = new MessageBanner([this] { model_.setMessage(std::nullopt); }, this);
    column->addWidget(banner_);

    connect(&observer, &ModelObserver::changed, this, [this](const ModelChanges&) { refresh(); });
    // The saving's tile gets its green as a finished colour and can't derive it again from a new
    // palette. refresh() passes the new one, and StatTile::set() recolours because the tint
    // differs.
    Tints::whenChanged(this, [this] { refresh(); }); // the saving's green
    refresh();
}

void SummaryView::refresh() {
    const Activity& activity = model_.activity();
    const bool scanning = activity.is(Activity::Kind::scanning);
    scan_->setVisible(scanning);
    stats_->setVisible(!scanning);
    // During a scan the tiles and warnings keep their last contents while hidden; they are filled
    // again by the first refresh after it.
    if (scanning) {
        scanLabel_->setText(activity.total() == 0
                                ? QStringLiteral("Suche Videodateien …")
                                : Text::q(fmt::format("Analysiere {} von {} Dateien …", activity.done(),
                                                      activity.total())));
        // A range of 0 to 0 would turn the bar into Qt's moving busy indicator. With a total of 0
        // the range is 0 to 1, an empty bar. The range comes before the value because QProgressBar
        // ignores a value outside its current range.
        scanBar_->setRange(0, std::max(activity.total(), 1));
        scanBar_->setValue(activity.done());
    } else {
        const Totals totals = model_.totals();
        const std::optional<StorageLocation>& storage = model_.storage();
        storage_->setVisible(storage.has_value());
        if (storage) {
            // The network test comes first, so a network location gets that icon whatever its
            // kind; of the rest, external volumes get the drive icon and others the display.
            const char* icon = storage->isNetwork() ? "network"
                               : storage->kind.which() == StorageLocation::Kind::Case::external
                                   ? "externaldrive"
                                   : "display";
            storage_->set(icon, Text::q(storage->title()), QStringLiteral("Speicherort"));
            QString tip = Text::q(storage->volumeName);
            if (storage->remoteURL) {
                tip += QStringLiteral(" – ") + Text::q(*storage->remoteURL);
            }
            storage_->setToolTip(Text::plainToolTip(tip));
        }
        // An estimate above the source size counts as no saving: 100 before and 120 after gives 0,
        // not -20. With 800 and 500, saved is 300 and share 0.375. Without source bytes the share
        // is set to 0 to avoid dividing by zero.
        const double saved = std::fmax(totals.sourceBytes - totals.estimatedBytes, 0.0);
        const double share = totals.sourceBytes > 0 ? saved / totals.sourceBytes : 0.0;
        tiles_[0]->set("internaldrive", Text::q(Fmt::bytes(totals.sourceBytes)), QStringLiteral("Vorher"));
        tiles_[1]->set("arrow.down.right.and.arrow.up.left", Text::q(Fmt::bytes(totals.estimatedBytes)),
                       QStringLiteral("Nachher (geschätzt)"));
        tiles_[2]->set("arrow.down.circle", Text::q(Fmt::bytes(saved)),
                       QStringLiteral("Ersparnis ca. ") + Text::q(Fmt::percent(share)), Tints::green(palette()));
        // Stays empty outside a conversion, and also during one if the model has no remaining time
        // to give. The tile then falls back to the estimate for the whole work, or to a dash if
        // nothing is actionable.
        std::optional<double> remaining;
        if (activity.is(Activity::Kind::converting)) {
            remaining = model_.runRemaining();
        }
        if (remaining) {
            tiles_[3]->set("clock", Text::q(Fmt::duration(*remaining)), QStringLiteral("Restdauer (geschätzt)"));
        } else {
            tiles_[3]->set("clock",
                           totals.actionable == 0 ? QStringLiteral("–") : Text::q(Fmt::duration(totals.encodeSeconds)),
                           QStringLiteral("Dauer (geschätzt)"));
        }
        incomplete_->setVisible(totals.incomplete >= 1);
        errors_->setVisible(totals.errors >= 1);
        // The row itself is hidden when both counts are 0; left visible but empty, it would still
        // take up the column's spacing of 12.
        warnings_->setVisible(totals.incomplete >= 1 || totals.errors >= 1);
        incompleteText_->setText(Text::q(fmt::format(
            "{} Dateien werden evtl. noch kopiert – später neu analysieren", totals.incomplete)));
        errorsText_->setText(Text::q(fmt::format("{} nicht lesbar", totals.errors)));
    }
    banner_->setVisible(model_.message().has_value());
    if (model_.message()) {
        banner_->setText(Text::q(*model_.message()));
    }
}
