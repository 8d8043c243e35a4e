#include "ui/table/ColumnWidths.h"

#include "display/Fmt.h"
#include "ui/table/StatusContent.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyleOptionHeader>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ColumnWidths {

int forHeader(const QHeaderView& header, int column, const QString& title, bool sortable) {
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
    int taken = probe - label.width();
    if (sortable) {
        // A style that draws the arrow inside the title's place gets the arrow's width as well.
        const QRect arrow = style->subElementRect(QStyle::SE_HeaderArrow, &option, &header);
        if (arrow.isValid() && label.intersects(arrow)) {
            taken += arrow.width() + style->pixelMetric(QStyle::PM_HeaderMargin, &option, &header);
        }
    }
    const int text = static_cast<int>(std::ceil(QFontMetricsF(header.font()).horizontalAdvance(title)));
    return std::max(text + taken, header.sectionSizeHint(column));
}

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

} // namespace ColumnWidths
