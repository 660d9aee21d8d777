// A scan over the bytes of a language file that finds each section and key with its line, and
// what the INI reader passes over without a word: a section or key given twice, a key line
// outside any section, bytes that are not UTF-8. It follows the line rules of TIniFile
// (platform/vcl/IniFiles.h) and reads nothing else.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LanguageCompare.h"

namespace cli {

struct LanguageLines {
  // Every key line that counts, in the order TIniFile reads them (the sections as first written,
  // each key of a section once, in file order), with views into the scanned bytes: the value as
  // stored, before DecodeIniValue.
  std::vector<LanguageEntries::Entry> keys;
  // Kinds "duplicate-section", "duplicate-key", "outside-section" and "encoding", in line order.
  std::vector<Finding> findings;
};

// Scans `bytes`, the content of the language file `file` (named in the findings). The views of
// the result point into `bytes`.
LanguageLines ScanLanguageLines(const AnsiString& file, std::string_view bytes);

// Receives the keys of one section (as LanguageLines::keys holds them), which it may change;
// they are dropped once it returns.
using SectionKeys = std::function<void(std::vector<LanguageEntries::Entry>& keys)>;

// Scans `bytes` as ScanLanguageLines does, but passes the keys on a section at a time, so that
// they are never all held: `section` is called once for each section with keys that count, in
// file order (a section given again adds none). Returns the findings.
std::vector<Finding> ScanLanguageSections(const AnsiString& file, std::string_view bytes,
                                          const SectionKeys& section);

}  // namespace cli
