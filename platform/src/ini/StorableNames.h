// The names a document can store: a section or key name that the line rules would read back
// differently once written is refused, with the reason shown to the user.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/Bytes.h"
#include "vcl/System.h"

namespace lexora::ini {

using namespace kit;  // the INI core reads bytes with the byte kit

// Why a key in `section` cannot be stored, or nullptr when it can: the name contains CR, LF or
// "]", or begins or ends with a blank.
const char* UnstorableSection(std::string_view section);

// Why `key` cannot be stored, or nullptr when it can: it is empty, contains CR, LF or "=",
// begins with "[", ";" or "#", or begins or ends with a blank.
const char* UnstorableKey(std::string_view key);

// What a key may not begin with (kNoFirst: a blank, "[", ";" or "#") or end with (kNoLast: a
// blank), by byte, so that a key's two ends are told with a load each.
enum : uint8_t { kNoFirst = 1, kNoLast = 2 };
inline constexpr std::array<uint8_t, 256> kKeyEnds = [] {
  std::array<uint8_t, 256> ends{};
  for (const char blank : {' ', '\t'}) ends[static_cast<uint8_t>(blank)] = kNoFirst | kNoLast;
  for (const char mark : {'[', ';', '#'}) ends[static_cast<uint8_t>(mark)] = kNoFirst;
  return ends;
}();

// Whether `key`, which is not empty, begins and ends as a key line's key may.
[[gnu::always_inline]] inline bool StorableEnds(std::string_view key) {
  const uint8_t first = kKeyEnds[static_cast<uint8_t>(key.front())];
  const uint8_t last = kKeyEnds[static_cast<uint8_t>(key.back())];
  return ((first & kNoFirst) | (last & kNoLast)) == 0;
}

// Whether `key` can be stored, told inline: UnstorableKey says why not.
[[gnu::always_inline]] inline bool StorableKey(std::string_view key) {
  return !key.empty() && StorableEnds(key) && !ContainsEqualsOrLineBreak(key);
}

// `text` with CR and LF shown as "\r" and "\n", for messages.
AnsiString Printable(std::string_view text);

}  // namespace lexora::ini
