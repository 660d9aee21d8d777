// Removing keys from a language file's text: the input is a language file. Every other key of it
// (by a choice the first byte makes) is removed, and the result, read again from memory, holds
// every section and value of the input but the removed keys, and the input's lines less whole
// lines. Nothing touches the disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "KeyRemoval.h"
#include "LanguageFile.h"
#include "ini/Document.h"
#include "vcl/IniFiles.h"

namespace {

using Values = std::map<std::pair<AnsiString, AnsiString>, AnsiString>;

void Require(bool holds, const char* what, const AnsiString& detail = "") {
  if (holds) return;
  std::fprintf(stderr, "key removal: %s %s\n", what, detail.c_str());
  std::abort();
}

// Every value of `bytes` as TIniFile reads it, by section and key folded as names match.
Values Read(std::string_view bytes) {
  lexora::ini::IniDocument document("fuzz.lng", lexora::ini::MemoryBytes(bytes));
  Values values;
  for (const AnsiString& section : document.SectionNames())
    for (const auto& [key, value] : document.Entries(section, true))
      values.emplace(std::pair(LanguageFile::NameKey(section), LanguageFile::NameKey(key)),
                     value);
  return values;
}

// Whether `fresh` is `old` with some of its lines (each with its LF) left out.
bool WholeLinesLeftOut(std::string_view old, std::string_view fresh) {
  while (!old.empty()) {
    const size_t lf = old.find('\n');
    const std::string_view line = old.substr(0, lf == std::string_view::npos ? old.size() : lf + 1);
    if (fresh.starts_with(line)) fresh.remove_prefix(line.size());
    old.remove_prefix(line.size());
  }
  return fresh.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Values before = Read(bytes);
  std::vector<std::pair<std::string, std::string>> removed;
  Values expected;
  size_t i = 0;
  for (const auto& [names, value] : before) {
    if ((i++ + choice) % 2 == 0)
      removed.emplace_back(names.first, names.second);
    else
      expected.emplace(names, value);
  }
  if (choice & 0x80) removed.emplace_back("NoSuchSection", "NoSuchKey");
  const std::string after = translate::WithoutKeys(bytes, removed);
  Require(Read(after) == expected, "the file does not read as before less the removed keys");
  Require(WholeLinesLeftOut(bytes, after), "more than whole lines left out");
  return 0;
}
