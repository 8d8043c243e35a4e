#pragma once

// The colour of a piece of a cell, named by what it means; the palette turns it into a colour that
// reads well on the light and the dark palette.
enum class Tone { primary, secondary, green, orange, red, blue, accent };
