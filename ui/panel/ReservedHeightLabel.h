#pragma once

#include <QLabel>
#include <QStringList>

// A word-wrapped label as tall as the longest of the texts it may show, so that switching between
// them never moves what stands below it.
class ReservedHeightLabel final : public QLabel {
    Q_OBJECT
public:
    ReservedHeightLabel(QStringList texts, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QStringList texts_;
};
