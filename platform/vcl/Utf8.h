// UTF-8 as the platform and the tools read it, one strict rule for all: which bytes form
// characters, and which do not. It decides only how text is measured and drawn (which bytes a
// caption's accelerator mark underlines, how a tool counts characters or shows a byte that is
// not UTF-8), never which bytes are read or written: every text keeps its bytes as they are.
#pragma once

#include <cstddef>
#include <string_view>

namespace lexora {

// The length of the well-formed UTF-8 character that starts at `text[at]` (1 for ASCII, 2 to 4
// otherwise), or 0 when the byte there starts none: a continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF or a sequence cut short.
size_t Utf8CharLength(std::string_view text, size_t at);

// The first byte of `text` that belongs to no well-formed UTF-8 character, or npos.
size_t FirstInvalidUtf8Byte(std::string_view text);

// True when every byte of `text` belongs to a well-formed UTF-8 character.
inline bool IsValidUtf8(std::string_view text) {
  return FirstInvalidUtf8Byte(text) == std::string_view::npos;
}

// The characters of UTF-8 text, counted as the bytes that do not continue a character.
size_t CharacterCount(std::string_view text);

}  // namespace lexora
