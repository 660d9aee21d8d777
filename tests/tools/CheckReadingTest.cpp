// lexora check reads a language file as TIniFile reads it, and matches the keys of a
// translation with the base's by name, whatever their order and letter case.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LexoraRun.h"
#include "TempDir.h"
#include "vcl/IniFiles.h"

namespace {

// Every line rule of the reader at least once: a byte-order mark, CRLF and a lone CR, comments,
// blanks around names, "=" in a value, a key before any section, an empty key, an empty value,
// values stored encoded, a NUL byte, a section and a key given twice in another letter case, a
// section line without "]", and a last line that ends in a CR without a line break.
using namespace std::string_literals;

const std::string kTrickyBase =
    "\xEF\xBB\xBF"
    "Stray=before any section\n"
    "[Language]\r\n"
    "Language=English\r\n"
    "[ Main Form ] ; after the name\n"
    "  Button1.Caption  =  &Open \n"
    "Label1.Caption=a=b=c\n"
    "; Comment=not a key\n"
    "   # Hash=not a key\n"
    "Empty=\n"
    "=no key\n"
    "Lone=carriage\rreturn\n"
    "Encoded=\\^two\\nlines\n"
    "Backslash=\\^a\\\\b and \\x\n"
    "Nul=a\0b\n"
    "button1.caption=given again\n"
    "[main form]\n"
    "Other=under a section given again\n"
    "[Unclosed\n"
    "Key=in the unclosed section\n"
    "[Second]\n"
    "Last=ends in a CR\r"s;

std::vector<std::pair<std::string, std::string>> TextsAsTheReaderReadsThem(
    const std::string& path) {
  TIniFile file(path);
  std::vector<AnsiString> sections;
  file.ReadSections(sections);
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<AnsiString, AnsiString>> values;
  for (const AnsiString& section : sections) {
    if (section == "Language") continue;
    file.ReadSectionValues(section, values);
    for (const auto& [key, value] : values)
      if (!value.empty()) texts.emplace_back(section + "/" + key, value);
  }
  return texts;
}

TEST(CheckReading, EveryTextOfTheBaseIsTheReadersText) {
  TempDir dir;
  dir.Put("base.lng", kTrickyBase);
  dir.Put("de.lng", "[Language]\nLanguage=Deutsch\n");
  const auto texts = TextsAsTheReaderReadsThem(dir.File("base.lng"));
  ASSERT_EQ(texts.size(), 8u);  // Button1, Label1, Lone, Encoded, Backslash, Nul, Key, Last

  Result r = Lexora("check de.lng --base base.lng", dir.Folder());
  EXPECT_EQ(r.status, 1) << r.err;
  for (const auto& [name, value] : texts)
    EXPECT_TRUE(Contains(r.out, ": " + name + ": missing: base: \"" + value + "\"\n"))
        << name << " = " << value << "\n"
        << r.out;
  const std::string count = std::to_string(texts.size());
  EXPECT_TRUE(Contains(
      r.out, count + " texts: 0 translated, 0 outdated, 0 identical, " + count + " untranslated\n"))
      << r.out;
}

TEST(CheckReading, KeysMatchByNameInAnyOrderAndLetterCase) {
  TempDir dir;
  dir.Put("base.lng",
          "[Language]\nLanguage=English\n"
          "[A]\nK1=one\nK2=two\nK3=three\nK4=four\n"
          "[B]\nK1=one in B\n");
  dir.Put("de.lng",
          "[Language]\nLanguage=Deutsch\n"
          "[b]\nk1=eins in B\n"
          "[A]\nK3=drei\nk4=vier\nExtra=zu viel\nK1=eins\n");
  Result r = Lexora("check de.lng --base base.lng", dir.Folder());
  EXPECT_EQ(
      r.out,
      "base.lng:5: A/K2: missing: base: \"two\"\n"
      "de.lng:8: A/Extra: stale: not in the base\n"
      "de.lng: 2 findings (1 missing, 1 stale); 5 texts: 4 translated, 0 outdated, 0 identical, "
      "1 untranslated\n");
}

}  // namespace
