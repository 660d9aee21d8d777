// Comparing a translation with the base-language file it was made from.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vcl/System.h"

namespace cli {

// Every section and key of a language file with its value, in file order.
struct LanguageEntries {
  struct Entry {
    AnsiString section, key, value;
  };
  AnsiString displayName;  // key "Language" of section "Language"; empty when missing
  bool hasDisplayName = false;
  std::vector<Entry> entries;  // the header excluded
};

// Reads `path` through the platform's INI file; a missing file has no entries.
LanguageEntries ReadLanguageEntries(const AnsiString& path);

struct Finding {
  std::string kind;  // "missing", "empty", "stale", "untranslated", "placeholders",
                     // "accelerators", "list-count", "display-name", "overflow"
  AnsiString section, key;
  std::string detail;
};

struct Comparison {
  std::vector<Finding> findings;
  size_t total = 0;       // base keys with a text to translate
  size_t translated = 0;  // of those, the ones the translation gives a non-empty text
  size_t stale = 0;       // translation keys the base does not have
  size_t Missing() const { return total - translated; }
};

Comparison CompareWithBase(const LanguageEntries& translation, const LanguageEntries& base);

// The format placeholders of a text ("%s", "%d", "%1:s", "%-8.2f"), sorted; "%%" is no
// placeholder.
std::vector<std::string> Placeholders(const std::string& text);
// The number of accelerator marks ("&" not doubled).
int AcceleratorCount(const std::string& text);

}  // namespace cli
