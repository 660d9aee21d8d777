// Text of a preview, laid out, measured and drawn with Pango in one pinned font: DejaVu Sans at
// a fixed pixel size, hinting off, so that every machine measures a text to the same pixels.
#pragma once

#include <pango/pangocairo.h>

#include <string>

#include "vcl/Look.h"

namespace render {

using lexora::look::kFontFamily;
using lexora::look::kFontPixels;

// A caption as it is shown: "&" marks the next character as the accelerator, which is
// underlined; "&&" shows one "&"; a trailing "&" shows nothing.
struct ShownCaption {
  std::string text;
  int underlineStart = -1;  // byte range of the underlined character in `text`; -1 when none
  int underlineEnd = -1;
};
ShownCaption ShowAccelerators(const std::string& caption);

struct TextStyle {
  bool bold = false;
  bool accelerators = false;  // the text is a caption: "&" marks the accelerator
  int wrapWidth = -1;         // pixels at which lines wrap between words; -1: only at line breaks
  // Shown in a right-to-left control: a text without a letter of either direction reads right
  // to left, and wrapped lines stand at the right of wrapWidth.
  bool rightToLeft = false;
};

struct TextExtent {
  int width = 0;  // pixels, the logical extent of the laid-out text
  int height = 0;
  int unknownGlyphs = 0;  // characters for which no installed font had a glyph
};

// Lays text out in the pinned font. Not copyable; one per thread.
class TextSetter {
 public:
  // Raises std::runtime_error naming the missing font when fontconfig resolves the family to
  // another one.
  TextSetter();
  ~TextSetter();
  TextSetter(const TextSetter&) = delete;
  TextSetter& operator=(const TextSetter&) = delete;

  TextExtent Measure(const std::string& text, const TextStyle& style) const;
  // Draws the text in the current source colour with its top-left corner at (x, y).
  TextExtent Draw(cairo_t* cr, double x, double y, const std::string& text,
                  const TextStyle& style) const;

 private:
  PangoLayout* NewLayout(const std::string& text, const TextStyle& style) const;

  PangoFontMap* fontMap_;
  PangoContext* context_;
  PangoContext* rightToLeftContext_;
};

}  // namespace render
