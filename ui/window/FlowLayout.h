#pragma once

#include <QLayout>

#include <functional>
#include <vector>

// Widgets side by side at their ideal size, top aligned, from the leading edge; what does not fit in
// the width goes on to a further row, so that none is ever squeezed.
class FlowLayout final : public QLayout {
public:
    // The width an item claims when the rows are decided: more than it needs now where its content
    // may grow, so that a longer text does not send it to another row.
    using Claim = std::function<int(const QLayoutItem&)>;

    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void setClaim(Claim claim);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `place` is false); the height used.
    int arrange(const QRect& rect, bool place) const;
    int claimed(const QLayoutItem& item) const;

    std::vector<QLayoutItem*> items_;
    int horizontal_;
    int vertical_;
    Claim claim_;
};
