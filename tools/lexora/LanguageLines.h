// A scan over the bytes of a language file that finds the line of each section and key, and
// what the INI reader passes over without a word: a section or key given twice, a key line
// outside any section, bytes that are not UTF-8. It follows the line rules of TIniFile
// (platform/vcl/IniFiles.h) and reads nothing else.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "LanguageCompare.h"

namespace cli {

struct LanguageLines {
  std::map<std::string, int> keyLines;  // EntryId -> the line of the key line that counts
  std::map<std::string, int> sectionLines;  // upper-case name -> its first section line
  // Kinds "duplicate-section", "duplicate-key", "outside-section" and "encoding", in line order.
  std::vector<Finding> findings;

  // The line of `key` in `section`; 0 when the scan found none.
  int LineOf(const AnsiString& section, const AnsiString& key) const;
};

// Scans `bytes`, the content of the language file `file` (named in the findings).
LanguageLines ScanLanguageLines(const AnsiString& file, std::string_view bytes);

}  // namespace cli
