/*
 * Puts a stack of three pages beside the settings panel and shows the page that the model's state
 * calls for. display() works out the page from the model, and refresh() builds it if it is needed
 * for the first time, then brings it to the front. The constructor runs refresh() once, and
 * afterwards changes of the tool error or the root folder do. A page once built stays in the stack
 * and is reused.
 */
#include "ui/window/ContentView.h"

#include "ui/window/EmptyStateView.h"
#include "ui/panel/SettingsPanel.h"
#include "ui/window/SummaryView.h"
#include "ui/style/Symbols.h"
#include "ui/style/Text.h"
#include "ui/style/Tints.h"

#include <QFrame>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int mainMinimumWidth = 720;
constexpr int panelMinimumWidth = 340;
constexpr int panelIdealWidth = 380;
constexpr int panelMaximumWidth = 480;
} // namespace

ContentView::ContentView(ModelObserver& observer, TableFactory makeTable, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), observer_(observer), makeTable_(std::move(makeTable)), model_(observer.model()) {
    setObjectName(QStringLiteral("content"));
    // The handle can't drag either side down to nothing; each stops at its minimum width.
    setChildrenCollapsible(false);

    main_ = new QStackedWidget(this);
    main_->setObjectName(QStringLiteral("mainArea"));
    main_->setMinimumWidth(mainMinimumWidth);

    empty_ = new EmptyStateView(observer, main_);
    main_->addWidget(empty_);

    panel_ = new SettingsPanel(observer, this);
    panel_->setLeastWidth(panelMinimumWidth);
    panel_->setMaximumWidth(panelMaximumWidth);

    addWidget(main_);
    addWidget(panel_);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    // The sizes act as weights, 1440 to 380, that Qt scales to the real width. Later resizing goes
    // to the main area, because the panel's stretch factor is 0.
    setSizes({mainMinimumWidth * 2, panelIdealWidth});

    // These two fields are all that display() reads, so other changes can't alter the page.
    connect(&observer, &ModelObserver::changed, this, [this](const ModelChanges& changes) {
        if (changes.has(AppModel::Field::toolError) || changes.has(AppModel::Field::rootURL)) {
            refresh();
        }
    });
    refresh();
}

// Run by refresh() while missing_ is null. The text label starts empty, since refresh() fills it
// right afterwards.
void ContentView::buildMissingPage() {
    missing_ = new QWidget(main_);
    missing_->setObjectName(QStringLiteral("toolsMissing"));
    auto* missingColumn = new QVBoxLayout(missing_);
    missingColumn->setContentsMargins(40, 40, 40, 40);
    missingColumn->addStretch(1);
    auto* warning = new QLabel(missing_);
    Symbols::setTinted(warning, "exclamationmark.triangle", 48, Tints::secondary);
    missingColumn->addWidget(warning, 0, Qt::AlignHCenter);
    missingColumn->addWidget(Text::label(QStringLiteral("ffmpeg fehlt"), Text::Style::title2, false, missing_), 0,
                             Qt::AlignHCenter);
    missingText_ = Text::label(QString(), Text::Style::body, true, missing_);
    missingText_->setObjectName(QStringLiteral("toolError"));
    missingText_->setAlignment(Qt::AlignHCenter);
    missingText_->setMaximumWidth(520);
    missingText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Text::setTint(missingText_, Tints::secondary);
    missingColumn->addWidget(missingText_, 0, Qt::AlignHCenter);
    missingColumn->addStretch(1);
    main_->addWidget(missing_);
}

void ContentView::buildWorkArea() {
    work_ = new QWidget(main_);
    work_->setObjectName(QStringLiteral("workArea"));
    auto* workColumn = new QVBoxLayout(work_);
    workColumn->setContentsMargins(0, 0, 0, 0);
    workColumn->setSpacing(0);
    summary_ = new SummaryView(observer_, work_);
    workColumn->addWidget(summary_);
    auto* divider = new QFrame(work_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    workColumn->addWidget(divider);
    tableArea_ = new QWidget(work_);
    tableArea_->setObjectName(QStringLiteral("fileTable"));
    auto* tableLayout = new QVBoxLayout(tableArea_);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    workColumn->addWidget(tableArea_, 1);
    // Without a factory the area stays an empty widget, and the rest of the work area still
    // stands.
    if (makeTable_) {
        tableLayout->addWidget(makeTable_(tableArea_));
    }
    main_->addWidget(work_);
}

// A tool error wins over an open folder: with both set, the notice covers the work area until the
// error is gone.
ContentView::Display ContentView::display() const {
    if (model_.toolError()) {
        return Display::toolsMissing;
    }
    return model_.rootURL() ? Display::work : Display::empty;
}

void ContentView::refresh() {
    switch (display()) {
    case Display::toolsMissing:
        if (missing_ == nullptr) {
            buildMissingPage();
        }
        // Set at each pass and not just when the page is built, as a later error may bring another
        // text. The label exists by now because the build step comes first.
        missingText_->setText(Text::q(*model_.toolError()));
        main_->setCurrentWidget(missing_);
        break;
    case Display::empty:
        main_->setCurrentWidget(empty_);
        break;
    case Display::work:
        if (work_ == nullptr) {
            buildWorkArea();
        }
        main_->setCurrentWidget(work_);
        break;
    }
}
