#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A row of joined, mutually exclusive toggle buttons: one per option, the current one checked.
// `picked` fires only for a click of the user, never when the view sets the current option.
class SegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    void setCurrent(int index);
    int current() const;
    // The button of one option (for tests and tooltips).
    QWidget* segment(int index) const;

Q_SIGNALS:
    void picked(int index);

private:
    QButtonGroup* group_;
};
