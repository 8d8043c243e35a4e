/*
 * Turns each title into a checkable button whose id in the exclusive group is the title's
 * position, so the id a click reports is already the index that `picked` carries.
 */
#include "ui/panel/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group_->addButton(button, i);
        row->addWidget(button);
    }
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedPicker::picked);
}

void SegmentedPicker::setCurrent(int index) {
    // An index without a button, such as -1, gives null here and leaves the checked segment as it
    // is.
    if (QAbstractButton* button = group_->button(index); button != nullptr && !button->isChecked()) {
        button->setChecked(true);
    }
}

int SegmentedPicker::current() const {
    // -1 as long as no segment is checked.
    return group_->checkedId();
}

QWidget* SegmentedPicker::segment(int index) const {
    return group_->button(index);
}
