#pragma once

#include "ui/shell/ModelObserver.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

// The box of the current or last conversion run: while converting a progress bar with the files
// done and the percentage, redrawn every second; afterwards the run's result line. Below either, the
// savings so far once a file has been converted.
class RunProgressView final : public QWidget {
    Q_OBJECT
public:
    explicit RunProgressView(ModelObserver& observer, QWidget* parent = nullptr);

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The result symbol in its colour of the current palette.
    void tintResultIcon();
    AppModel& model_;
    QTimer ticker_;
    QWidget* live_;
    QLabel* state_;
    QLabel* count_;
    QLabel* percent_;
    QProgressBar* bar_;
    QWidget* result_;
    QLabel* resultIcon_;
    QLabel* resultText_;
    QLabel* soFar_;
    int resultSymbol_ = -1;
};
