#pragma once

#include "ui/table/Tone.h"

#include <QColor>
#include <QPalette>

// The palette's colour for a tone. On a selected row the minor tones take the selection's text
// colour and the meaning colours a variant of their own, so that they stay readable on the highlight.
QColor toneColor(Tone tone, const QPalette& palette, bool selected = false);
