// The stored form of a value: a value with a line break, or one that begins with the mark, is
// escaped (EncodeIniValue and DecodeIniValue in vcl/IniFiles.h); every other value is stored as
// it stands.
#pragma once

#include <string_view>

#include "ini/Bytes.h"

namespace lexora::ini {

constexpr std::string_view kEscapeMark = "\\^";

inline bool NeedsEscape(std::string_view value) {
  return ContainsLineBreak(value) || value.starts_with(kEscapeMark);
}

}  // namespace lexora::ini
