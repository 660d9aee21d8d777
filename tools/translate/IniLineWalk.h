// A walk over the lines of a language file's bytes, each read as TIniFile reads it
// (vcl/IniFiles.h, vcl/IniLines.h), for tools that change a file's text line by line and must
// keep every other byte.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "LanguageFile.h"
#include "vcl/IniLines.h"

namespace translate {

struct WalkedLine {
  std::string_view whole;       // the line with its line break; the first line with the file's BOM
  std::string_view text;        // without line break and BOM
  TIniLine read;                // the line as TIniFile reads it
  std::string_view section;     // the section the line is in, as written ("" before the first)
  bool inFirstSection = false;  // within the first occurrence of that section
  bool countingKey = false;     // a key line TIniFile reads: the first of its key there
};

// Calls `visit(const WalkedLine&)` for every line of `bytes`, in file order.
template <class Visit>
void WalkIniLines(std::string_view bytes, Visit visit) {
  std::set<std::string> seenSections, seenKeys;
  WalkedLine line;
  for (size_t at = 0; at < bytes.size();) {
    const size_t lineFeed = bytes.find('\n', at);
    const size_t next = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
    line.whole = bytes.substr(at, next - at);
    line.text = line.whole;
    if (at == 0 && line.text.substr(0, 3) == "\xEF\xBB\xBF") line.text.remove_prefix(3);
    if (lineFeed != std::string_view::npos) {
      line.text.remove_suffix(1);
      if (!line.text.empty() && line.text.back() == '\r') line.text.remove_suffix(1);
    }
    line.read = ReadIniLine(line.text);
    line.countingKey = false;
    if (line.read.Kind == TIniLine::TKind::Section) {
      line.section = line.read.Name;
      line.inFirstSection = seenSections.insert(LanguageFile::NameKey(line.section)).second;
      seenKeys.clear();
    } else if (line.inFirstSection && line.read.Kind == TIniLine::TKind::Key &&
               !line.read.Name.empty()) {
      line.countingKey = seenKeys.insert(LanguageFile::NameKey(line.read.Name)).second;
    }
    visit(line);
    at = next;
  }
}

}  // namespace translate
