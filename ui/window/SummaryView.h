#pragma once

#include "ui/shell/ModelObserver.h"

#include <QWidget>

#include <array>

class QLabel;
class QProgressBar;
class MessageBanner;
class RunProgressView;
class SteadyLine;
class StatTile;

// The strip above the file table: the scan's progress, or the tiles (volume, size before, estimated
// size after, saving, time) with the warnings about unusable files; the run box; the model's notice.
class SummaryView final : public QWidget {
    Q_OBJECT
public:
    explicit SummaryView(ModelObserver& observer, QWidget* parent = nullptr);

    void refresh();

private:
    AppModel& model_;
    QWidget* scan_;
    SteadyLine* scanLabel_;
    QProgressBar* scanBar_;
    QWidget* stats_;
    StatTile* storage_;
    std::array<StatTile*, 4> tiles_{};
    QWidget* warnings_;
    QWidget* incomplete_;
    QLabel* incompleteText_;
    QWidget* errors_;
    QLabel* errorsText_;
    RunProgressView* run_;
    MessageBanner* banner_;
};
