#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// One line of text that changes many times a second while its room stays the same (a scan's count).
// A label's new text makes every layout up to the window run again; the label inside this box has no
// layout above it, so a new text only repaints the line. The box is as tall as the label's one line
// and as wide as its layout gives it; a text wider than that is cut, never widening the window.
class SteadyLine final : public QWidget {
    Q_OBJECT
public:
    // Takes `label` (a one-line label, styled by the caller) as its child.
    explicit SteadyLine(QLabel* label, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return label_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool event(QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What one line of the label needs in height, as the label measures a line of plain text.
    int lineHeight() const;

    QLabel* label_;
    int shownHeight_ = -1; // what the box last told its layout
};
