/*
 * Words the reason a section or key name is refused. Each check first tests the whole rule at once
 * and returns nullptr for a storable name; only a refused one is searched for its cause, and the
 * first cause found is reported.
 */
#include "ini/StorableNames.h"

#include "kit/Bytes.h"

namespace lexora::ini {

AnsiString Printable(std::string_view text) {
  AnsiString shown;
  for (char c : text) {
    if (c == '\r')
      shown += "\\r";
    else if (c == '\n')
      shown += "\\n";
    else
      shown += c;
  }
  return shown;
}

namespace {

bool HasBlankEnd(std::string_view s) {
  // The empty string has no first or last byte to look at, so an empty section name passes.
  return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
}

}  // namespace

const char* UnstorableSection(std::string_view section) {
  if (!ContainsAnyOf<'\r', '\n', ']'>(section) && !HasBlankEnd(section)) return nullptr;
  if (ContainsLineBreak(section)) return "the section name contains a line break";
  if (section.find(']') != std::string_view::npos) return "the section name contains \"]\"";
  return "the section name begins or ends with a blank";
}

const char* UnstorableKey(std::string_view key) {
  if (StorableKey(key)) return nullptr;
  // Must stay ahead of the look at key.front() below.
  if (key.empty()) return "the key is empty";
  if (ContainsLineBreak(key)) return "the key contains a line break";
  if (key.find('=') != std::string_view::npos) return "the key contains \"=\"";
  if (key.front() == '[' || key.front() == ';' || key.front() == '#')
    return "the key begins with \"[\", \";\" or \"#\"";
  return "the key begins or ends with a blank";
}

}  // namespace lexora::ini
