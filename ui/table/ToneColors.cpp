#include "ui/table/ToneColors.h"

#include "ui/style/Tints.h"

QColor toneColor(Tone tone, const QPalette& palette, bool selected) {
    switch (tone) {
    case Tone::primary:
        return palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    case Tone::secondary:
        return selected ? palette.color(QPalette::HighlightedText) : Tints::secondary(palette);
    case Tone::green:
        return Tints::green(palette);
    case Tone::orange:
        return Tints::orange(palette);
    case Tone::red:
        return Tints::red(palette);
    case Tone::blue:
        return Tints::blue(palette);
    case Tone::accent:
        return selected ? palette.color(QPalette::HighlightedText) : Tints::accent(palette);
    }
    return palette.color(QPalette::Text);
}
