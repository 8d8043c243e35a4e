/*
 * Declares the builders that turn each kind of cell content into a CellBlock, together with the
 * style they share. A caller fills in a CellStyle, passes it with the content to the matching
 * builder and gets back a block that is ready for placeBlock.
 */
#pragma once

#include "ui/table/CellLayout.h"
#include "ui/table/EstimateContent.h"
#include "ui/table/StatusContent.h"
#include "ui/table/Tone.h"
#include "ui/table/TrackChips.h"
#include "ui/table/VideoContent.h"

#include <QFont>
#include <QPalette>

// The drawn form of each cell's content: fonts, colours and spacing of the table's cells.
struct CellStyle {
    QPalette palette;
    QFont font;
    // Runs store finished colours, so a block has to be built again when the selection or the
    // palette changes.
    bool selected = false;

    QColor color(Tone tone) const;
    QFont caption() const;
    QFont caption2() const;
    QFont digits(const QFont& base) const;
};

namespace CellBlocks {

CellBlock fileName(const FileItem& file, const CellStyle& style);
CellBlock folderName(const std::string& name, std::size_t files, const CellStyle& style);
// The "Dauer" and "Größe (Vorher)" texts.
CellBlock number(const std::string& text, Tone tone, bool semibold, const CellStyle& style);
CellBlock video(const VideoContent& content, const CellStyle& style);
CellBlock folderVideo(const FolderVideoContent& content, const CellStyle& style);
// folderAudio builds on this one and adds its own line beneath the chips.
CellBlock chips(const std::vector<TrackChips::Chip>& chips, const CellStyle& style);
CellBlock folderAudio(const FolderAudioSummary& summary, const CellStyle& style);
CellBlock estimate(const EstimateContent& content, const CellStyle& style);
CellBlock folderEstimate(const FolderEstimateContent& content, const CellStyle& style);
CellBlock status(const StatusContent& content, const CellStyle& style);

} // namespace CellBlocks
