#pragma once

#include <QWidget>

#include <functional>

class QLabel;

// The model's notice: an info symbol, the text (selectable) and a close button.
class MessageBanner final : public QWidget {
    Q_OBJECT
public:
    MessageBanner(std::function<void()> close, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
};
