#include "GtkText.h"

#include <glib.h>

namespace lexora::gtk {

namespace {

// Walks a caption, giving each shown character to `shown` and each mnemonic character to
// `marked` (which shows it too).
template <class Shown, class Marked>
void WalkCaption(std::string_view caption, Shown shown, Marked marked) {
  for (size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    if (c != '&' || i + 1 == caption.size()) {
      shown(c);
    } else if (caption[i + 1] == '&') {
      shown('&');
      ++i;
    } else {
      marked(caption[++i]);
    }
  }
}

}  // namespace

std::string MnemonicLabel(std::string_view caption) {
  std::string label;
  label.reserve(caption.size() + 2);
  auto shown = [&](char c) {
    if (c == '_') label += '_';
    label += c;
  };
  auto marked = [&](char c) {
    label += '_';
    shown(c);
  };
  WalkCaption(caption, shown, marked);
  return label;
}

std::string PlainLabel(std::string_view caption) {
  std::string label;
  label.reserve(caption.size());
  auto shown = [&](char c) { label += c; };
  WalkCaption(caption, shown, shown);
  return label;
}

std::string ValidUtf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
      text.find('\0') == std::string_view::npos)
    return std::string(text);
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);  // stops at a NUL, which GTK would too
  g_free(valid);
  return result;
}

}  // namespace lexora::gtk
