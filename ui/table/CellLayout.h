#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;
class QStyle;
class QWidget;

// A cell drawn without a widget: lines of small pieces (texts, symbols, chips, progress bars) laid
// out side by side. The same layout serves the drawing and the tooltip under the mouse, so that what
// the pointer is over is what was drawn there.
struct CellRun {
    enum class Kind { text, symbol, bar, busy, dot };

    Kind kind = Kind::text;
    QString text;                 // text: the text; symbol: the symbol's name
    QFont font;                   // text, and the size of a symbol
    QColor color;                 // text or symbol colour, the dot's fill
    bool strikeOut = false;
    QColor background;            // a chip's or badge's fill; invalid for none
    int padX = 0;                 // padding of the background
    int padY = 0;
    qreal radius = 0;             // corner radius of the background; a capsule when very large
    int width = 0;                // bar: the least (or exact) width; dot: its diameter
    bool stretch = false;         // bar: takes the width left over in its line
    double fraction = 0;          // bar: 0 to 1
    bool elide = true;            // text: cut off with "…" when the line is too narrow
    QString tooltip;              // of this piece alone

    static CellRun plain(QString text, QFont font, QColor color);
};

struct CellLine {
    std::vector<CellRun> runs;
    int spacing = 4;
    // Runs that are shown whole or not at all (chips): when the line is too narrow, the last ones
    // give way to `more`, which then reads "+<n>" for the n left out and lists their tooltips.
    bool wholeRuns = false;
    CellRun more;
};

struct CellBlock {
    std::vector<CellLine> lines;
    int lineSpacing = 1;
    bool trailing = false; // lines aligned at the cell's trailing edge
    int leadingPadding = 0;
    // A symbol before all lines, centred on them (a folder's icon); its text empty for none.
    CellRun leading;
    int leadingSpacing = 6;
    QString tooltip; // of the whole cell, where no piece has its own

    bool empty() const { return lines.empty(); }
};

// Where each piece of a block went.
struct PlacedRun {
    QRect rect;
    const CellRun* run = nullptr;
    QString text;    // in place of the run's own text and tooltip where set ("+2")
    QString tooltip;
    bool narrowed = false; // a text given less than its whole width, to be cut off with "…"

    const QString& shownText() const { return text.isNull() ? run->text : text; }
};

// The width that shows every piece of the block whole, margins included.
int naturalWidth(const CellBlock& block);
// The least width at which the block shows every text whole: a line of chips that give way to "+n"
// counts as its first chip and the "+n".
int leastWholeWidth(const CellBlock& block);
// Lays the block out in `cell`, its lines stacked and centred vertically.
std::vector<PlacedRun> placeBlock(const CellBlock& block, const QRect& cell);
// The tooltip at `point`: the piece's own, else the block's.
QString tooltipAt(const CellBlock& block, const std::vector<PlacedRun>& placed, QPoint point);
// Draws the placed pieces; `widget` supplies the style for progress bars.
void paintBlock(QPainter& painter, const std::vector<PlacedRun>& placed, const QWidget* widget);
