// Draws a restored form or frame as a desktop window: frame, caption bar, main menu bar and
// every visible control at its Left, Top, Width and Height inside its visual parent, with the
// texts it shows now. Inline frames are drawn in place.
#pragma once

#include <cairo.h>

#include <vector>

#include "TextSetter.h"
#include "vcl/Controls.h"

namespace render {

struct PictureSize {
  int width = 0, height = 0;
};

// The size of `root`'s picture: its Width and Height; a side left at 0 reaches past the
// farthest child control by a margin.
PictureSize SizeOfPicture(const TWinControl& root);

// Paints `root` with its top-left corner at the origin of `cr`, outlining each drawn control of
// `marked` in red over its box (for `root` itself, its caption bar). Returns the number of
// characters drawn for which no installed font had a glyph.
int PaintForm(cairo_t* cr, const TextSetter& text, const TWinControl& root,
              const std::vector<const TControl*>& marked = {});

}  // namespace render
