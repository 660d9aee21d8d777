#include "vcl/Utf8.h"

#include <cstdint>
#include <cstring>

namespace lexora {

namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

size_t Utf8CharLength(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (!IsContinuation(byte(at + i))) return 0;
  return length;
}

// Most of the text of a language file is ASCII: eight bytes of it are passed over at once, the
// last eight of a text too, which may overlap bytes already passed.
size_t FirstInvalidUtf8Byte(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  auto asciiWordAt = [&](size_t at) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    return (word & kHighBits) == 0;
  };
  for (size_t i = 0; i < text.size();) {
    if (text.size() - i >= 8 && asciiWordAt(i)) {
      i += 8;
      continue;
    }
    if (text.size() - i < 8 && text.size() >= 8 && asciiWordAt(text.size() - 8)) break;
    const size_t length = Utf8CharLength(text, i);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += !IsContinuation(c);
  return count;
}

}  // namespace lexora
