/*
 * Shows one file's details by building the whole content widget anew and swapping it for the old
 * one. The constructor lays out the lasting button row and then calls refresh(), which puts the
 * result of buildDetails() above it. Later calls come from model changes, at once, and from
 * palette changes, through a queued timer. buildDetails() reads the file's current records and
 * leaves the two grids to buildStreams() and buildSizes(), which turn the texts from DetailContent
 * into labels. Nothing in the content is updated in place, so no pointer to one of its widgets may
 * be kept across a refresh.
 */
#include "ui/detail/FileDetailSheet.h"

#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"
#include "ui/detail/DetailContent.h"
#include "ui/detail/ElidingLabel.h"
#include "ui/table/ToneColors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using Text::q;

namespace {

// The symbol is a square as high as a line of `font`, so it matches the text beside it. The colour
// is fixed in the pixmap, which is why a palette change needs new labels. `parent` must not be
// null: its pixel ratio is read.
QLabel* symbolLabel(const char* symbol, const QColor& color, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    const int side = QFontMetrics(font).height();
    label->setPixmap(Symbols::tinted(symbol, side, color, parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignTop);
    return label;
}

// A symbol and a text side by side, both in one colour.
QWidget* symbolText(const char* symbol, const QString& text, const QColor& color, Text::Style style, bool selectable,
                    QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* label = Text::label(text, style, true, box);
    Text::setColor(label, color);
    if (selectable) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // The text label is made first, although it stands on the right, because its font decides the
    // size of the symbol.
    row->addWidget(symbolLabel(symbol, color, label->font(), box), 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return box;
}

// A stream decision: its text in its colour on a capsule of the same colour.
QLabel* badge(const DetailContent::Badge& content, QWidget* parent) {
    QLabel* label = Text::label(q(content.text), Text::Style::caption, false, parent);
    QFont font = label->font();
    // The weight is set before the font is measured for the radius and before the style sheet is
    // applied.
    font.setWeight(QFont::Medium);
    label->setFont(font);
    const QColor color = toneColor(content.tone, parent->palette());
    const QColor fill = Tints::withAlpha(color, 0.12);
    // Half the capsule's height, including one pixel of padding above and below: a font height of
    // 15 gives (15 + 2) / 2 = 8, which rounds the ends fully.
    const int radius = (QFontMetrics(font).height() + 2) / 2;
    // Each arg() replaces the lowest-numbered marker left, so the calls must stay in the order of
    // %1 to %6.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: rgba(%2, %3, %4, %5); "
                                        "border-radius: %6px; padding: 1px 6px; }")
                             .arg(color.name())
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF())
                             .arg(radius));
    // Maximum keeps the capsule from growing past its text when the grid column is wider.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

} // namespace

FileDetailSheet::FileDetailSheet(AppModel& model, FileItemPtr item, ModelObserver& observer, TableMenu::Reveal reveal,
                                 QWidget* parent)
    : QDialog(parent), model_(model), item_(std::move(item)), reveal_(std::move(reveal)) {
    setObjectName(QStringLiteral("fileDetailSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(q(item_->name()));
    setMinimumWidth(820);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 20, 20, 20);
    layout_->setSpacing(16);

    // The button row enters the layout first and stays for the sheet's lifetime; refresh() inserts
    // the details at index 0, above it.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // As the default button it is the one that Enter presses.
    close->setDefault(true);
    close->setAutoDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout_->addLayout(buttons);

    // Needs layout_ to exist. With details_ still null this first call inserts the content instead
    // of replacing it.
    refresh();
    // The details take their colours from the palette when they are built: a switch between light and
    // dark builds them again, after the switch has reached every widget.
    Tints::whenChanged(this, [this] {
        // One switch can report several changes; the flag merges those that arrive before the
        // timer fires into one rebuild. It is cleared before refresh(), so a change reported
        // during the rebuild queues another. With the sheet as its context, the timer does nothing
        // once the sheet is gone.
        if (!rebuildPending_) {
            rebuildPending_ = true;
            QTimer::singleShot(0, this, [this] {
                rebuildPending_ = false;
                refresh();
            });
        }
    });
    connect(&observer, &ModelObserver::changed, this, [this](const ModelChanges& changes) {
        // The settings count as well as the file itself, because the sample is looked up by their
        // video key and the badge and size texts are made from them. Changes to other files are
        // ignored.
        if (changes.has(AppModel::Field::settings) || changes.set.files.count(item_->id())) {
            refresh();
        }
    });
}

void FileDetailSheet::refresh() {
    // The new content is complete before the old is removed, and it takes over the old one's place
    // in the layout, so the buttons stay below.
    QWidget* fresh = buildDetails();
    if (details_) {
        // The layout hands back the item that held the old content; both go.
        delete layout_->replaceWidget(details_, fresh);
        delete details_;
    } else {
        layout_->insertWidget(0, fresh);
    }
    details_ = fresh;
    // No scrolling: the sheet takes the height of what it shows now.
    if (isVisible()) {
        // During construction the sheet is not visible yet; it gets its first size when it is
        // shown.
        adjustSize();
    }
}

// Puts the parts together from top to bottom: header, probe error, the two grids, notes and
// failure message. The grids and what follows them need both the media info and the plan; the size
// grid also needs an estimate. The caller places the returned widget in the layout.
QWidget* FileDetailSheet::buildDetails() {
    auto* details = new QWidget(this);
    details->setObjectName(QStringLiteral("details"));
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QPalette& palette = this->palette();

    auto* header = new QHBoxLayout;
    QLabel* name = Text::label(q(item_->name()), Text::Style::headline, false, details);
    name->setObjectName(QStringLiteral("name"));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    header->addWidget(name, 0, Qt::AlignBaseline);
    header->addStretch(1);
    auto* reveal = new QPushButton(QStringLiteral("Im Dateimanager zeigen"), details);
    reveal->setObjectName(QStringLiteral("revealButton"));
    reveal->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise: with the focus here, Enter
    // would go to this button instead of the close button.
    reveal->setAutoDefault(false);
    reveal->setCursor(Qt::PointingHandCursor);
    // Only the button's own copy of the palette is changed, so that its text looks like a link
    // while other buttons keep their colour.
    QPalette link = reveal->palette();
    link.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    reveal->setPalette(link);
    connect(reveal, &QPushButton::clicked, this, [this] {
        // An empty callback makes the click do nothing. The callback takes a list, here with this
        // one file.
        if (reveal_) {
            reveal_({item_->url()});
        }
    });
    header->addWidget(reveal, 0, Qt::AlignBaseline);
    column->addLayout(header);

    if (const auto& error = item_->probeError()) {
        column->addWidget(
            symbolText("exclamationmark.triangle", q(*error), Tints::red(palette), Text::Style::body, false, details));
    }
    const auto& info = item_->info();
    const auto& plan = item_->plan();
    if (info && plan) {
        auto* grids = new QHBoxLayout;
        grids->setSpacing(28);
        // The streams get all spare width through their stretch of 1; the sizes keep the width
        // they ask for.
        grids->addWidget(buildStreams(*info, *plan), 1, Qt::AlignTop);
        if (const auto& estimate = item_->estimate()) {
            grids->addWidget(buildSizes(*info, *plan, *estimate), 0, Qt::AlignTop);
        }
        // Both grids were created as children of the sheet. Attaching their layout here makes them
        // children of `details`, so deleting the old details later deletes them too.
        column->addLayout(grids);
        for (const auto& note : plan->notes) {
            column->addWidget(
                symbolText("info.circle", q(note), Tints::secondary(palette), Text::Style::callout, false, details));
        }
        // The failure message is selectable, so that it can be copied.
        if (item_->status().is(JobStatus::Kind::failed)) {
            column->addWidget(symbolText("xmark.octagon", q(item_->status().message()), Tints::red(palette),
                                         Text::Style::callout, true, details));
        }
    }
    return details;
}

QWidget* FileDetailSheet::buildStreams(const MediaInfo& info, const Plan& plan) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("streams"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
    const QFont font = Text::font(Text::Style::callout, this->font());
    const QColor secondary = Tints::secondary(palette());
    // A sample counts only for the current video key; one measured under a different key is not
    // found here.
    const bool hasSample = item_->sample(model_.settings().videoKey()) != nullptr;
    // Shared by video and audio: without a video stream the first audio row moves up to row 0.
    int row = 0;
    if (info.video) {
        // The minimum follows the text up to a limit: a text 300 pixels wide asks for 301, one of
        // 600 for 440, and wraps when it gets no more.
        QLabel* description = Text::label(q(DetailContent::videoDescription(info)), Text::Style::callout, true, box);
        // On one line where it fits in a sheet of the least width; wrapped only when longer.
        description->setMinimumWidth(std::min(description->fontMetrics().horizontalAdvance(description->text()) + 1, 440));
        grid->addWidget(symbolLabel("film", secondary, font, box), row, 0, Qt::AlignTop);
        grid->addWidget(description, row, 1);
        grid->addWidget(badge(DetailContent::videoBadge(plan, model_.settings(), hasSample), box), row, 2,
                        Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
    for (const auto& decision : plan.audio) {
        auto* description = new ElidingLabel(q(DetailContent::audioDescription(decision.stream)), box);
        // This label is not made by Text::label(), so it needs the callout font set by hand to
        // match the video row.
        description->setFont(font);
        grid->addWidget(symbolLabel("speaker.wave.2", secondary, font, box), row, 0, Qt::AlignTop);
        grid->addWidget(description, row, 1);
        grid->addWidget(badge(DetailContent::audioBadge(decision), box), row, 2, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
    // Columns as wide as their content; what is left stays empty at the right.
    grid->setColumnStretch(3, 1);
    return box;
}

QWidget* FileDetailSheet::buildSizes(const MediaInfo& info, const Plan& plan, const SizeEstimate& estimate) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("sizes"));
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    const QFont callout = Text::digits(Text::font(Text::Style::callout, font()));
    const QFont caption = Text::digits(Text::font(Text::Style::caption, font()));
    const QColor secondary = Tints::secondary(palette());
    // Adds one label to the grid. An empty text adds none, but its row number is still used up by
    // the loop, so the other cells stay in line.
    const auto cell = [&](const std::string& text, int row, int column, const QFont& font, bool dim,
                          Qt::Alignment alignment, int span = 1) {
        if (text.empty()) {
            return;
        }
        QLabel* label = Text::label(q(text), Text::Style::body, false, box);
        // Replaces the body font the label was made with.
        label->setFont(font);
        if (dim) {
            Text::setColor(label, secondary);
        }
        grid->addWidget(label, row, column, 1, span, alignment);
    };
    const SampleResult* sample = item_->sample(model_.settings().videoKey());
    int row = 0;
    for (const auto& line : DetailContent::sizeRows(info, plan, estimate, sample, model_.settings())) {
        using Kind = DetailContent::SizeRow::Kind;
        QFont font = callout;
        bool dim = false;
        // Sets the look of the value columns. All kinds are listed without a default, so that a
        // compiler can warn when a new one is not handled; part and encodeTime keep the plain
        // callout font.
        switch (line.kind) {
        case Kind::head:
            dim = true;
            break;
        case Kind::total:
            font.setWeight(QFont::DemiBold);
            break;
        case Kind::kind:
            font = caption;
            dim = true;
            break;
        case Kind::sample:
            font = caption;
            break;
        case Kind::search:
            font = caption;
            dim = true;
            break;
        case Kind::part:
        case Kind::encodeTime:
            break;
        }
        // The label takes over the weight but not the size: a total is bold across its row, while
        // a sample row has caption values beside a callout label. Labels are not dimmed, even
        // where the values are.
        QFont labelFont = callout;
        labelFont.setWeight(font.weight());
        cell(line.label, row, 0, labelFont, false, Qt::AlignLeft | Qt::AlignVCenter);
        // A search row has one text, in `before`, which spans columns 1 and 2; its `after` is not
        // drawn.
        if (line.kind == Kind::search) {
            cell(line.before, row, 1, font, dim, Qt::AlignRight | Qt::AlignVCenter, 2);
        } else {
            cell(line.before, row, 1, font, dim, Qt::AlignRight | Qt::AlignVCenter);
            cell(line.after, row, 2, font, dim, Qt::AlignRight | Qt::AlignVCenter);
        }
        ++row;
    }
    return box;
}
