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

private:
    AppModel& model_;
    QPushButton* choose_;
    QWidget* searching_;
};
