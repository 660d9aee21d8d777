// The names a document can store: a section or key name that the line rules would read back
// differently once written is refused, with the reason shown to the user.
#pragma once

#include <string_view>

#include "ini/Bytes.h"
#include "vcl/System.h"

namespace lexora::ini {

// Why a key in `section` cannot be stored, or nullptr when it can: the name contains CR, LF or
// "]", or begins or ends with a blank.
const char* UnstorableSection(std::string_view section);

// Why `key` cannot be stored, or nullptr when it can: it is empty, contains CR, LF or "=",
// begins with "[", ";" or "#", or begins or ends with a blank.
const char* UnstorableKey(std::string_view key);

// Whether `key` can be stored, told inline: UnstorableKey says why not.
[[gnu::always_inline]] inline bool StorableKey(std::string_view key) {
  if (key.empty() || IsBlank(key.front()) || IsBlank(key.back())) return false;
  if (key.front() == '[' || key.front() == ';' || key.front() == '#') return false;
  return !ContainsEqualsOrLineBreak(key);
}

// `text` with CR and LF shown as "\r" and "\n", for messages.
AnsiString Printable(std::string_view text);

}  // namespace lexora::ini
