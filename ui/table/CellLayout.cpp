/*
 * Measures, places and paints the blocks of table cells in separate steps. naturalWidth() and
 * leastWholeWidth() tell how much room a block wants, placeBlock() fits it to a cell, and
 * paintBlock() and tooltipAt() both work from the resulting rectangles, so a tooltip belongs to
 * what is drawn there. Measuring and placing size runs through naturalSize(), which keeps them in
 * agreement. Placed runs point into their block, which must outlive them unchanged. Symbols and
 * determinate bars come from static picture caches that, like QPixmap itself, belong to the GUI
 * thread.
 */
#include "ui/table/CellLayout.h"

#include "ui/style/Symbols.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr int cellMargin = 4;
constexpr int barHeight = 6;
// Spare room on each side of a cached bar picture, not part of the bar's size in the layout.
constexpr int barMargin = 3;

// The size a run takes when nothing is short, in logical pixels. Padding counts for texts only; a
// symbol is a square with the side of its font's line height.
QSize naturalSize(const CellRun& run) {
    switch (run.kind) {
    case CellRun::Kind::text: {
        // Whole pixels rounded up: a text is never cut off for a fraction of a pixel.
        const QFontMetricsF metrics(run.font);
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(run.text))) + 2 * run.padX,
                static_cast<int>(std::ceil(metrics.height())) + 2 * run.padY};
    }
    case CellRun::Kind::symbol: {
        const int side = QFontMetrics(run.font).height();
        return {side, side};
    }
    case CellRun::Kind::bar:
    case CellRun::Kind::busy:
        return {run.width, barHeight};
    case CellRun::Kind::dot:
        return {run.width, run.width};
    }
    return {};
}

// Symbols drawn in one colour are rendered once per size and colour, not once per cell.
QPixmap symbolPixmap(const QString& name, int side, const QColor& color, qreal ratio) {
    static QHash<QString, QPixmap> cache;
    // The key names every value that goes into the picture: a black "folder.fill" of 17 pixels at
    // ratio 2 is "folder.fill|17|4278190080|2".
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(side).arg(color.rgba()).arg(ratio);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Holds the bytes for the string_view, which does not own them, until the picture is made.
        const QByteArray utf8 = name.toUtf8();
        it = cache.insert(key, Symbols::tinted(std::string_view(utf8.constData(), std::size_t(utf8.size())), side,
                                               color, ratio));
    }
    return *it;
}

// A determinate bar as the style draws it, kept per look: the style's progress bar is costly to
// draw (rounded, antialiased frames) and a running file's bar is drawn again at every report. The
// progress is counted in device pixels of the bar, the finest step it can show, so that the reports
// between two steps find the bar drawn already.
QPixmap barPixmap(const QStyleOptionProgressBar& option, const QStyle* style, const QWidget* widget, qreal ratio) {
    // Whatever can differ between two calls and shows in the picture has to be in the key. State,
    // minimum and hidden text are missing because paintBar() sets them alike for every determinate
    // bar; one that starts to vary must be added.
    struct Key {
        const QStyle* style;
        qint64 palette;
        int width;
        int height;
        int progress;
        int maximum;
        qreal ratio;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return qHashMulti(0, k.style, k.palette, k.width, k.height, k.progress, k.maximum, k.ratio);
        }
    };
    static std::unordered_map<Key, QPixmap, KeyHash> cache;
    static qint64 bytes = 0;
    // A QPointer turns null when its style is destroyed, so the comparison below fails even if a
    // new style gets the same address. The cache holds the pictures of one style at a time.
    static QPointer<const QStyle> cachedStyle;
    if (cachedStyle != style) {
        // A style at the address of a deleted one is another style.
        cache.clear();
        bytes = 0;
        cachedStyle = style;
    }
    const Key key{style,        option.palette.cacheKey(), option.rect.width(), option.rect.height(),
                  option.progress, option.maximum,         ratio};
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    // Every step of a few bars fits well; a new column width or colour scheme starts afresh.
    if (bytes > 4 * 1024 * 1024) {
        cache.clear();
        bytes = 0;
    }
    // Styles draw a little outside the bar's rectangle (shadows, frames): the picture has a margin.
    QPixmap pixmap((option.rect.size() + QSize(2 * barMargin, 2 * barMargin)) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is moved into the cache; a pixmap
        // must not change hands while it is being painted on.
        QPainter painter(&pixmap);
        QStyleOptionProgressBar at = option;
        // The option's rectangle lies at the bar's place in the view; inside the picture the bar
        // starts after the margin. paintBar() subtracts the same margin when it draws the picture.
        at.rect.moveTo(barMargin, barMargin);
        style->drawControl(QStyle::CE_ProgressBar, &at, &painter, widget);
    }
    // Four bytes per pixel. A bar 100 pixels wide at ratio 2 makes a picture of 212 x 24 pixels,
    // 20352 bytes, so all of its 201 steps take about 4.09 million bytes and stay below the limit
    // of 4194304.
    bytes += static_cast<qint64>(pixmap.width()) * pixmap.height() * 4;
    return cache.emplace(key, std::move(pixmap)).first->second;
}

void paintBar(QPainter& painter, const PlacedRun& placed, const QWidget* widget) {
    const bool busy = placed.run->kind == CellRun::Kind::busy;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QStyleOptionProgressBar option;
    option.rect = placed.rect;
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    option.minimum = 0;
    // One step per device pixel: a width of 100 at ratio 1.5 gives 150 steps, and a fraction of
    // 0.503 becomes step 75. At least 1, because Qt takes a minimum and maximum of 0 for a bar
    // without a known end.
    option.maximum = busy ? 1000 : std::max(1, static_cast<int>(std::ceil(placed.rect.width() * ratio)));
    option.progress = busy ? 0
                           : static_cast<int>(std::lround(std::clamp(placed.run->fraction, 0.0, 1.0) * option.maximum));
    option.textVisible = false;
    if (widget) {
        option.palette = widget->palette();
    }
    const QStyle* style = widget ? widget->style() : QApplication::style();
    if (!busy) {
        painter.drawPixmap(placed.rect.topLeft() - QPoint(barMargin, barMargin), barPixmap(option, style, widget, ratio));
        return;
    }
    // Progress 0 of 1000 draws the empty groove, and the moving block goes on top. It is drawn
    // directly, without the picture cache.
    style->drawControl(QStyle::CE_ProgressBar, &option, &painter, widget);

    // Work without a known end: a block that swings to and fro, moved on by the view's animation.
    static QElapsedTimer clock;
    // One clock for all busy bars, so they swing in step however late a row appears.
    if (!clock.isValid()) {
        clock.start();
    }
    const QRect bar = placed.rect.adjusted(1, 1, -1, -1);
    const int block = std::max(4, bar.width() / 3);
    const double phase = static_cast<double>(clock.elapsed() % 1600) / 800.0; // 0 to 2
    // Folds the second half back: after 1200 ms the phase is 1.5 and the block is at 0.5, on its
    // way back. In a bar 24 pixels wide the block is 7 wide and has 15 to travel, so it then
    // stands 7 pixels from the left.
    const double along = phase <= 1 ? phase : 2 - phase;
    const int x = bar.left() + static_cast<int>(along * (bar.width() - block));
    painter.setPen(Qt::NoPen);
    painter.setBrush(option.palette.color(QPalette::Highlight));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawRoundedRect(QRectF(x, bar.top(), block, bar.height()), 2, 2);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace

CellRun CellRun::plain(QString text, QFont font, QColor color) {
    CellRun run;
    run.text = std::move(text);
    run.font = std::move(font);
    run.color = std::move(color);
    return run;
}

namespace {

// The block's width with every piece whole; with `collapsed`, a line of whole runs counts only its
// first run and the "+n" for the others, as it is drawn where it does not fit.
int blockWidth(const CellBlock& block, bool collapsed) {
    int leading = block.leadingPadding;
    if (!block.leading.text.isEmpty()) {
        leading += naturalSize(block.leading).width() + block.leadingSpacing;
    }
    int widest = 0;
    for (const auto& line : block.lines) {
        // Gaps lie between runs only: three runs have two, and a line without runs must not count
        // minus one.
        int width = line.runs.empty() ? 0 : line.spacing * static_cast<int>(line.runs.size() - 1);
        for (const auto& run : line.runs) {
            width += naturalSize(run).width();
        }
        if (collapsed && line.wholeRuns && line.runs.size() > 1) {
            CellRun more = line.more;
            more.text = QStringLiteral("+%1").arg(line.runs.size() - 1);
            // Three chips of 30 pixels with gaps of 3 are 96 wide; collapsed, with a "+2" of 20,
            // they are 53. The smaller value counts, since a short second chip can take less room
            // than the "+1" that would replace it.
            width = std::min(width, naturalSize(line.runs.front()).width() + line.spacing + naturalSize(more).width());
        }
        widest = std::max(widest, width);
    }
    return 2 * cellMargin + leading + widest;
}

} // namespace

int naturalWidth(const CellBlock& block) {
    return blockWidth(block, false);
}

int leastWholeWidth(const CellBlock& block) {
    return blockWidth(block, true);
}

// Gives the leading symbol first, then the runs line by line from left to right. Each line is
// measured whole, then cut or stretched to the available width; positions come in a second pass,
// once the height of all lines is known.
std::vector<PlacedRun> placeBlock(const CellBlock& block, const QRect& cell) {
    std::vector<PlacedRun> placed;
    int leadingWidth = block.leadingPadding;
    if (!block.leading.text.isEmpty()) {
        const QSize size = naturalSize(block.leading);
        placed.push_back({QRect(cell.left() + cellMargin + block.leadingPadding,
                                cell.top() + (cell.height() - size.height()) / 2, size.width(), size.height()),
                          &block.leading});
        leadingWidth += size.width() + block.leadingSpacing;
    }
    // Stays at 0 in a cell narrower than its margins and leading part, so the fitting below does
    // not reckon with negative room.
    const int available = std::max(0, cell.width() - 2 * cellMargin - leadingWidth);

    struct Piece {
        const CellRun* run;
        QSize size;
        QString text;
        QString tooltip;
        bool narrowed = false;
    };
    struct LineSizes {
        std::vector<Piece> pieces;
        int height = 0;
    };
    std::vector<LineSizes> lines;
    int totalHeight = 0;
    for (const auto& line : block.lines) {
        LineSizes sizes;
        int width = line.runs.empty() ? 0 : line.spacing * static_cast<int>(line.runs.size() - 1);
        for (const auto& run : line.runs) {
            sizes.pieces.push_back({&run, naturalSize(run), {}, {}});
            width += sizes.pieces.back().size.width();
        }
        int excess = width - available;
        if (line.wholeRuns && excess > 0) {
            // Leave out runs from the end, whole, until the rest and the "+n" fit.
            std::vector<int> before{0}; // width of the first k runs and the spacing after them
            for (const auto& piece : sizes.pieces) {
                before.push_back(before.back() + piece.size.width() + line.spacing);
            }
            std::size_t kept = sizes.pieces.size();
            CellRun more = line.more;
            // At least one run goes, as the whole line is known to be too wide. With three chips
            // of 30, gaps of 3 and 60 pixels available, two chips and a "+1" of 20 need 86, one
            // chip and a "+2" of the same width need 53 and fit. At 0 kept runs the count stands
            // alone.
            do {
                --kept;
                more.text = QStringLiteral("+%1").arg(line.runs.size() - kept);
            } while (kept > 0 && before[kept] + naturalSize(more).width() > available);
            QStringList hidden;
            for (std::size_t i = kept; i < line.runs.size(); ++i) {
                // The tooltips of the left-out runs are joined, one per line, so the "+n" still
                // tells what it stands for.
                hidden << line.runs[i].tooltip;
            }
            sizes.pieces.resize(kept);
            // Points at the block's own `more`, because the local copy is gone after this branch;
            // the counted text travels in the piece instead.
            sizes.pieces.push_back({&line.more, naturalSize(more), more.text, hidden.join(QLatin1Char('\n'))});
            excess = before[kept] + naturalSize(more).width() - available;
        }
        // A stretching bar takes what is left; texts give way from the last one on when too wide.
        for (auto& piece : sizes.pieces) {
            // The first stretching run takes all the room left, and a second one in the same line
            // keeps its natural width.
            if (excess < 0 && piece.run->stretch) {
                piece.size.rwidth() -= excess;
                excess = 0;
            }
        }
        for (std::size_t i = sizes.pieces.size(); i-- > 0 && excess > 0;) {
            const CellRun& run = *sizes.pieces[i].run;
            if (run.kind == CellRun::Kind::text && run.elide) {
                // A run gives up to its whole width before the one to its left is touched: with 50
                // pixels too many, a last text of 30 shrinks to 0 and the text before it loses 20.
                // Bars, symbols, dots and chips keep their size, so a line may still end up too
                // wide.
                const int give = std::min(excess, sizes.pieces[i].size.width());
                sizes.pieces[i].size.rwidth() -= give;
                sizes.pieces[i].narrowed = give > 0;
                excess -= give;
            }
        }
        for (const auto& piece : sizes.pieces) {
            sizes.height = std::max(sizes.height, piece.size.height());
        }
        totalHeight += sizes.height;
        lines.push_back(std::move(sizes));
    }
    if (!lines.empty()) {
        totalHeight += block.lineSpacing * static_cast<int>(lines.size() - 1);
    }

    // Centres all lines together. A block taller than the cell starts above it and sticks out on
    // both sides.
    int y = cell.top() + (cell.height() - totalHeight) / 2;
    for (std::size_t l = 0; l < block.lines.size(); ++l) {
        const CellLine& line = block.lines[l];
        const LineSizes& sizes = lines[l];
        // Summed again, because leaving out, stretching and narrowing have changed the widths
        // measured before.
        int width = sizes.pieces.empty() ? 0 : line.spacing * static_cast<int>(sizes.pieces.size() - 1);
        for (const auto& piece : sizes.pieces) {
            width += piece.size.width();
        }
        int x = block.trailing ? cell.right() - cellMargin - width + 1
                               : cell.left() + cellMargin + leadingWidth;
        for (const auto& piece : sizes.pieces) {
            const QSize size = piece.size;
            placed.push_back({QRect(x, y + (sizes.height - size.height()) / 2, size.width(), size.height()), piece.run,
                              piece.text, piece.tooltip, piece.narrowed});
            x += size.width() + line.spacing;
        }
        y += sizes.height + block.lineSpacing;
    }
    return placed;
}

QString tooltipAt(const CellBlock& block, const std::vector<PlacedRun>& placed, QPoint point) {
    for (const auto& piece : placed) {
        // A null tooltip means the piece brings none and its run's own counts; the "+n" brings the
        // joined one. A piece with an empty tooltip does not end the search, so the block's
        // tooltip shows through.
        const QString& tooltip = piece.tooltip.isNull() ? piece.run->tooltip : piece.tooltip;
        if (!tooltip.isEmpty() && piece.rect.contains(point)) {
            return tooltip;
        }
    }
    return block.tooltip;
}

void paintBlock(QPainter& painter, const std::vector<PlacedRun>& placed, const QWidget* widget) {
    for (const auto& piece : placed) {
        const CellRun& run = *piece.run;
        switch (run.kind) {
        case CellRun::Kind::text: {
            if (run.background.isValid()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(run.background);
                painter.setRenderHint(QPainter::Antialiasing, true);
                // Limited to half the height, beyond which a corner cannot be rounded further.
                const qreal radius = std::min(run.radius, piece.rect.height() / 2.0);
                painter.drawRoundedRect(QRectF(piece.rect), radius, radius);
                // Switched off again so that the smoothing does not carry over to what the same
                // painter draws next.
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
            QFont font = run.font;
            font.setStrikeOut(run.strikeOut);
            painter.setFont(font);
            painter.setPen(run.color);
            const QRect textRect = piece.rect.adjusted(run.padX, run.padY, -run.padX, -run.padY);
            // A text placed at its whole width fits: measuring it again would shape it once more.
            const QString& shown = piece.shownText();
            // Only a text that placeBlock() made narrower is measured here, and it gets an
            // ellipsis if it no longer fits between its paddings.
            const QString text = !piece.narrowed || QFontMetricsF(font).horizontalAdvance(shown) <= textRect.width()
                                     ? shown
                                     : QFontMetricsF(font).elidedText(shown, Qt::ElideRight, textRect.width());
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            break;
        }
        case CellRun::Kind::symbol: {
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            painter.drawPixmap(piece.rect.topLeft(), symbolPixmap(run.text, piece.rect.width(), run.color, ratio));
            break;
        }
        case CellRun::Kind::bar:
        case CellRun::Kind::busy:
            paintBar(painter, piece, widget);
            break;
        case CellRun::Kind::dot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(run.color);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.drawEllipse(piece.rect);
            painter.setRenderHint(QPainter::Antialiasing, false);
            break;
        }
    }
}
