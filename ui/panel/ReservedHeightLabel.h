#pragma once

#include "ui/style/TextLabel.h"

#include <QStringList>

// A word-wrapped label as tall as the longest of the texts it may show, so that switching between
// them never moves what stands below it.
class ReservedHeightLabel final : public TextLabel {
    Q_OBJECT
public:
    ReservedHeightLabel(QStringList texts, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    int measureHeight(int width) const override;

private:
    QStringList texts_;
};
