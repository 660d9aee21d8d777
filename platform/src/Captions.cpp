/*
 * Splits a caption into the text to show and the byte range of its first marked character, in one
 * pass over the "&" signs.
 */
#include "vcl/Captions.h"

namespace {

// The length of the UTF-8 sequence that `lead` starts; 1 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xF8 && lead <= 0xFB) return 5;
  if (lead >= 0xFC && lead <= 0xFD) return 6;
  return 1;
}

}  // namespace

TShownCaption ShowCaption(std::string_view caption) {
  TShownCaption shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      shown.Text += caption[i];
      continue;
    }
    // A lone "&" at the very end marks nothing and is dropped.
    if (++i == caption.size()) break;
    if (caption[i] == '&') {
      shown.Text += '&';
      continue;
    }
    const size_t length = SequenceLength(static_cast<unsigned char>(caption[i]));
    ++shown.Marks;
    // Later marks only raise the count. "A&é" gives start 1 and end 3, since the offsets count
    // bytes and "é" takes two.
    if (shown.AcceleratorStart < 0) shown.AcceleratorStart = static_cast<int>(shown.Text.size());
    shown.Text += caption.substr(i, length);
    if (shown.AcceleratorEnd < 0) shown.AcceleratorEnd = static_cast<int>(shown.Text.size());
    i += length - 1;
  }
  return shown;
}
