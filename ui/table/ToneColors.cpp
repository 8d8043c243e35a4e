/*
 * Picks a tone's colour from the palette; on a selected row primary, secondary and accent all
 * become the highlighted text colour, while the other four pass their usual tint through
 * Tints::onHighlight.
 */
#include "ui/table/ToneColors.h"

#include "ui/style/Tints.h"

QColor toneColor(Tone tone, const QPalette& palette, bool selected) {
    switch (tone) {
    case Tone::primary:
        return palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    case Tone::secondary:
        return selected ? palette.color(QPalette::HighlightedText) : Tints::secondary(palette);
    case Tone::green:
        return selected ? Tints::onHighlight(Tints::green(palette), palette) : Tints::green(palette);
    case Tone::orange:
        return selected ? Tints::onHighlight(Tints::orange(palette), palette) : Tints::orange(palette);
    case Tone::red:
        return selected ? Tints::onHighlight(Tints::red(palette), palette) : Tints::red(palette);
    case Tone::blue:
        return selected ? Tints::onHighlight(Tints::blue(palette), palette) : Tints::blue(palette);
    case Tone::accent:
        return selected ? palette.color(QPalette::HighlightedText) : Tints::accent(palette);
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // about an unhandled tone.
    return palette.color(QPalette::Text);
}
