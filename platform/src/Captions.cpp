#include "vcl/Captions.h"

#include <algorithm>

#include "vcl/Utf8.h"

namespace {

// The bytes a mark at `caption[at]` underlines: one well-formed UTF-8 character, or the one byte
// there when it starts none.
size_t MarkedLength(std::string_view caption, size_t at) {
  return std::max<size_t>(1, lexora::Utf8CharLength(caption, at));
}

}  // namespace

TShownCaption ShowCaption(std::string_view caption) {
  TShownCaption shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      shown.Text += caption[i];
      continue;
    }
    if (++i == caption.size()) break;
    if (caption[i] == '&') {
      shown.Text += '&';
      continue;
    }
    const size_t length = MarkedLength(caption, i);
    ++shown.Marks;
    if (shown.AcceleratorStart < 0) shown.AcceleratorStart = static_cast<int>(shown.Text.size());
    shown.Text += caption.substr(i, length);
    if (shown.AcceleratorEnd < 0) shown.AcceleratorEnd = static_cast<int>(shown.Text.size());
    i += length - 1;
  }
  return shown;
}
