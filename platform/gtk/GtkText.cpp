/*
 * Prepares strings for GTK. The caption functions let ShowCaption remove the "&" marks first, and
 * MnemonicLabel then puts GTK's mark back at the byte offset ShowCaption reports.
 */
#include "GtkText.h"

#include <glib.h>

#include "vcl/Captions.h"

namespace lexora::gtk {

std::string MnemonicLabel(std::string_view caption) {
  const TShownCaption shown = ShowCaption(caption);
  std::string label;
  label.reserve(shown.Text.size() + 2);
  for (size_t i = 0; i < shown.Text.size(); ++i) {
    // The mark goes in before the escape test, so "&Save_As" becomes "_Save__As". With no marked
    // character, AcceleratorStart stays negative and never matches.
    if (static_cast<int>(i) == shown.AcceleratorStart) label += '_';
    if (shown.Text[i] == '_') label += '_';
    label += shown.Text[i];
  }
  return label;
}

std::string PlainLabel(std::string_view caption) {
  return ShowCaption(caption).Text;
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
