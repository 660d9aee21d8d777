/*
 * Lays out text with Pango in one fixed font and draws it through cairo. Measure and Draw both
 * build their layout in NewLayout, so equal text and style give equal sizes, and each call frees
 * its layout at the end. The constructor makes the font map and two contexts, one per reading
 * direction, and throws if the font that loads is not the one expected. NewLayout picks the
 * context by the style's direction.
 */
#include "TextSetter.h"

#include <memory>
#include <stdexcept>

#include "LanguageFile.h"

namespace render {

namespace {

template <class T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// Font descriptions are not GObjects and need Pango's own free function.
struct FontDescriptionFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

FontDescriptionPtr PinnedFont(bool bold) {
  FontDescriptionPtr font(pango_font_description_new());
  pango_font_description_set_family(font.get(), kFontFamily);
  // An absolute size is in device units, so no screen resolution enters; 12 pixels would be passed
  // as 12 * 1024 = 12288.
  pango_font_description_set_absolute_size(font.get(), kFontPixels * PANGO_SCALE);
  pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  return font;
}

// Unhinted outlines and metrics: sizes then do not depend on the machine's fontconfig settings.
void SetStableFontOptions(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

std::string FamilyOfLoadedFont(PangoFontMap* map, PangoContext* context) {
  // Fontconfig may answer with a substitute, so the family is read back from the font actually
  // loaded.
  GObjectPtr<PangoFont> font(pango_font_map_load_font(map, context, PinnedFont(false).get()));
  if (!font) return "";
  FontDescriptionPtr loaded(pango_font_describe(font.get()));
  const char* family = pango_font_description_get_family(loaded.get());
  return family ? family : "";
}

// Language files are meant to be UTF-8; invalid bytes are shown as replacement characters
// instead of cutting the text short.
std::string ValidUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

void UnderlineAccelerator(PangoLayout* layout, const ShownCaption& shown) {
  if (shown.underlineStart < 0) return;
  PangoAttrList* attributes = pango_attr_list_new();
  PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
  // Both are byte offsets into the UTF-8 text, the end exclusive: a leading Ö would run from 0 to
  // 2.
  underline->start_index = static_cast<guint>(shown.underlineStart);
  underline->end_index = static_cast<guint>(shown.underlineEnd);
  // The list takes over the attribute and the layout keeps its own reference to the list, so only
  // the list reference made here is released.
  pango_attr_list_insert(attributes, underline);
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
}

TextExtent ExtentOf(PangoLayout* layout) {
  TextExtent extent;
  pango_layout_get_pixel_size(layout, &extent.width, &extent.height);
  extent.unknownGlyphs = pango_layout_get_unknown_glyphs_count(layout);
  return extent;
}

}  // namespace

ShownCaption ShowAccelerators(const std::string& caption) {
  LanguageFile::TShownCaption shown = LanguageFile::ShowCaption(caption);
  return {std::move(shown.Text), shown.AcceleratorStart, shown.AcceleratorEnd};
}

TextSetter::TextSetter()
    : fontMap_(pango_cairo_font_map_new()),
      context_(pango_font_map_create_context(fontMap_)),
      rightToLeftContext_(pango_font_map_create_context(fontMap_)) {
  SetStableFontOptions(context_);
  SetStableFontOptions(rightToLeftContext_);
  pango_context_set_base_dir(rightToLeftContext_, PANGO_DIRECTION_RTL);
  std::string family = FamilyOfLoadedFont(fontMap_, context_);
  if (g_ascii_strcasecmp(family.c_str(), kFontFamily) != 0) {
    // No destructor runs for an object whose constructor throws, so the three references are
    // released by hand.
    g_object_unref(rightToLeftContext_);
    g_object_unref(context_);
    g_object_unref(fontMap_);
    std::string offered = family.empty() ? "no font at all" : "'" + family + "' instead";
    throw std::runtime_error(std::string("font ") + kFontFamily +
                             " is not installed (Debian package fonts-dejavu-core); fontconfig "
                             "offers " +
                             offered);
  }
}

TextSetter::~TextSetter() {
  g_object_unref(rightToLeftContext_);
  g_object_unref(context_);
  g_object_unref(fontMap_);
}

// The caller owns the returned layout; Measure and Draw hand it to a GObjectPtr.
PangoLayout* TextSetter::NewLayout(const std::string& text, const TextStyle& style) const {
  PangoLayout* layout = pango_layout_new(style.rightToLeft ? rightToLeftContext_ : context_);
  pango_layout_set_font_description(layout, PinnedFont(style.bold).get());
  // A negative width means no wrapping, while 0 is a real width.
  if (style.wrapWidth >= 0) {
    pango_layout_set_width(layout, style.wrapWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Right to left lines at the right; Pango swaps that for a paragraph of left to right text.
    if (style.rightToLeft) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  }
  // The text is made valid first, since the underline's offsets must refer to the bytes the layout
  // gets; a replacement character takes 3 bytes and would shift them if put in later.
  ShownCaption shown;
  if (style.accelerators)
    shown = ShowAccelerators(ValidUtf8(text));
  else
    shown.text = ValidUtf8(text);
  pango_layout_set_text(layout, shown.text.data(), static_cast<int>(shown.text.size()));
  UnderlineAccelerator(layout, shown);
  return layout;
}

TextExtent TextSetter::Measure(const std::string& text, const TextStyle& style) const {
  GObjectPtr<PangoLayout> layout(NewLayout(text, style));
  return ExtentOf(layout.get());
}

TextExtent TextSetter::Draw(cairo_t* cr, double x, double y, const std::string& text,
                            const TextStyle& style) const {
  GObjectPtr<PangoLayout> layout(NewLayout(text, style));
  // `x` and `y` are the top-left corner of the layout, not the baseline, and the colour is
  // whatever source `cr` has.
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout.get());
  return ExtentOf(layout.get());
}

}  // namespace render
