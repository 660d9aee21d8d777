/*
 * Renders one or more panels of the same form into memory as PNG or SVG, then writes the finished
 * bytes to disk in one replacement. The sheet size is computed first and fixes the surface; panels
 * are then prepared, checked for overflow if marks are wanted, and painted left to right, with
 * unknown glyph counts summed. Both formats end up in one byte string through the same append
 * callback. Sizing and painting share the layout constants and must advance alike.
 */
#include "Picture.h"

#include <cairo-svg.h>

#include <algorithm>
#include <stdexcept>

#include "Overflow.h"
#include "vcl/FileSystem.h"

namespace render {

namespace {

constexpr int kSheetMargin = 16;
constexpr int kSheetGap = 24;
constexpr int kTitleHeight = 24;
constexpr double kSheetGrey = 0xF4 / 255.0;

// Whether `text` is longer than `end` and ends in it, ASCII letters in any case.
bool EndsWithText(std::string_view text, std::string_view end) {
  // The strict comparison rejects a path that is nothing but the extension, such as ".png".
  return text.size() > end.size() && SameText(text.substr(text.size() - end.size()), end);
}

cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void FailOnStatus(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(what + ": " + cairo_status_to_string(status));
}

std::vector<const TControl*> OverflowedControls(const TWinControl& root, const TextSetter& text) {
  std::vector<const TControl*> controls;
  // The walk over the texts only reads them.
  for (const Overflow& o : FindOverflows(const_cast<TWinControl*>(&root), text))
    controls.push_back(o.control);
  return controls;
}

struct SheetJob {
  const TWinControl& root;
  const std::vector<SheetPanel>& panels;
  const TextSetter& text;
  OverflowMarks marks;
};

int PaintPanel(cairo_t* cr, const SheetJob& job, const SheetPanel& panel, int x, int y) {
  if (panel.prepare) panel.prepare();
  // Overflow is looked up after the preparation, since that may change the texts the controls
  // hold.
  std::vector<const TControl*> marked;
  if (job.marks == OverflowMarks::Drawn) marked = OverflowedControls(job.root, job.text);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  int unknown = PaintForm(cr, job.text, job.root, marked);
  cairo_restore(cr);
  return unknown;
}

int PaintSheet(cairo_t* cr, const SheetJob& job) {
  // A single panel gets no margin, title or background, matching the bare form size SheetSize
  // returns for it.
  if (job.panels.size() == 1) return PaintPanel(cr, job, job.panels.front(), 0, 0);
  cairo_set_source_rgb(cr, kSheetGrey, kSheetGrey, kSheetGrey);
  cairo_paint(cr);
  int unknown = 0, x = kSheetMargin;
  for (const SheetPanel& panel : job.panels) {
    unknown += PaintPanel(cr, job, panel, x, kSheetMargin + kTitleHeight);
    cairo_set_source_rgb(cr, 0, 0, 0);
    unknown += job.text.Draw(cr, x, kSheetMargin, panel.title, {.bold = true}).unknownGlyphs;
    x += SizeOfPicture(job.root).width + kSheetGap;
  }
  return unknown;
}

// Paints the sheet on `surface`, which appends its bytes to `bytes`, and finishes it.
int PaintAndFinish(cairo_surface_t* surface, const SheetJob& job, std::string& bytes) {
  cairo_t* cr = cairo_create(surface);
  int unknown = 0;
  try {
    unknown = PaintSheet(cr, job);
  } catch (...) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_destroy(cr);
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  // An image surface holds only pixels until they are encoded here; an SVG surface streams its own
  // output and completes it when finished, so the surface status is read after that.
  if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
    status = cairo_surface_write_to_png_stream(surface, AppendTo, &bytes);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // Thrown only after the surface is released, so the error path has nothing left to free.
  FailOnStatus(status, "drawing the image");
  return unknown;
}

}  // namespace

ImageFormat FormatOfPath(const std::string& path) {
  if (EndsWithText(path, ".png")) return ImageFormat::Png;
  if (EndsWithText(path, ".svg")) return ImageFormat::Svg;
  throw std::invalid_argument(path + ": the image file must end in .png or .svg");
}

PictureSize SheetSize(const TWinControl& root, size_t panels) {
  PictureSize form = SizeOfPicture(root);
  if (panels <= 1) return form;
  int count = static_cast<int>(panels);
  // Two panels of a form 300 wide and 200 high give 2*16 + 2*300 + 24 = 656 by 2*16 + 24 + 200 =
  // 256.
  return {2 * kSheetMargin + count * form.width + (count - 1) * kSheetGap,
          2 * kSheetMargin + kTitleHeight + form.height};
}

Drawing WriteImage(const TWinControl& root, const std::vector<SheetPanel>& panels,
                   const TextSetter& text, const std::string& path, OverflowMarks marks) {
  if (panels.empty()) throw std::invalid_argument("no form to draw");
  Drawing drawing{SheetSize(root, panels.size())};
  const PictureSize& size = drawing.size;
  std::string bytes;
  cairo_surface_t* surface;
  // An unknown extension throws here, before a surface exists that would need releasing.
  if (FormatOfPath(path) == ImageFormat::Png) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
  } else {
    surface = cairo_svg_surface_create_for_stream(AppendTo, &bytes, size.width, size.height);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  }
  drawing.unknownGlyphs = PaintAndFinish(surface, {root, panels, text, marks}, bytes);
  // Reached only when drawing succeeded, so an earlier exception leaves the existing file as it
  // was.
  lexora::ReplaceFile(path, [&](lexora::FileSink& sink) { sink.Append(bytes); });
  return drawing;
}

}  // namespace render
