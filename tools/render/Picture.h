// Image files of forms. A file shows one form, or the same form several times side by side,
// each panel drawn after its own preparation (switching the form to another language, say).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FormPainter.h"
#include "TextSetter.h"

namespace render {

enum class ImageFormat { Png, Svg };

// Whether each panel outlines in red the controls whose texts overflow (FindOverflows) as the
// panel shows them.
enum class OverflowMarks { Drawn, Omitted };

// The format named by the path's extension, ".png" or ".svg" in any letter case; raises
// std::invalid_argument for any other.
ImageFormat FormatOfPath(const std::string& path);

// One drawing of the form: its title (shown only side by side) and what to do just before it
// is drawn; an empty `prepare` does nothing.
struct SheetPanel {
  std::string title;
  std::function<void()> prepare;
};

// The size of an image of `panels` drawings of `root`: one is exactly the form's picture;
// several stand side by side, each under its title, with margins.
PictureSize SheetSize(const TWinControl& root, size_t panels);

struct Drawing {
  PictureSize size;
  int unknownGlyphs = 0;  // characters drawn for which no installed font had a glyph
};

// Draws `root` once per panel, in order, with or without overflow marks, into an image in the
// format the path's extension names, then replaces the file `path` with it atomically. Raises
// std::invalid_argument for an unknown extension or no panel, and EInOutError "<path>: <reason>"
// when the file cannot be written; exceptions of `prepare` pass through, and the file is then left
// alone.
Drawing WriteImage(const TWinControl& root, const std::vector<SheetPanel>& panels,
                   const TextSetter& text, const std::string& path,
                   OverflowMarks marks = OverflowMarks::Drawn);

}  // namespace render
