#pragma once

#include <QLabel>

// A one-line label that cuts its text off with "…" where it does not fit, instead of widening its
// window. The text is plain.
class ElidingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
