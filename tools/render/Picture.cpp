#include "Picture.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "vcl/FileSystem.h"

namespace render {

namespace {

constexpr int kSheetMargin = 16;
constexpr int kSheetGap = 24;
constexpr int kTitleHeight = 24;
constexpr unsigned kSheetBackground = 0xF4F4F4;

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void FailOnStatus(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(what + ": " + cairo_status_to_string(status));
}

void PaintSheet(cairo_t* cr, const std::vector<Picture>& pictures, const TextSetter& text) {
  if (pictures.size() == 1) {
    pictures.front().PaintAt(cr, 0, 0);
    return;
  }
  PictureSize sheet = SheetSize(pictures);
  cairo_set_source_rgb(cr, ((kSheetBackground >> 16) & 0xFF) / 255.0,
                       ((kSheetBackground >> 8) & 0xFF) / 255.0, (kSheetBackground & 0xFF) / 255.0);
  cairo_rectangle(cr, 0, 0, sheet.width, sheet.height);
  cairo_fill(cr);
  int x = kSheetMargin;
  for (const Picture& picture : pictures) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    text.Draw(cr, x, kSheetMargin, picture.Title(), {.bold = true});
    picture.PaintAt(cr, x, kSheetMargin + kTitleHeight);
    x += picture.Size().width + kSheetGap;
  }
}

std::string PngBytes(const std::vector<Picture>& pictures, const TextSetter& text) {
  PictureSize size = SheetSize(pictures);
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
  cairo_t* cr = cairo_create(surface);
  PaintSheet(cr, pictures, text);
  cairo_destroy(cr);
  std::string bytes;
  cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendTo, &bytes);
  cairo_surface_destroy(surface);
  FailOnStatus(status, "drawing the PNG image");
  return bytes;
}

std::string SvgBytes(const std::vector<Picture>& pictures, const TextSetter& text) {
  PictureSize size = SheetSize(pictures);
  std::string bytes;
  cairo_surface_t* surface =
      cairo_svg_surface_create_for_stream(AppendTo, &bytes, size.width, size.height);
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(surface);
  PaintSheet(cr, pictures, text);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  FailOnStatus(status, "drawing the SVG image");
  return bytes;
}

}  // namespace

ImageFormat FormatOfPath(const std::string& path) {
  std::string lower = LowerCase(path);
  if (EndsWith(lower, ".png")) return ImageFormat::Png;
  if (EndsWith(lower, ".svg")) return ImageFormat::Svg;
  throw std::invalid_argument(path + ": the image file must end in .png or .svg");
}

Picture::Picture(const TextSetter& text, const TWinControl& root, std::string title)
    : size_(SizeOfPicture(root)), title_(std::move(title)) {
  cairo_rectangle_t extents{0, 0, static_cast<double>(size_.width),
                            static_cast<double>(size_.height)};
  recording_.reset(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents),
                   cairo_surface_destroy);
  cairo_t* cr = cairo_create(recording_.get());
  unknownGlyphs_ = PaintForm(cr, text, root);
  cairo_destroy(cr);
}

void Picture::PaintAt(cairo_t* cr, double x, double y) const {
  cairo_save(cr);
  cairo_set_source_surface(cr, recording_.get(), x, y);
  cairo_rectangle(cr, x, y, size_.width, size_.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

PictureSize SheetSize(const std::vector<Picture>& pictures) {
  if (pictures.size() == 1) return pictures.front().Size();
  PictureSize sheet{2 * kSheetMargin - kSheetGap, 0};
  for (const Picture& picture : pictures) {
    sheet.width += picture.Size().width + kSheetGap;
    sheet.height = std::max(sheet.height, picture.Size().height);
  }
  sheet.height += 2 * kSheetMargin + kTitleHeight;
  return sheet;
}

void WriteImage(const std::vector<Picture>& pictures, const TextSetter& text,
                const std::string& path) {
  if (pictures.empty()) throw std::invalid_argument("no picture to write");
  std::string bytes =
      FormatOfPath(path) == ImageFormat::Png ? PngBytes(pictures, text) : SvgBytes(pictures, text);
  lexora::ReplaceFile(path, [&](lexora::FileSink& sink) { sink.Append(bytes); });
}

}  // namespace render
