#pragma once

#include <QHeaderView>

// The file table's header. A title too wide for its section goes on to a second line at a blank
// ("Größe" over "(Nachher)") rather than being cut off, and the header grows by a line while one does.
class TableHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit TableHeader(QWidget* parent = nullptr);

    // The title as `section` shows it at its present width: on one line or on two.
    QString shownTitle(int section) const;
    // The least width at which `section` shows its title whole on one line with room for the sort
    // arrow where it sorts; whether a title wraps follows this, so that a click on a header never
    // changes the header's height.
    int oneLineWidth(int section) const;
    // The least width at which `section` shows its title whole on two lines, with or without the
    // sort arrow (which only the sorted column draws).
    int leastWidth(int section, bool arrow) const;

Q_SIGNALS:
    // The user dragged a section's edge (or double-clicked it): the width is theirs from now on.
    void resizedByHand(int section);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    QString title(int section) const;
    bool sortable(int section) const;
    bool wraps(int section) const;
    // Takes a line more or less when a title starts or stops wrapping.
    void followWrapping();

    bool wrapping_ = false;
    bool byHand_ = false; // handling the user's mouse: a section resized now is resized by hand
};
