#pragma once

#include <QComboBox>

// A combo box inside a scrolling panel: the wheel over it scrolls the panel on, and chooses an entry
// only once the box was clicked or tabbed to. A plain one takes the wheel as a choice the moment it
// passes under the pointer, and a setting changes unnoticed.
class ScrollSafeComboBox final : public QComboBox {
    Q_OBJECT
public:
    explicit ScrollSafeComboBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
