// Test helpers for previews: forms restored from text, PNG files read back pixel by pixel.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "vcl/Forms.h"
#include "vcl/StoredForms.h"

// A stored form restored into the application object, destroyed at the end of the test.
inline std::unique_ptr<TWinControl> RestoreForm(const std::string& text) {
  TComponent* root = ReadComponentFromText(text, "preview.form", Application);
  auto* form = dynamic_cast<TWinControl*>(root);
  if (!form) delete root;
  return std::unique_ptr<TWinControl>(form);
}

// The width and height a PNG file's header declares, or {0, 0} when it is no PNG file.
struct PngHeader {
  unsigned width = 0, height = 0;
};
inline PngHeader ReadPngHeader(const std::string& bytes) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR"))
    return {};
  auto bigEndian = [&](size_t at) {
    unsigned value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {bigEndian(16), bigEndian(20)};
}

// A PNG file decoded for reading pixels as 0xRRGGBB.
class PngPixels {
 public:
  explicit PngPixels(const std::string& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~PngPixels() { cairo_surface_destroy(surface_); }
  PngPixels(const PngPixels&) = delete;
  PngPixels& operator=(const PngPixels&) = delete;

  bool Ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  unsigned At(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  // True when a pixel of the box is darker than mid grey in every channel.
  bool HasDarkPixel(int left, int top, int width, int height) const {
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) {
        unsigned rgb = At(x, y);
        if ((rgb >> 16 & 0xFF) < 0x60 && (rgb >> 8 & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60)
          return true;
      }
    return false;
  }

 private:
  cairo_surface_t* surface_;
};
