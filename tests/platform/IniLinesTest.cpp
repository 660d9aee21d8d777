#include "vcl/IniLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "vcl/IniFiles.h"

namespace {

// Each line is read between a section line and a key line of its own, and TIniFile tells what
// the line was: a section (the key after it lands there), a key (its value is there) or nothing.
TEST(ReadIniLine, ReadsEachLineAsTIniFileReadsIt) {
  using TKind = TIniLine::TKind;
  struct Case {
    std::string line;
    TKind kind;
    std::string name, value;
  };
  const Case cases[] = {
      {"", TKind::Other, "", ""},
      {"  ; a comment = x", TKind::Other, "", ""},
      {"\t# Key=x", TKind::Other, "", ""},
      {"text without an equals sign", TKind::Other, "", ""},
      {"[ Form1 ] ; x", TKind::Section, "Form1", ""},
      {"[a]b]c", TKind::Section, "a]b", ""},
      {" \t[Open", TKind::Section, "Open", ""},
      {"Key = value", TKind::Key, "Key", " value"},
      {" \tKey\t=a=b ", TKind::Key, "Key", "a=b "},
      {"K=", TKind::Key, "K", ""},
      {"Two words=x", TKind::Key, "Two words", "x"},
      {" =orphan", TKind::Key, "", "orphan"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TIniLine read = ReadIniLine(c.line);
    EXPECT_EQ(read.Kind, c.kind);
    EXPECT_EQ(std::string(read.Name), c.name);
    EXPECT_EQ(std::string(read.Value), c.value);

    dir.Put("line.lng", "[Before]\n" + c.line + "\nAfter=1\n");
    TIniFile ini(dir / "line.lng");
    const std::string keysSection = c.kind == TKind::Section ? c.name : "Before";
    EXPECT_EQ(ini.ReadString(keysSection, "After", ""), "1");
    std::vector<AnsiString> keys;
    ini.ReadSection("Before", keys);
    if (c.kind == TKind::Key && !c.name.empty()) {
      EXPECT_EQ(keys, (std::vector<AnsiString>{c.name, "After"}));
      EXPECT_EQ(ini.ReadString("Before", c.name, "?"), DecodeIniValue(c.value));
    } else if (c.kind == TKind::Section) {
      EXPECT_TRUE(keys.empty());
    } else {
      EXPECT_EQ(keys, (std::vector<AnsiString>{"After"}));
    }
  }
}

}  // namespace
