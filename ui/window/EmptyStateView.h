#pragma once

#include "ui/shell/ModelObserver.h"

#include <QWidget>

class QLabel;
class QPushButton;

// Before a folder is opened: the invitation to drop or choose one, and while ffmpeg is still being
// looked for, a busy line instead of an enabled button.
class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    explicit EmptyStateView(ModelObserver& observer, QWidget* parent = nullptr);
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The explanation as wide as its longer line, at most 520, and as tall as its lines wrap: a
    // centred label gets only its size hint, which cuts a wrapped last line.
    void fitExplanation();

    AppModel& model_;
    QLabel* explanation_;
    QPushButton* choose_;
    QWidget* searching_;
};
