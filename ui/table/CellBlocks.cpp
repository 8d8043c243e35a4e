/*
 * Turns the prepared content of table cells into CellBlocks: lines of runs whose fonts, colours
 * and tooltips are settled, but not their positions. CellStyle supplies the palette, the selection
 * and the base font, and the small helpers build runs and lines from them. Measuring, placing and
 * painting follow in ui/table/CellLayout.cpp, so nothing here knows how wide a cell is. Content
 * with nothing to show gives a block without lines, which paints nothing.
 */
#include "ui/table/CellBlocks.h"

#include "ui/style/Text.h"
#include "ui/style/Tints.h"
#include "ui/table/ToneColors.h"

using Text::q;

QColor CellStyle::color(Tone tone) const {
    return toneColor(tone, palette, selected);
}

QFont CellStyle::caption() const {
    return Text::font(Text::Style::caption, font);
}

QFont CellStyle::caption2() const {
    // Scaled from the caption in points, fractions included: a caption of 10 pt gives 9.2 pt.
    QFont small = caption();
    small.setPointSizeF(small.pointSizeF() * 0.92);
    return small;
}

QFont CellStyle::digits(const QFont& base) const {
    return Text::digits(base);
}

namespace {

QFont weighted(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

// The spacing is the gap in pixels between neighbouring runs, not around the line.
CellLine line(std::vector<CellRun> runs, int spacing = 4) {
    return CellLine{std::move(runs), spacing};
}

// The run's text holds the symbol's name, not words to draw: the layout looks the picture up by it
// and makes it a square as high as a line of `font`.
CellRun symbol(const char* name, const QFont& font, QColor color) {
    CellRun run;
    run.kind = CellRun::Kind::symbol;
    run.text = QString::fromLatin1(name);
    run.font = font;
    run.color = std::move(color);
    return run;
}

// Serves both bar kinds. The fraction counts for a determinate bar alone; a busy bar is animated
// by the clock and ignores it. A stretching bar treats `width` as its least width and takes what
// the line leaves over.
CellRun bar(CellRun::Kind kind, int width, bool stretch, double fraction = 0) {
    CellRun run;
    run.kind = kind;
    run.width = width;
    run.stretch = stretch;
    run.fraction = fraction;
    return run;
}

} // namespace

namespace CellBlocks {

CellBlock fileName(const FileItem& file, const CellStyle& style) {
    CellBlock block;
    block.lines.push_back(line({CellRun::plain(q(file.name()), style.font, style.color(Tone::primary))}));
    // Set on the block, so it appears anywhere in the cell: the name's run has no tooltip of its
    // own.
    block.tooltip = q(file.relativePath());
    return block;
}

CellBlock folderName(const std::string& name, std::size_t files, const CellStyle& style) {
    CellBlock block;
    // The leading symbol belongs to no line: it is centred on the cell's height and both lines
    // start to the right of it.
    block.leading = symbol("folder.fill", style.font, style.color(Tone::accent));
    block.lines.push_back(
        line({CellRun::plain(q(name), weighted(style.font, QFont::DemiBold), style.color(Tone::primary))}));
    block.lines.push_back(line({CellRun::plain(q(fileCountText(files)), style.caption(), style.color(Tone::secondary))}));
    return block;
}

CellBlock number(const std::string& text, Tone tone, bool semibold, const CellStyle& style) {
    CellBlock block;
    if (text.empty()) {
        return block;
    }
    // The weight is set last, on whichever font digits() has chosen.
    QFont font = style.digits(style.font);
    if (semibold) {
        font.setWeight(QFont::DemiBold);
    }
    block.lines.push_back(line({CellRun::plain(q(text), font, style.color(tone))}));
    return block;
}

CellBlock video(const VideoContent& content, const CellStyle& style) {
    CellBlock block;
    // Three of the kinds are complete with a single run and return at once; only facts goes on to
    // the two lines below.
    switch (content.kind) {
    case VideoContent::Kind::probing:
        block.lines.push_back(line({bar(CellRun::Kind::busy, 24, false)}));
        return block;
    case VideoContent::Kind::unreadable:
        block.lines.push_back(line({CellRun::plain("nicht lesbar", style.font, style.color(Tone::red))}));
        return block;
    case VideoContent::Kind::noVideo:
        block.lines.push_back(line({CellRun::plain("kein Video", style.font, style.color(Tone::secondary))}));
        return block;
    case VideoContent::Kind::facts:
        break;
    }
    std::vector<CellRun> first{
        CellRun::plain(q(content.codec), weighted(style.font, QFont::Medium),
                       style.color(content.modern ? Tone::green : Tone::primary)),
        CellRun::plain(q(content.resolution), style.font, style.color(Tone::secondary))};
    // One font for both marks, smaller and bolder than the text beside them, so that they read as
    // tags.
    const QFont mark = weighted(style.caption2(), QFont::Bold);
    if (content.hdr) {
        first.push_back(CellRun::plain("HDR", mark, style.color(Tone::orange)));
    }
    if (content.interlaced) {
        first.push_back(CellRun::plain("i", mark, style.color(Tone::orange)));
        // Goes on the run just added, so the explanation appears over the "i" alone and not over
        // the codec or the resolution.
        first.back().tooltip = interlacedTooltip;
    }
    block.lines.push_back(line(std::move(first)));
    block.lines.push_back(
        line({CellRun::plain(q(content.bitrate), style.digits(style.caption()), style.color(Tone::secondary))}));
    return block;
}

CellBlock folderVideo(const FolderVideoContent& content, const CellStyle& style) {
    CellBlock block;
    if (content.empty) {
        return block;
    }
    // Each colour judges its own run: green needs every codec to count as modern, orange marks
    // resolution classes that differ within the folder.
    block.lines.push_back(line({CellRun::plain(q(content.codecs), weighted(style.font, QFont::Medium),
                                               style.color(content.allModern ? Tone::green : Tone::primary)),
                                CellRun::plain(q(content.classes), style.font,
                                               style.color(content.mixedClasses ? Tone::orange : Tone::secondary))}));
    block.lines.push_back(
        line({CellRun::plain(q(content.meanBitrate), style.digits(style.caption()), style.color(Tone::secondary))}));
    block.tooltip = q(content.tooltip);
    return block;
}

CellBlock chips(const std::vector<TrackChips::Chip>& chips, const CellStyle& style) {
    CellBlock block;
    if (chips.empty()) {
        return block;
    }
    const QFont font = weighted(style.caption2(), QFont::DemiBold);
    std::vector<CellRun> runs;
    for (const auto& chip : chips) {
        // Any action other than keep or convert falls to the secondary colour. A dropped track is
        // also struck through and has a fainter background, so it does not depend on colour alone.
        const Tone tone = chip.action == StreamAction::keep      ? Tone::green
                          : chip.action == StreamAction::convert ? Tone::orange
                                                                 : Tone::secondary;
        CellRun run = CellRun::plain(q(chip.label), font, style.color(tone));
        run.strikeOut = chip.action == StreamAction::drop;
        run.background = Tints::withAlpha(style.color(tone), chip.action == StreamAction::drop ? 0.1 : 0.15);
        // The padding is part of the run's measured size, so the background reaches 4 pixels past
        // the label on either side and 1 pixel above and below.
        run.padX = 4;
        run.padY = 1;
        run.radius = 3;
        // A label is not shortened with an ellipsis; where room is short, the line leaves out
        // whole chips instead.
        run.elide = false;
        run.tooltip = q(chip.help);
        runs.push_back(std::move(run));
    }
    CellLine row = line(std::move(runs), 3);
    row.wholeRuns = true;
    // The text stays empty here because the count depends on the cell's width: placeBlock() fills
    // in "+2" when two chips do not fit. Font and padding must be set already, since they decide
    // how much room that takes.
    row.more = CellRun::plain(QString(), font, style.color(Tone::secondary));
    row.more.background = Tints::withAlpha(style.color(Tone::secondary), 0.1);
    row.more.padX = 4;
    row.more.padY = 1;
    row.more.radius = 3;
    row.more.elide = false;
    block.lines.push_back(std::move(row));
    return block;
}

CellBlock folderAudio(const FolderAudioSummary& summary, const CellStyle& style) {
    if (summary.empty) {
        return {};
    }
    // Without chips this block has no lines yet, and the count of deviating files becomes its
    // first one.
    CellBlock block = chips(summary.chips, style);
    if (summary.deviating > 0) {
        block.lines.push_back(line({CellRun::plain(QStringLiteral("%1 abweichend").arg(summary.deviating),
                                                   style.caption(), style.color(Tone::orange))}));
    }
    block.tooltip = q(summary.tooltip);
    return block;
}

CellBlock estimate(const EstimateContent& content, const CellStyle& style) {
    CellBlock block;
    if (content.empty) {
        return block;
    }
    // Both lines end at the cell's right edge, so the sizes of different rows line up by their
    // last digits.
    block.trailing = true;
    std::vector<CellRun> first;
    // While sampling runs, the busy bar stands before the size and does not replace it.
    if (content.sampling) {
        first.push_back(bar(CellRun::Kind::busy, 16, false));
    }
    first.push_back(CellRun::plain(q(content.size), style.digits(style.font), style.color(Tone::primary)));
    if (content.measuredDot) {
        CellRun dot;
        dot.kind = CellRun::Kind::dot;
        dot.width = 5;
        dot.color = style.color(Tone::accent);
        // The dot has its own tooltip, which explains the mark while the pointer is on it; this
        // block sets none for the rest of the cell.
        dot.tooltip = measuredTooltip;
        first.push_back(std::move(dot));
    }
    block.lines.push_back(line(std::move(first), 3));
    block.lines.push_back(
        line({CellRun::plain(q(content.change), style.digits(style.caption()), style.color(content.changeTone))}));
    return block;
}

CellBlock folderEstimate(const FolderEstimateContent& content, const CellStyle& style) {
    CellBlock block;
    if (content.empty) {
        return block;
    }
    block.trailing = true;
    block.lines.push_back(line({CellRun::plain(q(content.size), weighted(style.digits(style.font), QFont::DemiBold),
                                               style.color(Tone::primary))}));
    // The folder's change has a fixed tone, unlike a single file's, which brings its own.
    block.lines.push_back(
        line({CellRun::plain(q(content.change), style.digits(style.caption()), style.color(Tone::green))}));
    return block;
}

CellBlock status(const StatusContent& content, const CellStyle& style) {
    CellBlock block;
    if (content.empty()) {
        return block;
    }
    block.tooltip = q(content.tooltip);
    std::vector<CellRun> first;
    // Bar, symbol, text and extra share the first line in this order, and each part may be absent.
    // Only the determinate bar takes width, stretching and progress from the content.
    switch (content.bar) {
    case StatusContent::Bar::determinate:
        first.push_back(bar(CellRun::Kind::bar, content.barWidth, content.barStretches, content.fraction));
        break;
    case StatusContent::Bar::indeterminate:
        first.push_back(bar(CellRun::Kind::busy, 24, false));
        break;
    case StatusContent::Bar::none:
        break;
    }
    const QColor color = style.color(content.tone);
    if (!content.symbol.empty()) {
        first.push_back(symbol(content.symbol.c_str(), style.caption(), color));
    }
    if (!content.text.empty()) {
        // Text that counts while it is shown gets equal-width digits, so the runs after it do not
        // jump about.
        const QFont font = content.monospaced ? style.digits(style.caption()) : style.caption();
        first.push_back(CellRun::plain(q(content.text), font, color));
    }
    if (!content.extra.empty()) {
        first.push_back(
            CellRun::plain(q(content.extra), style.digits(style.caption2()), style.color(Tone::secondary)));
    }
    const bool progressRow = content.bar != StatusContent::Bar::none;
    // A row with a bar is spaced wider, 6 pixels instead of 4, to set the text off from the bar's
    // end.
    block.lines.push_back(line(std::move(first), progressRow ? 6 : 4));
    if (!content.secondLine.empty()) {
        block.lines.push_back(line({CellRun::plain(q(content.secondLine),
                                                   weighted(style.digits(style.caption()), QFont::Medium),
                                                   style.color(Tone::primary))}));
    }
    return block;
}

} // namespace CellBlocks
