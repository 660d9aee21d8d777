/*
 * Turns values into their one-line stored form and back. A value that needs no escape passes
 * through unchanged; otherwise the mark goes in front and tells DecodeIniValue to undo the
 * escapes.
 */
#include "ini/Values.h"

#include "vcl/IniFiles.h"

using lexora::ini::kEscapeMark;
using lexora::ini::NeedsEscape;

AnsiString EncodeIniValue(std::string_view value) {
  if (!NeedsEscape(value)) return AnsiString(value);
  AnsiString stored(kEscapeMark);
  stored.reserve(value.size() + value.size() / 8 + 4);
  for (char c : value) {
    switch (c) {
      // Backslashes are doubled so that a literal \n in the text is not read back as a line break.
      case '\\':
        stored += "\\\\";
        break;
      case '\r':
        stored += "\\r";
        break;
      case '\n':
        stored += "\\n";
        break;
      default:
        stored += c;
    }
  }
  return stored;
}

AnsiString DecodeIniValue(std::string_view stored) {
  if (!stored.starts_with(kEscapeMark)) return AnsiString(stored);
  AnsiString value;
  value.reserve(stored.size());
  for (size_t i = kEscapeMark.size(); i < stored.size(); ++i) {
    const char c = stored[i];
    const char next = i + 1 < stored.size() ? stored[i + 1] : '\0';
    // An unknown escape, or a lone backslash at the end, is kept as it stands: \^a\qb gives a\qb.
    if (c != '\\' || (next != '\\' && next != 'r' && next != 'n')) {
      value += c;
      continue;
    }
    value += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
    ++i;
  }
  return value;
}
