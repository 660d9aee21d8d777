// How a caption with accelerator marks is shown, the one rule the windows, the previews and the
// checks of translations share.
#pragma once

#include <string_view>

#include "vcl/System.h"

// A caption as it is shown: each "&&" stands for one "&"; any other "&" is taken out and marks
// the character after it (one well-formed UTF-8 character as vcl/Utf8.h reads it, or else the
// one byte after it) as an accelerator; a "&" that ends the caption marks nothing and is not
// shown. The first mark is the accelerator a key press chooses.
struct TShownCaption {
  AnsiString Text;            // what is shown
  int AcceleratorStart = -1;  // the bytes of Text the first mark underlines; -1 when none
  int AcceleratorEnd = -1;
  int Marks = 0;  // how many characters are marked
};

TShownCaption ShowCaption(std::string_view caption);
