// The stored form of a value: a value with a line break, or one that begins with the mark, is
// escaped (EncodeIniValue and DecodeIniValue in vcl/IniFiles.h); every other value is stored as
// it stands.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "kit/Bytes.h"

namespace lexora::ini {

using namespace kit;  // the INI core reads bytes with the byte kit

constexpr std::string_view kEscapeMark = "\\^";

inline bool NeedsEscape(std::string_view value) {
  return ContainsLineBreak(value) || value.starts_with(kEscapeMark);
}

// Copies `value` to `to` and tells, from the bytes as they are copied, whether it may need
// escaping: false is sure; true holds for every value that does, and for some others (a tab or
// another control byte, or the first byte of the mark, gives it too). Values are copied as two
// pieces that overlap, and those over 32 bytes 16 bytes at a time between them, without a call.
[[gnu::always_inline]] inline bool CopyTellingEscapes(char* to, std::string_view value) {
  const char* from = value.data();
  const size_t n = value.size();
  if (n == 0) return false;
  const bool mayStartWithMark = from[0] == kEscapeMark[0];
  if (n >= 16) {
    auto copy = [&](size_t at) {
      const Bytes16 bytes = Load16(from + at);
      std::memcpy(to + at, &bytes, sizeof bytes);
      return bytes <= static_cast<uint8_t>('\r');
    };
    auto controls = copy(0) | copy(n - 16);
    for (size_t at = 16; at + 16 < n; at += 16) controls |= copy(at);
    uint64_t halves[2];
    std::memcpy(halves, &controls, sizeof halves);
    return mayStartWithMark || (halves[0] | halves[1]) != 0;
  }
  bool mayBreak;
  if (n >= 8) {
    const uint64_t first = Load8(from);
    const uint64_t last = Load8(from + n - 8);
    std::memcpy(to, &first, 8);
    std::memcpy(to + n - 8, &last, 8);
    mayBreak = MayContainLineBreak(first) || MayContainLineBreak(last);
  } else if (n >= 4) {
    const auto first = static_cast<uint32_t>(Load4(from));
    const auto last = static_cast<uint32_t>(Load4(from + n - 4));
    std::memcpy(to, &first, 4);
    std::memcpy(to + n - 4, &last, 4);
    mayBreak = MayContainLineBreak(first | uint64_t{last} << 32);
  } else {
    auto copy = [&](size_t at) {  // a control byte gives 1, every byte is copied
      to[at] = from[at];
      return static_cast<unsigned>(static_cast<uint8_t>(from[at]) <= '\r');
    };
    mayBreak = (copy(0) | copy(n / 2) | copy(n - 1)) != 0;
  }
  return mayStartWithMark || mayBreak;
}

}  // namespace lexora::ini
