/*
 * Works out how wide the table's columns should be, in pixels. Some functions measure what a
 * column needs, from the header style's own geometry and from sample status cells laid out as real
 * ones are. Others take such needs as bounds and squeeze the columns into the width there is,
 * moving each from its ideal towards its floor and minimum. No state is kept between calls: a
 * caller measures again when the font, the style or the title changes, and then fits again.
 */
#include "ui/table/ColumnWidths.h"

#include "ui/table/StatusContent.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyleOptionHeader>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ColumnWidths {

int forTitle(const QHeaderView& header, int column, const QString& title, bool sortable) {
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.text = title;
    option.textAlignment = header.defaultAlignment();
    option.sortIndicator = sortable ? QStyleOptionHeader::SortDown : QStyleOptionHeader::None;
    // What the style keeps of a section for its title (margins, the arrow): the same at any width.
    constexpr int probe = 1000;
    option.rect = QRect(0, 0, probe, std::max(header.height(), header.sizeHint().height()));
    const QStyle* style = header.style();
    const QRect label = style->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
    // Whatever the style does not give to the label counts as taken. A label 988 wide within the
    // 1000 of the probe means 12 pixels to add to any title.
    int taken = probe - label.width();
    if (sortable) {
        // A style that draws the arrow inside the title's place gets the arrow's width as well.
        const QRect arrow = style->subElementRect(QStyle::SE_HeaderArrow, &option, &header);
        if (arrow.isValid() && label.intersects(arrow)) {
            taken += arrow.width() + style->pixelMetric(QStyle::PM_HeaderMargin, &option, &header);
        }
    }
    const QFontMetricsF metrics(header.font());
    qreal widest = 0;
    for (const QString& line : title.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // Rounded up, since a text advance may be fractional: 80.2 needs 81 pixels, and with 80 the
    // end of the title would not fit.
    return static_cast<int>(std::ceil(widest)) + taken;
}

int forHeader(const QHeaderView& header, int column, const QString& title, bool sortable) {
    return std::max(forTitle(header, column, title, sortable), header.sectionSizeHint(column));
}

QString onTwoLines(const QString& title, const QFont& font) {
    const QFontMetricsF metrics(font);
    QString best = title;
    qreal narrowest = metrics.horizontalAdvance(title);
    // Tries each blank as the break and replaces it by the newline, so neither line carries it.
    // "aa b cccc" is measured as "aa" over "b cccc" and as "aa b" over "cccc". Only a strictly
    // narrower result wins, so the earliest of equal breaks stays.
    for (qsizetype blank = title.indexOf(QLatin1Char(' ')); blank >= 0; blank = title.indexOf(QLatin1Char(' '), blank + 1)) {
        const qreal widest = std::max(metrics.horizontalAdvance(title.left(blank)), metrics.horizontalAdvance(title.mid(blank + 1)));
        if (widest < narrowest) {
            narrowest = widest;
            best = title.left(blank) + QLatin1Char('\n') + title.mid(blank + 1);
        }
    }
    return best;
}

// Lays out made-up items in wide states with the same code that builds the real cells, so a change
// to those texts or to the font carries over to the width. The items are local and never enter the
// model.
int forStatus(const CellStyle& style) {
    FileItem running("/a.mkv", "/");
    running.setStatus(JobStatus::running(1.0));
    running.setFps(999);
    FileItem analyzing("/b.mkv", "/");
    analyzing.setStatus(JobStatus::analyzing(0.5));
    FileItem copying("/c.mkv", "/");
    copying.setMayBeIncomplete(true);
    FileItem done("/d.mkv", "/");
    done.setStatus(JobStatus::done(999'000'000'000, 888'000'000'000));
    // 23:58 tomorrow: as long as a completion time gets.
    const QDateTime local(QDate::currentDate().addDays(1), QTime(23, 58));
    const auto completion =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    const StatusContent contents[] = {
        StatusContent::ofFile(running, false), StatusContent::ofFile(analyzing, false),
        StatusContent::ofFile(copying, false), StatusContent::ofFile(done, false),
        StatusContent::folderWaiting(completion)};
    int widest = 0;
    for (const StatusContent& content : contents) {
        widest = std::max(widest, naturalWidth(CellBlocks::status(content, style)));
    }
    return widest;
}

std::vector<int> fitted(const std::vector<Room>& columns, std::size_t name, int nameMinimum, int available) {
    std::vector<int> widths;
    int total = 0;
    for (const Room& room : columns) {
        widths.push_back(room.ideal);
        total += room.ideal;
    }
    // Negative when there is room to spare. Both helpers then return at once, so columns are never
    // widened beyond their ideal.
    int excess = total - available;
    const auto narrowName = [&](int to) {
        if (name >= columns.size() || columns[name].kept || excess <= 0) {
            return;
        }
        // The lower bound 0 covers a name already narrower than `to`, the upper one stops as soon
        // as the columns fit. The early return above keeps `excess` positive, as std::clamp needs
        // ordered bounds.
        const int given = std::clamp(widths[name] - to, 0, excess);
        widths[name] -= given;
        excess -= given;
    };
    // What the others can give above `least`, shared out in proportion, so that no one column alone
    // pays for it.
    const auto narrowOthers = [&](int Room::*least) {
        // Wide integers, because `cut * before` below multiplies two pixel sums.
        long long spare = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i != name && !columns[i].kept) {
                spare += std::max(0, widths[i] - columns[i].*least);
            }
        }
        if (excess <= 0 || spare <= 0) {
            return;
        }
        const long long cut = std::min<long long>(excess, spare);
        long long before = 0;
        long long givenSoFar = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i == name || columns[i].kept) {
                continue;
            }
            before += std::max(0, widths[i] - columns[i].*least);
            // Works on running totals, so rounding errors never add up. With a cut of 10 and
            // spares of 5, 10 and 15, `due` becomes 2, 5 and 10, and the columns give 2, 3 and 5.
            // None gives more than its own spare.
            const long long due = (cut * before + spare - 1) / spare; // rounded up: the last one ends at `cut`
            widths[i] -= static_cast<int>(due - givenSoFar);
            givenSoFar = due;
        }
        excess -= static_cast<int>(cut);
    };
    // Without a valid name column the floors are skipped, and the columns shrink towards their
    // minimums in one go.
    if (name < columns.size()) {
        narrowName(std::max(nameMinimum, columns[name].floor));
        narrowOthers(&Room::floor);
        narrowName(columns[name].floor);
        narrowName(columns[name].minimum);
    }
    narrowOthers(&Room::minimum);
    return widths;
}

std::vector<int> fitted(const std::vector<Room>& columns, std::size_t name, int nameMinimum, int available,
                        const SortArrow& arrow) {
    std::vector<int> widths = fitted(columns, name, nameMinimum, available);
    if (arrow.column >= columns.size() || arrow.column == name || columns[arrow.column].kept || name >= columns.size() ||
        columns[name].kept) {
        return widths;
    }
    // Moves pixels from the name to the sorted column, so the sum stays the same. With `least` 90
    // and a width of 80, the name gives 10, or less if it is nearer to its minimum. The inner
    // maximum keeps the upper bound from going negative when the name is already below its
    // minimum.
    const int given = std::clamp(arrow.least - widths[arrow.column], 0, std::max(0, widths[name] - columns[name].minimum));
    widths[arrow.column] += given;
    widths[name] -= given;
    return widths;
}

} // namespace ColumnWidths
