// Pictures of forms and the image files they are written to. A picture records one drawing of a
// form, so a form can be drawn in one language, switched to another and drawn again; several
// pictures go side by side into one file.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "FormPainter.h"
#include "TextSetter.h"

namespace render {

enum class ImageFormat { Png, Svg };

// The format named by the path's extension, ".png" or ".svg" in any letter case; raises
// std::invalid_argument for any other.
ImageFormat FormatOfPath(const std::string& path);

class Picture {
 public:
  // Records `root` as it looks now, under `title` (shown only side by side).
  Picture(const TextSetter& text, const TWinControl& root, std::string title);

  const PictureSize& Size() const { return size_; }
  const std::string& Title() const { return title_; }
  // Characters drawn for which no installed font had a glyph.
  int UnknownGlyphs() const { return unknownGlyphs_; }
  // Paints the recording with its top-left corner at (x, y).
  void PaintAt(cairo_t* cr, double x, double y) const;

 private:
  std::shared_ptr<cairo_surface_t> recording_;  // copies share the finished recording
  PictureSize size_;
  std::string title_;
  int unknownGlyphs_ = 0;
};

// The size of the image of `pictures`: one picture is exactly its own size; several stand side
// by side, each under its title, with margins.
PictureSize SheetSize(const std::vector<Picture>& pictures);

// Writes the image of `pictures` (at least one) to `path` in the format its extension names,
// replacing the file atomically. Raises std::invalid_argument for an unknown extension and
// EInOutError "<path>: <reason>" when the file cannot be written.
void WriteImage(const std::vector<Picture>& pictures, const TextSetter& text,
                const std::string& path);

}  // namespace render
