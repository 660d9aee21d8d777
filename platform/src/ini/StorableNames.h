// The names a document can store: a section or key name that the line rules would read back
// differently once written is refused, with the reason shown to the user.
#pragma once

#include <string_view>

#include "vcl/System.h"

namespace lexora::ini {

// Why a key in `section` cannot be stored, or nullptr when it can: the name contains CR, LF or
// "]", or begins or ends with a blank.
const char* UnstorableSection(std::string_view section);

// Why `key` cannot be stored, or nullptr when it can: it is empty, contains CR, LF or "=",
// begins with "[", ";" or "#", or begins or ends with a blank.
const char* UnstorableKey(std::string_view key);

// `text` with CR and LF shown as "\r" and "\n", for messages.
AnsiString Printable(std::string_view text);

}  // namespace lexora::ini
