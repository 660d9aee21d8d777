/*
 * Checks TIniFile against real files in a temporary folder: how lines are parsed, which bytes a
 * save leaves alone, how objects on one file share pending writes, and what a failed save leaves
 * behind. The usual path is that Put writes a.lng, a TIniFile answers lookups and takes writes in
 * memory, UpdateFile or the destructor saves, and Contents reads the bytes back from disk. System
 * calls go through a replaceable set of operations, which a test swaps with ScopedFileOps to count
 * calls, make them fail or change the file at a chosen moment. Such a double has to outlive its
 * ScopedFileOps, and a TIniFile declared after both makes its destructor's save through the double
 * as well.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "TempDir.h"
#include "ThrownMessage.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace {

using lexora::FaultInjectingFileOps;
using lexora::FileFault;
using lexora::FileOp;
using lexora::ScopedFileOps;
using Names = std::vector<AnsiString>;

// No file in these tests stores this text as a value, so getting it back means that the key was
// not found, which an empty result would leave open.
constexpr const char* kDefault = "<default>";

// The test framework builds a new fixture for each test, so files left by one test cannot reach
// the next.
class IniFileTest : public ::testing::Test {
 protected:
  // Writes `content` as "a.lng" and returns its path.
  std::string Put(const std::string& content) {
    // Later calls write the same name again, which is how tests play another program that rewrites
    // the file under a live object.
    folder_.Put("a.lng", content);
    return folder_ / "a.lng";
  }
  // Reads the disk and not a TIniFile, so writes that are still pending do not show here.
  std::string Contents() const { return folder_.Get("a.lng"); }

  TempDir folder_;
};

// The cast turns the signed count of std::count into the unsigned type that the tests compare with
// literals such as 1u.
size_t CountOf(const std::vector<FileOp>& log, FileOp op) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), op));
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(IniFileTest, ReadsYieldTheirDefaultsForAMissingFileAFolderAndTheEmptyName) {
  std::filesystem::create_directory(folder_ / "folder.lng");
  // For all three names the constructor must succeed and lookups must fall back to their defaults
  // instead of raising.
  for (const std::string& name : {folder_ / "missing.lng", folder_ / "folder.lng", std::string()}) {
    SCOPED_TRACE(name);
    TIniFile ini(name);
    EXPECT_EQ(ini.FileName(), name);
    EXPECT_EQ(ini.GetFileName(), name);
    EXPECT_EQ(ini.ReadString("Language", "Language", kDefault), kDefault);
    EXPECT_FALSE(ini.SectionExists("Language"));
  }
  // The objects are gone by now, destructors included, and none of them may have created
  // missing.lng.
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"folder.lng"});
}

TEST_F(IniFileTest, AKeyWithAnEmptyValueYieldsTheEmptyTextNotTheDefault) {
  TIniFile ini(Put("[Messages]\nSEmpty=\n"));
  // "SEmpty=" is a key that holds the empty text. The default stands in for an absent key or
  // section, not for an empty value.
  EXPECT_EQ(ini.ReadString("Messages", "SEmpty", kDefault), "");
  EXPECT_TRUE(ini.ValueExists("Messages", "SEmpty"));
  EXPECT_EQ(ini.ReadString("Messages", "SMissing", kDefault), kDefault);
  EXPECT_FALSE(ini.ValueExists("Messages", "SMissing"));
  EXPECT_EQ(ini.ReadString("Other", "SEmpty", kDefault), kDefault);
}

TEST_F(IniFileTest, ReadValueTellsAnAbsentKeyFromAnyValueItHolds) {
  // The file sets traps for ReadValue: SText splits at its first "=" and keeps its blanks, giving
  // " a=b ", its second line is ignored, and SLines begins with the mark "\^", so its "\n" is
  // decoded to a line break.
  TIniFile ini(Put("[Messages]\nSEmpty=\nSText= a=b \nSLines=\\^one\\ntwo\nSText=later\n"));
  // This key exists in memory only, so ReadValue has to search pending writes as well as the file.
  ini.WriteString("Messages", "SAdded", "new");
  const struct {
    const char* section;
    const char* key;
    // No value means that the key is absent, while "" means that it is present and empty.
    std::optional<std::string> value;
  } cases[] = {
      {"Messages", "SEmpty", ""},         {"messages", "stext", " a=b "},
      {"Messages", "SLines", "one\ntwo"}, {"Messages", "SAdded", "new"},
      {"Messages", "SMissing", {}},       {"Other", "SEmpty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::optional<AnsiString> value = ini.ReadValue(c.section, c.key);
    EXPECT_EQ(value, c.value);
    // ValueExists must agree with ReadValue in every case, the empty value and the pending key
    // included.
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value.has_value());
  }
}

struct ReadCase {
  const char* what;
  // Held as std::string with its length, because some contents have a NUL in the middle where a
  // plain C string would end.
  std::string content;
  std::string section;
  std::string key;
  std::string expected;
};

TEST_F(IniFileTest, HandEditedFilesReadByTheLineRules) {
  // Each row isolates one parsing rule. A CR is dropped only directly before an LF: "k=v\r\n"
  // yields "v", but "k=v\r" at the end of the file yields "v\r". Blanks are trimmed around keys
  // and inside brackets, never from values. A section name runs to the last "]" of its line, so
  // "[a]b] x" is named "a]b", and to the end of the line if there is none. Of two equal sections
  // the first one counts even when it is empty.
  const ReadCase cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
      {"CRLF", "[S]\r\nk=v\r\n", "S", "k", "v"},
      {"lone CR is no line break", "[S]\nk=a\rb\n", "S", "k", "a\rb"},
      {"lone CR inside a key", "[S]\na\rb=1\nk\r=2\n", "S", "a\rb", "1"},
      {"control bytes inside a key", "[S]\nx\tz=0\na\x01\x0B\x0C=1\n", "S", "A\x01\x0B\x0C", "1"},
      {"CR at the end without LF", "[S]\nk=v\r", "S", "k", "v\r"},
      {"no final line break", "[S]\nk=v", "S", "k", "v"},
      {"semicolon comment", "[S]\n;k=v\n", "S", "k", kDefault},
      {"hash comment after blanks", "[S]\n \t#k=v\n", "S", "k", kDefault},
      {"blanks around the key, not the value", "[S]\n \tk \t= v \n", "S", "k", " v "},
      {"value holds later equals signs", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"line without equals", "[S]\nk\nk2=v\n", "S", "k", kDefault},
      {"empty key", "[S]\n=v\n", "S", "", kDefault},
      {"first of duplicate keys", "[S]\nk=1\nK=2\n", "S", "k", "1"},
      {"first of duplicate sections", "[S]\n[T]\n[s]\nk=2\n", "S", "k", kDefault},
      {"key before any section", "k=v\n[S]\n", "S", "k", kDefault},
      {"blanks inside brackets", "[ \tS ]\nk=v\n", "S", "k", "v"},
      {"text after the bracket", "[S] ; note\nk=v\n", "S", "k", "v"},
      {"name up to the last bracket", "[a]b] x\nk=v\n", "a]b", "k", "v"},
      {"section line without bracket", "[S\nk=v\n", "S", "k", "v"},
      {"empty section name", "[]\nk=v\n", "", "k", "v"},
      {"8-bit bytes", "[S\xE9]\nk\xFC=v\xFF\n", "S\xE9", "k\xFC", "v\xFF"},
      {"NUL inside a value", std::string("[S]\nk=a\0b\nz=1\n", 15), "S", "k",
       std::string("a\0b", 3)},
      {"NUL does not end the file", std::string("[S]\nk=a\0b\nz=1\n", 15), "S", "z", "1"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The object of the previous round is destroyed before this line, so each case is parsed from
    // its own content although the path is the same.
    TIniFile ini(Put(c.content));
    EXPECT_EQ(ini.ReadString(c.section, c.key, kDefault), c.expected);
  }
}

TEST_F(IniFileTest, LookupsWithLiteralsOrViewsYieldWhatLookupsWithAnsiStringsYield) {
  TIniFile ini(Put("[Messages]\nSHello=Hallo\nSEmpty=\nSLines=\\^a\\nb\n[Other]\nk=v\n"));
  const std::pair<const char*, const char*> lookups[] = {
      {"Messages", "SHello"}, {"messages", "shello"},   {"Messages", "SEmpty"},
      {"Messages", "SLines"}, {"Messages", "SMissing"}, {"Missing", "SHello"},
      {"Other", "k"},         {"Messages", "k"},
  };
  for (const auto& [section, key] : lookups) {
    SCOPED_TRACE(std::string(section) + "/" + key);
    // The AnsiString overload gives the reference result; the literal and view overloads below
    // must match it, for absent keys and for keys of another section too.
    const AnsiString expected = ini.ReadString(AnsiString(section), AnsiString(key), kDefault);
    EXPECT_EQ(ini.ReadString(section, key, kDefault), expected);
    EXPECT_EQ(ini.ReadString(std::string_view(section), std::string_view(key),
                             std::string_view(kDefault)),
              expected);
  }
  EXPECT_EQ(ini.ReadString("Messages", "SLines", ""), "a\nb");
  // Cut at the NUL, the key would be "SHello" and yield "Hallo"; "none" shows that all eight bytes
  // were compared.
  const std::string_view withNul("SHello\0x", 8);  // a view is not cut at a NUL
  EXPECT_EQ(ini.ReadString(std::string_view("Messages"), withNul, std::string_view("none")),
            "none");
}

// The same writes through AnsiStrings, literals and views: the same file, the same refusals.
TEST_F(IniFileTest, WritesWithLiteralsOrViewsStoreWhatWritesWithAnsiStringsStore) {
  const std::string original = "[Form]\nA=1\n[Other]\nk=v\n";
  struct Write {
    const char* section;
    const char* key;
    const char* value;
  };
  // Mixes replacing, adding, repeating with other letter case, an unchanged value and an empty
  // one. The last three rows hold names that cannot be stored: a "]" in the section, a "=" in the
  // key, and an empty key.
  const Write writes[] = {
      {"Form", "A", "2"},         {"form", "B", "new"},    {"Added", "x", "a\nb"},
      {"Added", "y", "\\^raw"},   {"ADDED", "X", "again"}, {"Other", "k", "v"},
      {"Other", "e", ""},         {"Form", "A", "3"},      {"Bad]", "k", "refused"},
      {"Form", "k=v", "refused"}, {"Form", "", "refused"},
  };
  // Runs the whole list through one overload on a file of its own and returns the saved bytes, so
  // the three runs can be compared directly.
  auto save = [&](const std::string& name,
                  const std::function<void(TIniFile&, const Write&)>& write) {
    folder_.Put(name, original);
    TIniFile ini(folder_ / name);
    int refused = 0;
    for (const Write& w : writes) {
      try {
        write(ini, w);
      } catch (const EIniFileError&) {
        // A refused write must not stop the run, since what is compared is the file that the
        // accepted writes leave.
        ++refused;
      }
    }
    EXPECT_EQ(refused, 3) << name;
    // folder_.Get reads the disk, so the save has to come before it; the destructor would run too
    // late.
    ini.UpdateFile();
    return folder_.Get(name);
  };
  const std::string expected = save("strings.lng", [](TIniFile& ini, const Write& w) {
    ini.WriteString(AnsiString(w.section), AnsiString(w.key), AnsiString(w.value));
  });
  // A is written as 2 and then 3 and stays in its line, while B goes to the end of [Form]. The
  // section and key first written as Added and x keep that spelling when ADDED and X write
  // "again". The value "\^raw" begins with the mark, so it is stored escaped as "\^\\^raw".
  EXPECT_EQ(expected, "[Form]\nA=3\nB=new\n[Other]\nk=v\ne=\n[Added]\nx=again\ny=\\^\\\\^raw\n");
  EXPECT_EQ(save("literals.lng",
                 [](TIniFile& ini, const Write& w) { ini.WriteString(w.section, w.key, w.value); }),
            expected);
  // Views into a larger text: each write stores the bytes of its views and no more.
  EXPECT_EQ(save("views.lng",
                 [](TIniFile& ini, const Write& w) {
                   // For "Form|A|2" the key starts at 5 and the value at 7, so the views cover
                   // bytes 0-3, 5 and 7. No view of the section or key ends at a NUL, so code that
                   // searched for one would store "Form|A|2" as the section.
                   const std::string text = std::string(w.section) + "|" + w.key + "|" + w.value;
                   const std::string_view all(text);
                   const size_t key = all.find('|') + 1;
                   const size_t value = all.find('|', key) + 1;
                   ini.WriteString(all.substr(0, key - 1), all.substr(key, value - 1 - key),
                                   all.substr(value));
                 }),
            expected);
}

TEST_F(IniFileTest, SectionAndKeyNamesMatchWithoutRegardToAsciiCaseOnly) {
  // The bytes C9 and E9 are a capital and its small letter in Latin-1. They must stay different
  // names, because only A to Z and a to z are matched without regard to case.
  TIniFile ini(Put("[Form1]\nButton1.Caption=OK\n[\xC9t\xC9]\nk=v\n"));
  EXPECT_EQ(ini.ReadString("FORM1", "button1.CAPTION", kDefault), "OK");
  EXPECT_EQ(ini.ReadString("\xC9T\xC9", "K", kDefault), "v");
  EXPECT_EQ(ini.ReadString("\xE9t\xE9", "k", kDefault), kDefault);

  ini.WriteString("form1", "BUTTON1.caption", "Yes");
  ini.UpdateFile();
  // The replaced line keeps the spelling of the file, Form1 and Button1.Caption, not that of the
  // write.
  EXPECT_EQ(Contents(), "[Form1]\nButton1.Caption=Yes\n[\xC9t\xC9]\nk=v\n");
}

TEST_F(IniFileTest, EnumeratesSectionsAndKeysInFileOrderEachOnce) {
  // Holds a repeated key in other letter case and a second [a]. Neither X=dup nor z=3 may show up
  // below, because the first occurrence hides them.
  TIniFile ini(Put("[A]\nx=1\n;c\ny=2\nX=dup\n[B]\n[a]\nz=3\n"));
  // The old entry shows that ReadSection empties the list even when the section does not exist.
  Names keys = {"stale"};
  ini.ReadSection("missing", keys);
  EXPECT_EQ(keys, Names{});

  // A pending key joins the first [A] and is listed after the keys of the file: x, y, w.
  ini.WriteString("a", "w", "4");
  ini.WriteString("C", "c", "5");
  ini.ReadSection("A", keys);
  EXPECT_EQ(keys, (Names{"x", "y", "w"}));
  std::vector<std::pair<AnsiString, AnsiString>> values;
  ini.ReadSectionValues("A", values);
  EXPECT_EQ(values,
            (std::vector<std::pair<AnsiString, AnsiString>>{{"x", "1"}, {"y", "2"}, {"w", "4"}}));
  Names sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections, (Names{"A", "B", "C"}));
  EXPECT_TRUE(ini.SectionExists("b"));
  // z exists only in the second [a], which lookups do not reach.
  EXPECT_FALSE(ini.ValueExists("A", "z"));
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(IniFileTest, ANewFileListsSectionsInFirstWriteOrderAndKeysInWrittenOrder) {
  const std::string path = folder_ / "new.lng";
  {
    TIniFile ini(path);
    ini.WriteString("Language", "Language", "english.lng");
    ini.WriteString("Form1", "Form1.Caption", "Main window");
    ini.WriteString("Form1", "Button1.Caption", "OK");
    // Saving halfway makes the later writes meet sections that are already on disk. Author must
    // join [Language] at the top, and the new caption must replace the first one in its line.
    ini.UpdateFile();
    ini.WriteString("Messages", "SHello", "Hello");
    ini.WriteString("Language", "Author", "me");
    ini.WriteString("Form1", "Form1.Caption", "Main");
  }
  // The closing brace destroyed the object, and that saved the last three writes.
  EXPECT_EQ(folder_.Get("new.lng"),
            "[Language]\nLanguage=english.lng\nAuthor=me\n"
            "[Form1]\nForm1.Caption=Main\nButton1.Caption=OK\n"
            "[Messages]\nSHello=Hello\n");
}

TEST_F(IniFileTest, ReplacingAValueKeepsEveryOtherLineByteForByte) {
  const std::string original =
      "; Lexora language file\n"
      "[Language]\n"
      "Language=English\n"
      "\n"
      "[Form1]\n"
      "  Form1.Caption = Main window  \n"
      "# a comment = not a key\n"
      "stray text without equals\n"
      "Button1.Caption=OK\n"
      "[Form1]\n"
      "Button1.Caption=ignored duplicate\n";
  TIniFile ini(Put(original));
  // The writes come in the reverse of the file's order, so a save cannot simply apply changes in
  // the order they were made.
  ini.WriteString("Form1", "Button1.Caption", "Accept");
  ini.WriteString("Form1", "Form1.Caption", "Main");
  ini.UpdateFile();
  std::string expected = original;
  // The value is everything after "=", so its leading blank and two trailing ones go with it: 14
  // bytes in all. The indentation of the key and the blank before "=" stay.
  expected.replace(expected.find(" Main window  "), 14, "Main");
  // Finds the first "=OK". The second [Form1] holds the same key and must keep its line.
  expected.replace(expected.find("=OK"), 3, "=Accept");
  EXPECT_EQ(Contents(), expected);
}

TEST_F(IniFileTest, ValuesChangedInAnyOrderAndAgainAreReadBackAndSavedInPlace) {
  std::string original = "[S]\n";
  for (int i = 0; i < 60; ++i)
    original += "k" + std::to_string(i) + " = v" + std::to_string(i) + "\n";
  original += "; end\n";
  TIniFile ini(Put(original));
  std::vector<std::string> expected(60);
  // The lines read "k0 = v0", and the blank after "=" belongs to the value, hence the leading
  // blank here.
  for (int i = 0; i < 60; ++i) expected[i] = " v" + std::to_string(i);
  auto write = [&](int i, const std::string& value) {
    // The key is written with a capital K and read back in small letters, so each change also has
    // to find the existing line without regard to case.
    ini.WriteString("S", "K" + std::to_string(i), value);
    expected[i] = value;
  };
  // The three passes overlap on purpose, upwards by 3, downwards by 4 and upwards by 5. Key 15 is
  // hit by all of them and must end as "again15", the last value written.
  for (int i = 0; i < 60; i += 3) write(i, "first" + std::to_string(i));
  for (int i = 59; i >= 0; i -= 4) write(i, "back" + std::to_string(i));
  for (int i = 0; i < 60; i += 5) write(i, "again" + std::to_string(i));
  // Puts back the value that key 30 had in the file, after two changes; the saved line must equal
  // the original one again.
  write(30, " v30");
  for (int i = 0; i < 60; ++i)
    EXPECT_EQ(ini.ReadString("S", "k" + std::to_string(i), kDefault), expected[i]) << i;
  ini.UpdateFile();
  std::string saved = "[S]\n";
  // The blank before "=" is part of the line and not of the value, so it survives both for changed
  // and for unchanged keys.
  for (int i = 0; i < 60; ++i) saved += "k" + std::to_string(i) + " =" + expected[i] + "\n";
  EXPECT_EQ(Contents(), saved + "; end\n");
}

TEST_F(IniFileTest, ChangesToSeveralSectionsInAnyOrderAreSavedEachInItsPlace) {
  TIniFile ini(Put("[A]\na1=1\na2=2\n[B]\nb1=1\nb2=2\n; note\n[C]\nc1=1\nc2=2\n[A]\na1=later\n"));
  // Sections and the keys within them are changed out of file order, with a new key in the middle
  // one. The save must still put each change in its own place.
  ini.WriteString("C", "c2", "C2");
  ini.WriteString("C", "c1", "C1");
  ini.WriteString("A", "a2", "A2");
  ini.WriteString("B", "b9", "new");
  ini.WriteString("B", "b2", "B2");
  ini.WriteString("A", "a1", "A1");
  ini.UpdateFile();
  // b9 follows b2, the last key line of [B], and so stands before the note. The a1 of the second
  // [A] keeps its value.
  EXPECT_EQ(
      Contents(),
      "[A]\na1=A1\na2=A2\n[B]\nb1=1\nb2=B2\nb9=new\n; note\n[C]\nc1=C1\nc2=C2\n[A]\na1=later\n");
}

TEST_F(IniFileTest, NewKeysGoAfterTheLastKeyLineOfTheFirstOccurrenceOfTheirSection) {
  // "new" goes below a1=dup, since a repeated key line still counts as the last one, and above the
  // comment, so that "; about B" stays with its section. [B] has no keys, so b follows its section
  // line; [C] does not exist and goes to the end of the file.
  TIniFile ini(Put("[A]\na1=1\na1=dup\n; about B\n\n[B]\n[A]\na2=2\n"));
  ini.WriteString("A", "new", "x");
  ini.WriteString("B", "b", "y");
  ini.WriteString("C", "c", "z");
  ini.UpdateFile();
  EXPECT_EQ(Contents(), "[A]\na1=1\na1=dup\nnew=x\n; about B\n\n[B]\nb=y\n[A]\na2=2\n[C]\nc=z\n");
}

struct RewriteCase {
  // Shown when a case fails, since all cases share one path and one test.
  const char* what;
  std::string original;
  std::string section;
  std::string key;
  std::string value;
  std::string expected;
};

TEST_F(IniFileTest, HandEditedFilesKeepTheirFormOnRewrite) {
  const std::string bom = "\xEF\xBB\xBF";
  // Added lines use the first line break found in the file, so "[S]\nk=v\r\n" gets "n=1\n". A last
  // line without a break gets one before anything is added. If that line ends in a CR, adding a
  // bare LF would turn the CR into part of the break and lose it from the text, so "\r\n" is added
  // and "v\r" still reads as "v\r".
  const RewriteCase cases[] = {
      {"mark kept", bom + "[S]\nk=v\n", "S", "n", "1", bom + "[S]\nk=v\nn=1\n"},
      {"mark alone", bom, "S", "k", "v", bom + "[S]\nk=v\n"},
      {"CRLF added", "[S]\r\nk=v\r\n", "T", "n", "1", "[S]\r\nk=v\r\n[T]\r\nn=1\r\n"},
      {"CRLF replaced", "[S]\r\nk=v\r\n", "S", "k", "w", "[S]\r\nk=w\r\n"},
      {"first break decides", "[S]\nk=v\r\n", "S", "n", "1", "[S]\nk=v\r\nn=1\n"},
      {"break added before a key", "[S]\nk=v", "S", "n", "1", "[S]\nk=v\nn=1\n"},
      {"break added before a section", "[S]\nk=v", "T", "n", "1", "[S]\nk=v\n[T]\nn=1\n"},
      {"last line replaced", "[S]\nk=v", "S", "k", "w", "[S]\nk=w"},
      {"CR ending the last line stays its text", "[S]\nk=v\r", "S", "n", "1",
       "[S]\nk=v\r\r\nn=1\n"},
      {"CR ending a bracketless last section line", "[S\r", "T", "n", "1", "[S\r\r\n[T]\nn=1\n"},
      {"empty section", "[S]\n; c\n[T]\n", "S", "n", "1", "[S]\nn=1\n; c\n[T]\n"},
      {"blanks before equals kept", "[S]\n k\t=v\n", "S", "k", "w", "[S]\n k\t=w\n"},
      {"lone CR replaced", "[S]\nk=a\rb\nz=1\n", "S", "k", "c", "[S]\nk=c\nz=1\n"},
      {"NUL kept", std::string("[S]\nx=\0\nk=v\n", 12), "S", "k", "w",
       std::string("[S]\nx=\0\nk=w\n", 12)},
      {"empty file", "", "S", "k", "v", "[S]\nk=v\n"},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    TIniFile ini(Put(c.original));
    ini.WriteString(c.section, c.key, c.value);
    ini.UpdateFile();
    // Compares the whole file, so bytes that the write had no reason to touch are checked too.
    EXPECT_EQ(Contents(), c.expected);
  }
}

TEST_F(IniFileTest, ValuesComeBackByteForByteAfterASave) {
  // Values that a looser format would change: outer blanks, quotes, texts that look like comments,
  // sections or keys, 8-bit bytes, a NUL, and backslashes with or without the mark "\^" in front.
  const std::string values[] = {
      " lead",
      "trail ",
      "\t",
      "a=b",
      "=",
      ";x",
      "#x",
      "\"quoted\"",
      "'q'",
      "[x]",
      "\xE4\xF6\xFC\xFF",
      "",
      std::string("a\0b", 3),
      "\\",
      "\\^",
      "\\^x",
      " \\^x",
      "\\n",
  };
  const std::string path = folder_ / "values.lng";
  {
    TIniFile ini(path);
    for (size_t i = 0; i < std::size(values); ++i)
      ini.WriteString("S", "k" + std::to_string(i), values[i]);
  }
  const std::string file = folder_.Get("values.lng");
  // The writer is gone and has saved, so this object reads the values from the file and not from
  // pending writes.
  TIniFile ini(path);
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(values[i]);
    const std::string key = "k" + std::to_string(i);
    EXPECT_EQ(ini.ReadString("S", key, kDefault), values[i]);
    // A value that begins with the mark is stored escaped, so its raw bytes are not in the file. "
    // \^x" does not begin with it and is stored as it stands.
    if (!values[i].starts_with("\\^")) {
      // The line breaks on both sides keep k1 from matching within k10 and make sure that nothing
      // follows the value.
      EXPECT_NE(file.find("\n" + key + "=" + values[i] + "\n"), std::string::npos);
    }
  }
}

// Control bytes other than CR and LF, at every position of names and values of every length
// up to 40 bytes, are stored as they stand and found again in any order and letter case.
TEST_F(IniFileTest, NamesAndValuesOfEveryLengthWithControlBytesAreStoredAsTheyStand) {
  const char controls[] = {'\t', '\x01', '\x0B', '\x0C', '\x0E', '\x7F', '\x1F'};
  // Builds a text that starts with `first`, goes on in varying small letters and holds one control
  // byte. That byte lands between the second and the last but one position, because a tab at
  // either end of a key would be refused as a blank. For length 5 and control 6 its position is 1
  // + 6 % 3 = 1.
  auto text = [&](size_t length, size_t control, char first) {
    std::string s(length, first);
    for (size_t i = 1; i < length; ++i) s[i] = static_cast<char>('a' + (i * 7 + length) % 26);
    if (length > 2) s[1 + control % (length - 2)] = controls[control % std::size(controls)];
    return s;
  };
  const std::string path = folder_ / "controls.lng";
  std::string expected = "[S]\n";
  std::vector<std::pair<std::string, std::string>> written;
  for (size_t n = 1; n <= 40; ++n) {
    for (size_t control = 0; control < 3; ++control) {
      // The digit at the end keeps the three keys of one length apart, and keys of different n
      // differ in length, so no write replaces an earlier one.
      const std::string key = text(n, n + control, 'K') + std::to_string(control);
      // Starts at length 0, so the empty value is covered too.
      const std::string value = text(n - 1 + control, control + n, 'v');
      written.emplace_back(key, value);
      expected += key + "=" + value + "\n";
    }
  }
  {
    TIniFile ini(path);
    for (const auto& [key, value] : written) ini.WriteString("S", key, value);
  }
  EXPECT_EQ(folder_.Get("controls.lng"), expected);
  TIniFile ini(path);
  // Goes backwards and in small letters, so a lookup can rely neither on the order of the file nor
  // on the stored spelling.
  for (auto entry = written.rbegin(); entry != written.rend(); ++entry) {
    std::string lower = entry->first;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    EXPECT_EQ(ini.ReadString("s", lower, kDefault), entry->second) << entry->first;
  }
}

// Letters and their capitals differ in one bit; other bytes that differ in that bit only are
// different names.
TEST_F(IniFileTest, BytesThatDifferFromEachOtherLikeALetterAndItsCapitalAreDifferentNames) {
  // The bytes of each pair differ in the bit 0x20, as "A" and "a" do: "@" is 0x40 and "`" is 0x60.
  // A comparison that masked that bit for every byte would take the two names for one, and the
  // second write would replace the first.
  const std::string pairs[][2] = {{"a@1", "a`1"},
                                  {"x[y", "x{y"},
                                  {"Item\x01.Text", "Item!.Text"},
                                  {"Caption.^", "Caption.~"},
                                  {"k_", "k\x7F"}};
  const std::string path = folder_ / "bits.lng";
  {
    TIniFile ini(path);
    for (const auto& pair : pairs) {
      ini.WriteString("S", pair[0], "first " + pair[0]);
      ini.WriteString("S", pair[1], "second " + pair[1]);
    }
  }
  TIniFile ini(path);
  for (const auto& pair : pairs) {
    EXPECT_EQ(ini.ReadString("S", pair[1], kDefault), "second " + pair[1]);
    EXPECT_EQ(ini.ReadString("S", pair[0], kDefault), "first " + pair[0]);
  }
  Names keys;
  ini.ReadSection("S", keys);
  // Had two names been taken for one, fewer than ten keys would be listed.
  EXPECT_EQ(keys.size(), 2 * std::size(pairs));
}

// Several times the size of the buffer of a save, in small pieces and in one piece larger than
// it; the changed text grows past a megabyte and on.
TEST_F(IniFileTest, ASaveLargerThanItsWriteBufferKeepsEveryByte) {
  std::string original = "[S]\n";
  std::string expected = original;
  for (int i = 0; i < 40000; ++i) {
    const std::string key = "Key" + std::to_string(i);
    original += key + "=value " + std::to_string(i) + "\n";
    // Every seventh key is changed, so the saved text switches between kept and changed lines
    // thousands of times.
    expected += key + "=" + (i % 7 == 0 ? "changed " : "value ") + std::to_string(i) + "\n";
  }
  original += "[Big]\nbig=x\n";
  // About 1.5 MB in a single value, the one piece that is larger than the buffer.
  const std::string big(1500 * 1024, 'y');
  expected += "[Big]\nbig=" + big + "\n[New]\n";
  TIniFile ini(Put(original));
  // Written before the changes to [S], though its place in the file comes after them.
  ini.WriteString("Big", "big", big);
  for (int i = 0; i < 40000; i += 7)
    ini.WriteString("S", "Key" + std::to_string(i), "changed " + std::to_string(i));
  for (int i = 0; i < 30000; ++i) {
    ini.WriteString("New", "n" + std::to_string(i), std::to_string(i));
    expected += "n" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  }
  ini.UpdateFile();
  const std::string saved = Contents();
  // Compared first, so that a lost or doubled piece shows as a difference in size.
  EXPECT_EQ(saved.size(), expected.size());
  // Uses EXPECT_TRUE because EXPECT_EQ would print megabytes of text when it fails.
  EXPECT_TRUE(saved == expected);
}

TEST_F(IniFileTest, WritingTheStoredValueAgainTouchesNoFile) {
  TIniFile ini(Put("[S]\nk=v\n"));
  // Loads the key before the probe is installed, so the reading itself does not appear in the log.
  ini.ReadString("S", "k", kDefault);
  FaultInjectingFileOps probe;
  ScopedFileOps use(probe);
  ini.WriteString("S", "k", "v");
  ini.UpdateFile();
  // An equal value must not become a pending write; otherwise UpdateFile would replace the file
  // for nothing.
  EXPECT_EQ(probe.Log().size(), 0u);
}

TEST_F(IniFileTest, WritingTheValueOfAnAddedKeyAgainTouchesNoFile) {
  TIniFile ini(Put("[S]\nk=v\n"));
  ini.WriteString("New", "k", "v");
  ini.WriteString("S", "added", "w");
  // After this save the two keys are part of the file, and a repeated value has to be recognized
  // there, with names in other letter case too.
  ini.UpdateFile();
  FaultInjectingFileOps probe;
  ScopedFileOps use(probe);
  ini.WriteString("new", "K", "v");
  ini.WriteString("s", "ADDED", "w");
  ini.UpdateFile();
  EXPECT_EQ(probe.Log().size(), 0u);
  // The repeated writes must not have blocked real changes to the same key.
  ini.WriteString("New", "k", "changed");
  ini.UpdateFile();
  EXPECT_EQ(Contents(), "[S]\nk=v\nadded=w\n[New]\nk=changed\n");
}

// ---------------------------------------------------------------------------------------------
// The line-break rule

struct EncodingCase {
  std::string value;
  std::string stored;
};

TEST(IniValueEncoding, OnlyLineBreaksAndTheMarkAreEscaped) {
  // A value is escaped only if it holds a CR or LF or begins with the mark "\^". It then gets the
  // mark in front and all its backslashes are doubled: "C:\dir", a line break and "x" become
  // "\^C:\\dir\nx". Without such a reason backslashes stay single, as in "\n stays".
  const EncodingCase cases[] = {
      {"plain", "plain"},
      {"a\nb", "\\^a\\nb"},
      {"a\r\nb", "\\^a\\r\\nb"},
      {"\r", "\\^\\r"},
      {"C:\\dir\nx", "\\^C:\\\\dir\\nx"},
      {"\\^start", "\\^\\\\^start"},
      {"\\n stays", "\\n stays"},
      {"\\", "\\"},
      {"", ""},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(EncodeIniValue(c.value), c.stored);
    // Decoding must undo each encoding exactly, also for the values that were stored unchanged.
    EXPECT_EQ(DecodeIniValue(c.stored), c.value);
  }
}

TEST(IniValueEncoding, UnknownEscapesAreKeptAsTheyStand) {
  // "\t" is no escape of this format, and the last backslash has nothing after it; both stay in
  // the text instead of being dropped.
  EXPECT_EQ(DecodeIniValue("\\^a\\tb\\"), "a\\tb\\");
  // After the mark come "\\" and "\x": the first becomes one backslash, the second is unknown and
  // stays, which gives "\\x".
  EXPECT_EQ(DecodeIniValue("\\^\\\\\\x"), "\\\\x");
}

TEST_F(IniFileTest, AValueWithLineBreaksCannotAddLinesSectionsOrKeys) {
  // Stored raw, this value would end its line and add a section and a key. Its last CR would also
  // be lost next to the line break of the file.
  const std::string value = "x\n[Evil]\nk=1\r\nend\r";
  {
    TIniFile ini(Put(""));
    ini.WriteString("S", "k", value);
  }
  // The whole value stays on the one line of its key.
  EXPECT_EQ(Contents(), "[S]\nk=\\^x\\n[Evil]\\nk=1\\r\\nend\\r\n");
  TIniFile ini(folder_ / "a.lng");
  EXPECT_EQ(ini.ReadString("S", "k", kDefault), value);
  Names sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections, Names{"S"});
}

// A name as messages show it: CR and LF as "\r" and "\n".
std::string Shown(const std::string& name) {
  std::string shown;
  // The std::string of the last branch gives both conditionals that type; without it a pointer
  // would meet a char.
  for (char c : name) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return shown;
}

struct BadNameCase {
  std::string section;
  std::string key;
};

TEST_F(IniFileTest, NamesThatCouldNotBeReadBackRaiseNamingTheFileAndStoreNothing) {
  // Each name would read back differently or not at all: a line break ends the line, a "]" could
  // end the section name, a "=" would split the key early, outer blanks are trimmed, and "[", ";"
  // or "#" at the start makes the line something other than a key.
  const BadNameCase cases[] = {
      {"S\n", "k"}, {"S\r", "k"}, {"S]", "k"}, {" S", "k"}, {"S\t", "k"}, {"S", ""},   {"S", "k\n"},
      {"S", "k\r"}, {"S", "k=v"}, {"S", "[k"}, {"S", ";k"}, {"S", "#k"},  {"S", " k"}, {"S", "k\t"},
  };
  const std::string path = folder_ / "bad.lng";
  TIniFile ini(path);
  for (const BadNameCase& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key);
    const std::string message =
        ThrownMessage<EIniFileError>([&] { ini.WriteString(c.section, c.key, "v"); });
    // The message has to begin with the path, so that a reader knows which file was meant.
    EXPECT_EQ(message.find(path + ": "), 0u) << message;
    EXPECT_NE(message.find("key \"" + Shown(c.key) + "\" in section \"" + Shown(c.section)),
              std::string::npos)
        << message;
  }
  ini.UpdateFile();
  // With every write refused nothing is pending, so the save must not even create an empty file.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The first rule a name breaks is the reason given, whichever others it breaks too; a name that
// follows a refused one in the same section is checked all the same.
TEST_F(IniFileTest, ARefusedNameIsToldByTheFirstRuleItBreaks) {
  // Several rows break more than one rule and so fix the order of the checks. For a key it is:
  // empty, line break, "=", first character, outer blanks. "[k=\n" breaks three of them and is
  // told as a line break; "[k " is told by its first character.
  const struct {
    const char* section;
    const char* key;
    const char* reason;
  } cases[] = {
      {"S]", "k", "the section name contains \"]\""},
      {"S\n]", "k", "the section name contains a line break"},
      {" S", "k", "the section name begins or ends with a blank"},
      {"S", "", "the key is empty"},
      {"S", "[k=\n", "the key contains a line break"},
      {"S", "[k= ", "the key contains \"=\""},
      {"S", "[k ", "the key begins with \"[\", \";\" or \"#\""},
      {"S", ";k", "the key begins with \"[\", \";\" or \"#\""},
      {"S", "#k", "the key begins with \"[\", \";\" or \"#\""},
      {"S", " k", "the key begins or ends with a blank"},
      {"S", "k\t", "the key begins or ends with a blank"},
      {"S", "a long key that ends in a blank ", "the key begins or ends with a blank"},
      {"S", "a long key that holds = inside", "the key contains \"=\""},
  };
  TIniFile ini(folder_ / "reasons.lng");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    // An accepted write to S goes before each bad one, so the refusals in S are also tested where
    // the section has just been written to.
    ini.WriteString("S", "fine", "v");
    const std::string message =
        ThrownMessage<EIniFileError>([&] { ini.WriteString(c.section, c.key, "v"); });
    // Looks at the end of the message, where the reason follows the closing quote of the section
    // name, so no second reason can stand after it.
    EXPECT_TRUE(message.ends_with(std::string("\": ") + c.reason)) << message;
  }
  EXPECT_EQ(ini.ReadString("S", "fine", kDefault), "v");
}

// A write to the section the write before went to takes a shorter way: a key it cannot store is
// refused there too, and a lookup that comes to a section of the file whose name no write could
// store leaves a write to it refused.
TEST_F(IniFileTest, ANameIsRefusedInTheSectionOfTheWriteBefore) {
  const std::string path = folder_ / "last.lng";
  // The section is named "a]b": it can be read, because a name runs to the last "]", but no write
  // may create such a name.
  folder_.Put("last.lng", "[a]b]\nk=1\n");
  TIniFile ini(path);
  const char* const badKeys[] = {"",
                                 "k\n",
                                 "k\r",
                                 "k=v",
                                 "[k",
                                 ";k",
                                 "#k",
                                 " k",
                                 "k\t",
                                 "a long key that holds = inside",
                                 "a long key with a line\nbreak"};
  for (const char* key : badKeys) {
    SCOPED_TRACE(Shown(key));
    // Makes New the section of the write before, so the bad key that follows meets the shorter
    // way.
    ini.WriteString("New", "fine", "v");
    EXPECT_THROW(ini.WriteString("New", key, "v"), EIniFileError);
    // This lookup succeeds and leads to the section "a]b". The write after it must still check the
    // name instead of going on from the section just found.
    EXPECT_EQ(ini.ReadString("a]b", "k", kDefault), "1");
    EXPECT_THROW(ini.WriteString("a]b", "x", "v"), EIniFileError);
  }
  ini.UpdateFile();
  // The refused writes left nothing behind, and the repeated "fine" was stored once.
  EXPECT_EQ(folder_.Get("last.lng"), "[a]b]\nk=1\n[New]\nfine=v\n");
}

// Names and values are searched a word or more at a time: a byte that matters is found at every
// position of every length, short names and long ones alike.
TEST_F(IniFileTest, LineBreaksAndEqualsSignsAreFoundAtEveryPositionOfEveryLength) {
  const std::string path = folder_ / "positions.lng";
  std::vector<std::pair<std::string, std::string>> values;
  {
    TIniFile ini(path);
    // Tries each position of each length from 1 to 70, so a byte is looked for at the start, at
    // the end and on both sides of any block boundary in that range.
    for (size_t length = 1; length <= 70; ++length) {
      for (size_t at = 0; at < length; ++at) {
        SCOPED_TRACE(std::to_string(length) + "/" + std::to_string(at));
        for (char bad : {'=', '\r', '\n'}) {
          std::string key(length, 'k');
          key[at] = bad;
          EXPECT_THROW(ini.WriteString("S", key, "v"), EIniFileError);
        }
        for (char bad : {']', '\r', '\n'}) {
          std::string section(length, 's');
          section[at] = bad;
          EXPECT_THROW(ini.WriteString(section, "k", "v"), EIniFileError);
        }
        for (char lineBreak : {'\r', '\n'}) {
          std::string value(length, 'v');
          value[at] = lineBreak;
          // The running number makes every key new, so no later value replaces an earlier one.
          const std::string key = "k" + std::to_string(values.size());
          ini.WriteString("V", key, value);
          values.emplace_back(key, value);
        }
      }
    }
  }
  TIniFile ini(path);
  Names sections;
  ini.ReadSections(sections);
  // Every refused write named another section, S or a name with a bad byte, and none of these may
  // have been created.
  EXPECT_EQ(sections, Names{"V"});
  Names keys;
  ini.ReadSection("V", keys);
  EXPECT_EQ(keys.size(), values.size());
  for (const auto& [key, value] : values) EXPECT_EQ(ini.ReadString("V", key, kDefault), value);
}

TEST_F(IniFileTest, UnusualButReadableNamesAreStored) {
  const std::string path = folder_ / "odd.lng";
  {
    TIniFile ini(path);
    // An empty section name is written as "[]", and a "]" does no harm in a key.
    ini.WriteString("", "k]", "1");
    // ";" and "#" are refused only at the start of a key, and "[" is allowed within a section
    // name.
    ini.WriteString("a[b", "x;y#z", "2");
  }
  EXPECT_EQ(folder_.Get("odd.lng"), "[]\nk]=1\n[a[b]\nx;y#z=2\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("", "k]", kDefault), "1");
  EXPECT_EQ(ini.ReadString("a[b", "x;y#z", kDefault), "2");
}

// ---------------------------------------------------------------------------------------------
// Sharing and freshness

TEST_F(IniFileTest, EveryObjectOnOneFileSeesTheWritesOfTheOthersAtOnce) {
  // The folder must exist, because the system resolves "sub/.." by going through it.
  std::filesystem::create_directory(folder_ / "sub");
  const std::string path = Put("[S]\nk=0\n");
  // The target is relative and so is looked up beside the link.
  std::filesystem::create_symlink("a.lng", folder_ / "link.lng");
  TIniFile direct(path);
  TIniFile dotted(folder_ / "sub/../a.lng");
  TIniFile linked(folder_ / "link.lng");

  direct.WriteString("S", "k", "1");
  EXPECT_EQ(dotted.ReadString("S", "k", kDefault), "1");
  EXPECT_EQ(linked.ReadString("S", "k", kDefault), "1");
  linked.WriteString("T", "n", "2");
  EXPECT_EQ(direct.ReadString("T", "n", kDefault), "2");
  // The writes are shared in memory; the file itself stays as it was until a save.
  EXPECT_EQ(Contents(), "[S]\nk=0\n");
}

// Counts the entries of this process in /proc, which exists on Linux. Walking the folder opens a
// descriptor of its own, but it is open during each count and so cancels out when two counts are
// compared.
size_t OpenDescriptors() {
  const std::filesystem::directory_iterator fds("/proc/self/fd");
  return static_cast<size_t>(std::distance(begin(fds), end(fds)));
}

TEST_F(IniFileTest, NoDescriptorStaysOpenOnceEveryObjectOnAFileIsGone) {
  const std::string path = Put("[S]\nk=0\n");
  std::filesystem::create_symlink("a.lng", folder_ / "link.lng");
  // Taken before the first object exists, so any descriptor that a document keeps shows up as a
  // difference.
  const size_t before = OpenDescriptors();
  {
    TIniFile first(path);  // a first object opens the file; the others share its document
    TIniFile second(path);
    TIniFile linked(folder_ / "link.lng");
    EXPECT_EQ(second.ReadString("S", "k", kDefault), "0");
    EXPECT_EQ(linked.ReadString("S", "k", kDefault), "0");
    EXPECT_EQ(TIniFile(folder_ / "missing.lng").ReadString("S", "k", kDefault), kDefault);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// The system's operations, except that stat of one folder reports the identity another folder
// had: the kernel may give the identity of a removed folder to a new one.
class InheritedFolderIdentity final : public lexora::ForwardingFileOps {
 public:
  InheritedFolderIdentity(const std::string& heir, const struct stat& identity)
      : heir_(heir), identity_(identity) {}

  int Stat(const char* p, struct stat* i) override {
    const int result = Inner().Stat(p, i);
    // Paths are compared element by element, and a trailing slash counts as an element. The heir
    // must therefore be given as the folder is looked up, with the slash at its end.
    if (result == 0 && std::filesystem::path(p) == heir_) {
      i->st_dev = identity_.st_dev;
      i->st_ino = identity_.st_ino;
    }
    return result;
  }

 private:
  std::filesystem::path heir_;
  struct stat identity_;
};

TEST_F(IniFileTest, AFolderWithTheIdentityOfARemovedOneDoesNotShareItsDocuments) {
  std::filesystem::create_directory(folder_ / "old");
  std::filesystem::create_directory(folder_ / "new");
  folder_.Put("old/a.lng", "[S]\nk=old\n");
  folder_.Put("new/a.lng", "[S]\nk=new\n");
  struct stat oldIdentity {};
  // The identity has to be noted while the old folder still exists.
  ASSERT_EQ(stat((folder_ / "old/").c_str(), &oldIdentity), 0);
  TIniFile first(folder_ / "old/a.lng");
  EXPECT_EQ(first.ReadString("S", "k", kDefault), "old");
  // The first object is still alive, so its document remains in memory although its folder is
  // gone.
  std::filesystem::remove_all(folder_ / "old");

  InheritedFolderIdentity ops(folder_ / "new/", oldIdentity);
  ScopedFileOps use(ops);
  TIniFile second(folder_ / "new/a.lng");
  EXPECT_EQ(second.ReadString("S", "k", kDefault), "new");
  second.WriteString("S", "k", "mine");
  // If the two shared a document because of the equal identity, the write through the second
  // object would show up here.
  EXPECT_EQ(first.ReadString("S", "k", kDefault), "old");
}

TEST_F(IniFileTest, ARelativePathSharesWithTheAbsoluteOneAndStaysOnItsFileAfterAChangeOfFolder) {
  const std::string path = Put("[S]\nk=0\n");
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is put back below before the save. That
  // change is also what the test is about.
  std::filesystem::current_path(folder_.Path());
  TIniFile relative("a.lng");
  TIniFile absolute(path);
  relative.WriteString("S", "k", "1");
  EXPECT_EQ(absolute.ReadString("S", "k", kDefault), "1");
  std::filesystem::current_path(before);
  // Looked up again from the current folder, "a.lng" would now name another place; the object must
  // save to the file it was opened on.
  relative.UpdateFile();
  EXPECT_EQ(Contents(), "[S]\nk=1\n");
}

TEST_F(IniFileTest, ARelativePathIntoAFolderMadeLaterSavesThereAfterAChangeOfFolder) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_.Path());
  // The folder does not exist yet, so the path cannot be resolved through it. The object must
  // still remember which working folder "./later" starts from.
  TIniFile ini("./later/new.lng");
  ini.WriteString("S", "k", "1");
  std::filesystem::current_path(before);
  std::filesystem::create_directory(folder_ / "later");
  ini.UpdateFile();
  EXPECT_EQ(folder_.Get("later/new.lng"), "[S]\nk=1\n");
}

TEST_F(IniFileTest, AFileChangedOnDiskIsReadAfreshByTheNextObject) {
  const std::string path = Put("[S]\nk=old\n");
  TIniFile first(path);
  EXPECT_EQ(first.ReadString("S", "k", kDefault), "old");
  Put("[S]\nk=changed\n");
  // Creating and using a second object is what brings the change in; the first one shares the
  // refreshed document and so answers "changed" as well.
  TIniFile second(path);
  EXPECT_EQ(second.ReadString("S", "k", kDefault), "changed");
  EXPECT_EQ(first.ReadString("S", "k", kDefault), "changed");
}

TEST_F(IniFileTest, PendingWritesSurviveAChangeOnDisk) {
  const std::string path = Put("[S]\nk=old\n");
  TIniFile first(path);
  first.WriteString("S", "k", "mine");
  Put("[S]\nk=theirs\n");
  TIniFile second(path);
  // The file is read afresh, but the pending write lies over it, so "mine" wins over "theirs" both
  // here and in the save.
  EXPECT_EQ(second.ReadString("S", "k", kDefault), "mine");
  second.UpdateFile();
  EXPECT_EQ(Contents(), "[S]\nk=mine\n");
}

// ---------------------------------------------------------------------------------------------
// Reading lazily

TEST_F(IniFileTest, ALookupReadsOnlyAsFarAsItsSectionAndLaterReadsMakeNoSystemCall) {
  std::string content = "[Language]\nLanguage=English\n[Form1]\n";
  // Several megabytes follow the first section, so a lookup in [Language] that read on to the end
  // would need more than one read.
  for (int i = 0; i < 400'000; ++i) content += "Key" + std::to_string(i) + "=value\n";
  const std::string path = Put(content);
  FaultInjectingFileOps probe;
  ScopedFileOps use(probe);
  TIniFile ini(path);

  EXPECT_EQ(ini.ReadString("Language", "Language", kDefault), "English");
  // The section line of [Form1] ends the search, so the first read was enough.
  EXPECT_EQ(CountOf(probe.Log(), FileOp::ReadAt), 1u);
  const size_t callsSoFar = probe.Log().size();
  for (int i = 0; i < 10; ++i) ini.ReadString("language", "LANGUAGE", kDefault);
  // Neither repeated lookups nor other letter case may cause a call, not even one that looks
  // whether the file changed.
  EXPECT_EQ(probe.Log().size(), callsSoFar);

  // The last key of the file makes the object read the rest, and only now.
  EXPECT_EQ(ini.ReadString("Form1", "Key399999", kDefault), "value");
  EXPECT_GT(CountOf(probe.Log(), FileOp::ReadAt), 1u);
}

// `count` sections "[<tag>I]" with one key each, "Key=<tag in lower case>I".
std::string NumberedSections(const std::string& tag, int count) {
  std::string lower = tag;
  // The cast is needed because std::tolower is undefined for negative values other than EOF, which
  // a plain char can have.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "[" + tag + n + "]\nKey=" + lower + n + "\n";
  }
  return text;
}

// Dates the file back by an hour, as a file written a while ago is.
void DateBack(const std::string& path) {
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  const timespec times[2] = {{info.st_atime - 3600, 0}, {info.st_mtime - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct ChangeUnderReadCase {
  const char* how;
  bool byRename;
  bool writtenBefore;  // a write to the old content is pending when the file changes
};

TEST_F(IniFileTest, AFileChangedUnderAPartialReadIsReadAgainAsANewObjectWouldReadIt) {
  // 2000 sections, so the lookup of Old0 ends long before the file does and leaves most of it
  // unread.
  const std::string oldContent = NumberedSections("Old", 2000);
  const std::string newContent = NumberedSections("New", 2000);
  const ChangeUnderReadCase cases[] = {
      {"rewritten in place", false, false},
      {"replaced by rename", true, false},
      {"rewritten in place under a pending write", false, true},
      {"replaced by rename under a pending write", true, true},
  };
  for (const ChangeUnderReadCase& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string path = Put(oldContent);
    DateBack(path);
    TIniFile ini(path);
    ASSERT_EQ(ini.ReadString("Old0", "Key", kDefault), "old0");
    if (c.writtenBefore) ini.WriteString("Old0", "Key", "mine");
    if (c.byRename) {
      // The rename puts another file under the name, while the old one lives on for a descriptor
      // still open on it; writing in place changes the very file that was being read.
      folder_.Put("b.lng", newContent);
      std::filesystem::rename(folder_ / "b.lng", folder_ / "a.lng");
    } else {
      Put(newContent);
    }
    // Old1999 lay in the part not read yet. Finding it would mean that the object went on with the
    // old version.
    EXPECT_EQ(ini.ReadString("Old1999", "Key", kDefault), kDefault);
    EXPECT_EQ(ini.ReadString("New0", "Key", kDefault), "new0");
    EXPECT_EQ(ini.ReadString("New1999", "Key", kDefault), "new1999");
    // Without a pending write the part of the old version already read must be forgotten too.
    EXPECT_EQ(ini.ReadString("Old0", "Key", kDefault), c.writtenBefore ? "mine" : kDefault);
    Names sections;
    ini.ReadSections(sections);
    // The pending write to Old0 brings its section back, as one more section after the 2000 of the
    // new version.
    ASSERT_EQ(sections.size(), c.writtenBefore ? 2001u : 2000u);
    EXPECT_EQ(sections.front(), "New0");
    EXPECT_EQ(sections.back(), c.writtenBefore ? "Old0" : "New1999");

    ini.WriteString("New5", "Added", "1");
    ini.UpdateFile();
    std::string expected = newContent;
    // "Added" goes below the only key of [New5], which is just before the line "[New6]".
    expected.insert(expected.find("[New6]"), "Added=1\n");
    if (c.writtenBefore) expected += "[Old0]\nKey=mine\n";
    EXPECT_EQ(Contents(), expected);
  }
}

// The system's operations, except that each read of the file is followed by a rewrite in place
// by another program, alternately with one of two contents of different sizes.
class RewrittenAtEveryRead final : public lexora::ForwardingFileOps {
 public:
  RewrittenAtEveryRead(std::string path, std::string first, std::string second)
      : path_(std::move(path)), contents_{std::move(first), std::move(second)} {}
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override {
    const ssize_t count = Inner().ReadAt(fd, buffer, size, offset);
    // The read has already returned its bytes, so the next one meets another version. The sizes
    // differ, so the change can be told even if the times are equal.
    WriteWholeFile(path_, contents_[rewrites_++ % 2]);
    return count;
  }

 private:
  std::string path_;
  std::string contents_[2];
  int rewrites_ = 0;
};

TEST_F(IniFileTest, AFileThatChangesAtEveryReadCountsAsUnreadableRatherThanReadAsAMix) {
  const std::string first = NumberedSections("Old", 2000);
  const std::string second = NumberedSections("Other", 3000);
  const std::string path = Put(first);
  // The first content is on disk already, so the rewrites begin with the second one.
  RewrittenAtEveryRead ops(path, second, first);
  ScopedFileOps use(ops);
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Old1999", "Key", kDefault), kDefault);
  EXPECT_EQ(ini.ReadString("Other2999", "Key", kDefault), kDefault);
  // Trying again cannot succeed here, so the object has to give up with an error instead of trying
  // forever or joining parts of two versions.
  EXPECT_EQ(ini.ReadError(), ESTALE);
  ini.WriteString("Old0", "Key", "mine");
  // The pending write cannot be merged into a file that could not be read, so the save must raise
  // and leave that file alone.
  EXPECT_THROW(ini.UpdateFile(), EInOutError);
  const std::string now = Contents();
  EXPECT_TRUE(now == first || now == second);
}

TEST_F(IniFileTest, ALargeFileIsReadIntoMemoryMappedThroughTheSeamAndARefusedMappingLosesNothing) {
  std::string content = "[Language]\nLanguage=English\n";
  for (int i = 0; i < 100'000; ++i) content += "[F" + std::to_string(i) + "]\nKey=value\n";
  const std::string path = Put(content);  // about 1.9 MB: read into a mapped block
  {
    FaultInjectingFileOps probe;
    ScopedFileOps use(probe);
    TIniFile ini(path);
    ini.WriteString("Language", "Language", "Deutsch");
    EXPECT_EQ(ini.ReadString("F99999", "Key", kDefault), "value");
    EXPECT_GE(CountOf(probe.Log(), FileOp::MapMemory), 1u);
  }
  FaultInjectingFileOps faults;
  ScopedFileOps use(faults);
  TIniFile ini(path);
  ini.WriteString("Language", "Language", "Deutsch");
  // Armed after the write, so the failure hits the lookup that has to read the rest of the file
  // and needs the mapped block for it.
  faults.Arm({.error = ENOMEM, .everyLater = true, .only = FileOp::MapMemory});
  // Lack of memory is raised and not answered with the default, which would look like an absent
  // key.
  EXPECT_THROW(ini.ReadString("F99999", "Key", kDefault), std::bad_alloc);
  faults.Disarm();
  // The same object must recover once memory can be had, and the pending write must have survived
  // the failure.
  EXPECT_EQ(ini.ReadString("F99999", "Key", kDefault), "value");
  EXPECT_EQ(ini.ReadString("Language", "Language", kDefault), "Deutsch");
  ini.UpdateFile();
  // The two lines take 11 and 17 bytes, 28 together.
  EXPECT_EQ(Contents().substr(0, 28), "[Language]\nLanguage=Deutsch\n");
  // "English" and "Deutsch" have the same length, so the total size must not change.
  EXPECT_EQ(Contents().size(), content.size());
}

TEST_F(IniFileTest, WhatIsNoRegularFileIsRefusedWithoutAHangAndAPipeKeepsItsBytes) {
  // Nobody holds the other end of this pipe, so a plain blocking open for reading would wait
  // forever.
  ASSERT_EQ(mkfifo((folder_ / "idle.lng").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder_ / "fed.lng").c_str(), 0600), 0);
  // Both ends of the fed pipe stay open here, so that it holds a header nobody read.
  const int fed = open((folder_ / "fed.lng").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fed, 0);
  const std::string header = "[Language]\nLanguage=Piped\n[Form1]\n";
  ASSERT_EQ(write(fed, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  ASSERT_EQ(symlink("/dev/zero", (folder_ / "zero.lng").c_str()), 0);
  std::filesystem::create_directory(folder_ / "folder.lng");
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {folder_ / "idle.lng", EINVAL},   {folder_ / "fed.lng", EINVAL}, {"/dev/zero", EINVAL},
      {folder_ / "zero.lng", EINVAL},   {"/dev/urandom", EINVAL},      {"/dev/null", EINVAL},
      {folder_ / "folder.lng", EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TIniFile ini(c.path);
    EXPECT_EQ(ini.ReadString("Language", "Language", kDefault), kDefault);
    EXPECT_EQ(ini.ReadString("Form1", "Key", kDefault), kDefault);
    // The defaults alone could also mean a missing file, so the reason is checked too: EISDIR for
    // a folder, EINVAL for the rest.
    EXPECT_EQ(ini.ReadError(), c.error);
  }
  char back[64];
  // Bytes read from a pipe are gone, so all of them still being here proves that no object read
  // from it.
  EXPECT_EQ(read(fed, back, sizeof back), static_cast<ssize_t>(header.size()));
  EXPECT_EQ(std::string(back, header.size()), header);

  TIniFile pipe(folder_ / "idle.lng");
  pipe.WriteString("Language", "Language", "Mine");
  EXPECT_THROW(pipe.UpdateFile(), EInOutError);
  struct stat info {};
  ASSERT_EQ(lstat((folder_ / "idle.lng").c_str(), &info), 0);
  // A save replaces its target by a rename, which would have put a regular file in place of the
  // pipe.
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  close(fed);
}

TEST_F(IniFileTest, AHeaderReadOpensReadsOnceAndClosesAndLooksAtTheFolderOnlyForANamesake) {
  std::string content = "[Language]\nLanguage=English\n[Form1]\n";
  for (int i = 0; i < 50'000; ++i) content += "Key" + std::to_string(i) + "=value\n";
  const std::string path = Put(content);
  std::filesystem::create_directory(folder_ / "other");
  folder_.Put("other/a.lng", content);
  const std::vector<FileOp> headerRead = {FileOp::Open, FileOp::ReadAt, FileOp::Close};
  {
    FaultInjectingFileOps probe;
    ScopedFileOps use(probe);
    // The temporary object dies at the end of this statement, so its Close is in the log before
    // the next line looks.
    EXPECT_EQ(TIniFile(path).ReadString("Language", "Language", kDefault), "English");
    EXPECT_EQ(probe.Log(), headerRead);
  }
  // A live object on a file of the same name in another folder. The name alone no longer tells the
  // two files apart, so the folders have to be compared.
  TIniFile namesake(folder_ / "other/a.lng");
  FaultInjectingFileOps probe;
  ScopedFileOps use(probe);
  EXPECT_EQ(TIniFile(path).ReadString("Language", "Language", kDefault), "English");
  EXPECT_EQ(CountOf(probe.Log(), FileOp::Stat), 2u) << "the folders of both files";
  EXPECT_EQ(probe.Log().size(), headerRead.size() + 2);
}

TEST_F(IniFileTest, AFileReadToItsEndIsLookedAtOnceAndAFileThatGrewMeanwhileIsReadOn) {
  // Lists the exact calls of a read to the end. A file with content takes one Fstat and a second
  // ReadAt after the first; the empty one does without that second read.
  const struct {
    const char* content;
    std::vector<FileOp> calls;
  } cases[] = {
      {"[S]\nk=v\n", {FileOp::Open, FileOp::ReadAt, FileOp::Fstat, FileOp::ReadAt, FileOp::Close}},
      {"", {FileOp::Open, FileOp::ReadAt, FileOp::Fstat, FileOp::Close}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string path = Put(c.content);
    FaultInjectingFileOps probe;
    ScopedFileOps use(probe);
    Names sections;
    TIniFile(path).ReadSections(sections);
    EXPECT_EQ(sections, c.content[0] ? Names{"S"} : Names{});
    EXPECT_EQ(probe.Log(), c.calls);
  }
  // The header lookup ends at the next section line, before the end of the file.
  const std::string path = Put("[Language]\nLanguage=English\n[A]\nk=1\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Language", "Language", kDefault), "English");
  // Appends to the same file, so the object goes on in a file that has grown since its first look,
  // not in a new one.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "k2=2\n", 5), 5);
  close(fd);
  EXPECT_EQ(ini.ReadString("A", "k2", kDefault), "2");
  EXPECT_EQ(ini.ReadString("A", "k", kDefault), "1");
}

TEST_F(IniFileTest, ManyWritesMakeOneReplacementOnSave) {
  std::string content = "[S]\n";
  for (int i = 0; i < 1000; ++i) content += "k" + std::to_string(i) + "=old\n";
  TIniFile ini(Put(content));
  Names sections;
  // Listing the sections reads the whole file before the probe is installed, so the 2000 writes
  // after it need nothing from the disk.
  ini.ReadSections(sections);
  FaultInjectingFileOps probe;
  ScopedFileOps use(probe);
  for (int i = 0; i < 1000; ++i) ini.WriteString("S", "k" + std::to_string(i), "new");
  for (int i = 0; i < 1000; ++i) ini.WriteString("T", "k" + std::to_string(i), "added");
  EXPECT_EQ(probe.Log().size(), 0u);
  ini.UpdateFile();
  EXPECT_EQ(CountOf(probe.Log(), FileOp::MakeTemp), 1u);
  EXPECT_EQ(CountOf(probe.Log(), FileOp::Rename), 1u);
  // The changed and added lines are gathered in memory and leave in a single write.
  EXPECT_EQ(CountOf(probe.Log(), FileOp::Write), 1u);
  TIniFile reread(folder_ / "a.lng");
  EXPECT_EQ(reread.ReadString("S", "k999", kDefault), "new");
  EXPECT_EQ(reread.ReadString("T", "k999", kDefault), "added");
}

// A rename changes the change time of the file renamed: an identity taken before it made every
// save after the first read the whole file again.
TEST_F(IniFileTest, ASaveAfterASaveOfItsOwnReadsNothingOfTheFileAgain) {
  std::string content = "[S]\n";
  for (int i = 0; i < 1000; ++i) content += "k" + std::to_string(i) + "=old\n";
  TIniFile ini(Put(content));
  ini.WriteString("S", "k0", "first");
  // The object now has to take the file it has just written for its own; the probe comes after it
  // and watches the second save alone.
  ini.UpdateFile();
  FaultInjectingFileOps probe;
  ScopedFileOps use(probe);
  ini.WriteString("S", "k1", "second");
  ini.UpdateFile();
  EXPECT_EQ(CountOf(probe.Log(), FileOp::ReadAt), 0u);
  EXPECT_EQ(CountOf(probe.Log(), FileOp::Rename), 1u);
  EXPECT_EQ(TIniFile(folder_ / "a.lng").ReadString("S", "k1", kDefault), "second");
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(IniFileTest, TheDestructorSavesPendingWrites) {
  { TIniFile(Put("[S]\nk=1\n")).WriteString("S", "k", "2"); }
  // The temporary object was destroyed at the end of its statement, so its write is already on
  // disk.
  EXPECT_EQ(Contents(), "[S]\nk=2\n");
}

TEST_F(IniFileTest, TheDestructorSwallowsAFailedSave) {
  // The folder "missing" does not exist, so the save in the destructor fails. An exception leaving
  // the destructor would end the process, since destructors are noexcept by default.
  EXPECT_NO_THROW({
    TIniFile ini(folder_ / "missing/a.lng");
    ini.WriteString("S", "k", "v");
  });
}

// Records the ranges a save asks the system to start writing back, and refuses each like a file
// system that cannot do it.
class RefusedWriteback final : public lexora::ForwardingFileOps {
 public:
  int StartWriteback(int, off_t offset, off_t length) override {
    ranges.emplace_back(offset, length);
    // Callers of such operations read the reason from errno, as with the system call itself.
    errno = EINVAL;
    return -1;
  }
  std::vector<std::pair<off_t, off_t>> ranges;
};

TEST_F(IniFileTest, ALargeSaveStartsWritebackOfWhatItWroteAndDoesNotDependOnIt) {
  const std::string path = Put("[S]\nk=old\n");
  const std::string value(40, 'x');
  constexpr int kKeys = 60000;  // about 3.6 MB
  // Declared outside the inner block, so the recorded ranges outlive the save.
  RefusedWriteback ops;
  {
    ScopedFileOps use(ops);
    TIniFile ini(path);
    ini.WriteString("S", "k", "new");
    for (int i = 0; i < kKeys; ++i) ini.WriteString("S", "Button" + std::to_string(i), value);
    ini.UpdateFile();
  }
  // At least two ranges are needed for the check below, that each begins where the one before
  // ended, to mean anything.
  ASSERT_GE(ops.ranges.size(), 2u);
  off_t next = 0;
  for (const auto& [offset, length] : ops.ranges) {
    EXPECT_EQ(offset, next);
    EXPECT_GT(length, 0);
    next = offset + length;
  }
  const std::string saved = Contents();
  // The ranges may stop short of the end of the file but must not reach beyond it.
  EXPECT_LE(static_cast<size_t>(next), saved.size());
  EXPECT_EQ(saved.substr(0, 10), "[S]\nk=new\n");
  TIniFile reread(path);
  EXPECT_EQ(reread.ReadString("S", "Button0", kDefault), value);
  EXPECT_EQ(reread.ReadString("S", "Button" + std::to_string(kKeys - 1), kDefault), value);
}

struct FaultCase {
  const char* what;
  FileFault fault;
};

TEST_F(IniFileTest, AFailedSaveRaisesNamingThePathKeepsTheOldFileAndStaysPending) {
  // The faults strike at different stages of a save, from the access check to the rename. The last
  // two happen once, the others go on until the double is removed, so trying again within the save
  // does not help.
  const FaultCase cases[] = {
      {"read-only folder", {.error = EROFS, .everyLater = true, .only = FileOp::MakeTemp}},
      {"folder not writable", {.error = EACCES, .everyLater = true, .only = FileOp::MakeTemp}},
      {"file not writable", {.error = EACCES, .everyLater = true, .only = FileOp::Access}},
      {"disk full", {.error = ENOSPC, .everyLater = true, .only = FileOp::Write}},
      {"sync fails", {.error = EIO, .only = FileOp::Fsync}},
      {"rename fails", {.error = EIO, .only = FileOp::Rename}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Put("[S]\nk=old\n");
    TIniFile ini(path);
    ini.WriteString("S", "k", "new");
    {
      FaultInjectingFileOps faults;
      ScopedFileOps use(faults);
      // Armed only now, so creating the object and writing to it work as usual.
      faults.Arm(c.fault);
      const std::string message = ThrownMessage<EInOutError>([&] { ini.UpdateFile(); });
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(std::strerror(c.fault.error)), std::string::npos) << message;
    }
    EXPECT_EQ(Contents(), "[S]\nk=old\n");
    // Neither a temporary file nor a lock file may stay behind after a failure.
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"a.lng"});
    // The fault is gone with its block. No new write is made, so a changed file proves that the
    // failed one stayed pending.
    ini.UpdateFile();
    EXPECT_EQ(Contents(), "[S]\nk=new\n");
  }
}

// Folders that cannot be written to, whoever the process runs as.
FileFault UnwritableFolder() {
  return {.error = EACCES, .everyLater = true, .only = FileOp::MakeTemp};
}

// The double lives only within this call, so the failure is over when it returns and later saves
// reach the disk.
void UpdateIntoUnwritableFolder(TIniFile& ini) {
  FaultInjectingFileOps faults;
  ScopedFileOps use(faults);
  faults.Arm(UnwritableFolder());
  EXPECT_THROW(ini.UpdateFile(), EInOutError);
}

TEST_F(IniFileTest, AFailedSaveIsKeptForARetryByItsObjectAndReachesNoOther) {
  const std::string path = Put("[S]\nk=old\n");
  TIniFile other(path);
  TIniFile ini(path);
  ini.WriteString("S", "k", "new");
  UpdateIntoUnwritableFolder(ini);
  // The failed save took the write out of what the objects share: from here on only `ini` sees
  // "new".
  EXPECT_EQ(other.ReadString("S", "k", kDefault), "old");
  EXPECT_EQ(ini.ReadString("S", "k", kDefault), "new");
  { EXPECT_EQ(TIniFile(path).ReadString("S", "k", kDefault), "old"); }
  EXPECT_EQ(Contents(), "[S]\nk=old\n");

  other.WriteString("T", "n", "1");
  other.UpdateFile();
  // The save of the other object succeeds and must not carry along the write that failed.
  EXPECT_EQ(Contents(), "[S]\nk=old\n[T]\nn=1\n");
  ini.UpdateFile();
  // The retry applies the kept write to the file as it is now, so the section saved meanwhile
  // stays.
  EXPECT_EQ(Contents(), "[S]\nk=new\n[T]\nn=1\n");
  EXPECT_EQ(TIniFile(path).ReadString("S", "k", kDefault), "new");
  ini.WriteString("S", "k", "newer");
  // After the successful retry `ini` shares its writes again, without having to be created anew.
  EXPECT_EQ(other.ReadString("S", "k", kDefault), "newer");
}

TEST_F(IniFileTest, AFailedSaveIsDroppedWhenItsObjectGoesWithoutSavingAgain) {
  const std::string path = Put("[S]\nk=old\n");
  TIniFile other(path);
  // Pending in the shared document, so the save that `ini` tries below includes it.
  other.WriteString("S", "mine", "1");
  {
    TIniFile ini(path);
    ini.WriteString("S", "k", "new");
    UpdateIntoUnwritableFolder(ini);
  }
  EXPECT_EQ(other.ReadString("S", "k", kDefault), "old");
  // The failed save had taken over all pending writes, this one too, and they went with the object
  // that tried it.
  EXPECT_EQ(other.ReadString("S", "mine", kDefault), kDefault);
  other.WriteString("T", "n", "1");
  other.UpdateFile();
  EXPECT_EQ(Contents(), "[S]\nk=old\n[T]\nn=1\n");
}

TEST_F(IniFileTest, ASaveAppliesItsWritesToTheFileAsItIsWhenTheFileChangedSinceItWasRead) {
  const char* const changed = "[S]\nk=old\nx=theirs\n[U]\nu=1\n";
  // The other program adds a key to [S] and a whole section, so the test can tell a merge from a
  // save of the old text with the changes put in.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"rewritten in place", [&] { Put(changed); }},
      {"replaced by rename",
       [&] {
         folder_.Put("b.lng", changed);
         std::filesystem::rename(folder_ / "b.lng", folder_ / "a.lng");
       }},
  };
  for (const auto& [how, change] : changes) {
    SCOPED_TRACE(how);
    const std::string path = Put("[S]\nk=old\n");
    TIniFile ini(path);
    ini.WriteString("S", "k", "mine");
    ini.WriteString("T", "n", "1");
    // Happens between the writes and the save, so the version the object knows is out of date when
    // it saves.
    change();
    ini.UpdateFile();
    // k takes the pending value, x and [U] stay as the other program left them, and [T] goes after
    // everything in the file.
    EXPECT_EQ(Contents(), "[S]\nk=mine\nx=theirs\n[U]\nu=1\n[T]\nn=1\n");
    EXPECT_EQ(ini.ReadString("U", "u", kDefault), "1");
  }
}

// Another program's change of a file an object has saved, made by rename as editors do, or in
// place; then the object writes Other=1 and saves. Saved writes were made again over the change.
struct ChangeAfterSaveCase {
  const char* what;
  const char* before;  // the file before the object's first write
  const char* theirs;  // the other program's version of the file
  bool inPlace;
  const char* writtenAgain;  // a value written to S/K again before the second save, if any
  const char* expected;
};

TEST_F(IniFileTest, ASaveAfterAnotherProgramChangedTheFileMakesOnlyTheWritesNotSavedYet) {
  // What was saved belongs to the past: if the other program changed or removed K afterwards, its
  // version stands and only Other=1 is added. K is written again only if the object has stored a
  // new value since. "mine" once more equals what it last saved and is no new write; "mine again"
  // is one.
  const ChangeAfterSaveCase cases[] = {
      {"a changed key", "[S]\nK=old\n", "[S]\nK=theirs\n", false, nullptr,
       "[S]\nK=theirs\nOther=1\n"},
      {"a removed key", "[S]\nK=old\n", "[S]\n", false, nullptr, "[S]\nOther=1\n"},
      {"a removed section", "[S]\nK=old\n", "[T]\nt=1\n", false, nullptr,
       "[T]\nt=1\n[S]\nOther=1\n"},
      {"a changed key in place", "[S]\nK=old\n", "[S]\nK=theirs\n", true, nullptr,
       "[S]\nK=theirs\nOther=1\n"},
      {"a changed key of a section the object added", "", "[S]\nK=theirs\n", false, nullptr,
       "[S]\nK=theirs\nOther=1\n"},
      {"a removed section the object added", "", "[T]\nt=1\n", false, nullptr,
       "[T]\nt=1\n[S]\nOther=1\n"},
      {"the saved value written again", "[S]\nK=old\n", "[S]\nK=theirs\n", false, "mine",
       "[S]\nK=theirs\nOther=1\n"},
      {"a new value written since", "[S]\nK=old\n", "[S]\nK=theirs\n", false, "mine again",
       "[S]\nK=mine again\nOther=1\n"},
  };
  for (const ChangeAfterSaveCase& c : cases) {
    for (bool byDestructor : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byDestructor ? ", saved by the destructor" : ""));
      // An empty `before` means that no file exists, so the file of the previous round has to go.
      std::filesystem::remove(folder_ / "a.lng");
      if (*c.before) Put(c.before);
      const std::string path = folder_ / "a.lng";
      {
        TIniFile ini(path);
        ini.WriteString("S", "K", "mine");
        ini.UpdateFile();
        ASSERT_EQ(Contents(), "[S]\nK=mine\n") << "the first save";
        if (c.inPlace) {
          Put(c.theirs);
        } else {
          folder_.Put("b.lng", c.theirs);
          std::filesystem::rename(folder_ / "b.lng", folder_ / "a.lng");
        }
        // Comes before anything makes the object look at the file again, so the value is compared
        // with what the object knows, not with the other program's text.
        if (c.writtenAgain) ini.WriteString("S", "K", c.writtenAgain);
        ini.WriteString("S", "Other", "1");
        // In the other round the closing brace saves, and both ways must give the same file.
        if (!byDestructor) ini.UpdateFile();
      }
      EXPECT_EQ(Contents(), c.expected);
    }
  }
}

// The system's operations, except that every look at a file tells the same change time, as a
// file system whose clock has not ticked since the file was first looked at.
class FrozenChangeTime final : public lexora::ForwardingFileOps {
 public:
  int Stat(const char* path, struct stat* info) override {
    return Frozen(Inner().Stat(path, info), info);
  }
  int Fstat(int fd, struct stat* info) override { return Frozen(Inner().Fstat(fd, info), info); }

 private:
  static int Frozen(int result, struct stat* info) {
    // Only the change time is replaced. Size, modification time and identity stay real, so this
    // hides a rewrite only where those are equal too.
    if (result == 0) info->st_ctim = timespec{1'000'000, 0};
    return result;
  }
};

// `count` sections of one key each, whose values are `tag` (all tags of one length give files of
// one size).
std::string SameSizedSections(const std::string& tag, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "[Form" + std::to_string(i) + "]\nKey=" + tag + "\n";
  return text;
}

struct RewriteInPlaceCase {
  const char* what;
  int sections;
  bool clockTicks;
};

// A rewrite in place of the same size whose old modification time is put back (touch -d, cp -p,
// rsync -t) under an object that has read past its first chunk: the save wrote the first part of
// the old version and the rest of the new one.
TEST_F(IniFileTest, ARewriteInPlaceThatKeepsSizeAndModificationTimeIsNeverSavedAsAMix) {
  const RewriteInPlaceCase cases[] = {
      {"42 KB", 2000, true},
      {"42 KB, change time within one tick", 2000, false},
      {"8.4 MB", 400'000, true},
      {"8.4 MB, change time within one tick", 400'000, false},
  };
  for (const RewriteInPlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string oldContent = SameSizedSections("old", c.sections);
    const std::string newContent = SameSizedSections("new", c.sections);
    ASSERT_EQ(oldContent.size(), newContent.size());
    const std::string path = Put(oldContent);
    // Makes the file look old before its times are noted, so a fresh modification time cannot give
    // a hint that the file may still be changing.
    DateBack(path);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    FrozenChangeTime frozen;
    // The frozen clock is installed for half the cases only, and the optional lets both kinds
    // share the code below.
    std::optional<ScopedFileOps> use;
    if (!c.clockTicks) use.emplace(frozen);

    TIniFile ini(path);
    // A section in the middle makes the object read about half of the old version, which leaves a
    // rest that a careless save would take from the new one.
    const std::string past = "Form" + std::to_string(c.sections / 2);
    ASSERT_EQ(ini.ReadString(past, "Key", kDefault), "old");
    {
      const int fd = open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      // Writes over the bytes without truncating first, so the file keeps its identity and, as
      // both contents are equally long, its size.
      ASSERT_EQ(pwrite(fd, newContent.data(), newContent.size(), 0),
                static_cast<ssize_t>(newContent.size()));
      const timespec times[2] = {before.st_atim, before.st_mtim};
      // Puts both times back. The system still sets the change time to now, and that is the one
      // trace left where the clock ticks.
      ASSERT_EQ(futimens(fd, times), 0);
      close(fd);
    }
    if (c.clockTicks) {
      // The change time tells the rewrite: the object reads the new version from then on.
      EXPECT_EQ(ini.ReadString("Form" + std::to_string(c.sections - 1), "Key", kDefault), "new");
    }
    // A write to a section of its own, so the rest of the saved file has to come entirely from the
    // new version.
    ini.WriteString("Added", "Key", "mine");
    ini.UpdateFile();
    const std::string saved = Contents();
    // When this fails, the message tells how many bytes at the start match the old version, which
    // shows where a mix would begin.
    EXPECT_TRUE(saved == newContent + "[Added]\nKey=mine\n")
        << "saved " << saved.size() << " bytes, of which the first "
        << std::mismatch(saved.begin(), saved.end(), oldContent.begin(), oldContent.end()).first -
               saved.begin()
        << " are the old version's";
  }
}

// ---------------------------------------------------------------------------------------------
// The lock of the saves of a file

TEST(SaveLockPath, LiesBesideTheFileASaveReplacesAndIsNoLanguageFile) {
  TempDir folder;
  std::filesystem::create_directory(folder / "real");
  // The target is never created, so the lock path must be found even for a link that leads to no
  // file yet.
  ASSERT_EQ(symlink((folder / "real/de.lng").c_str(), (folder / "link.lng").c_str()), 0);
  // The lock lies beside the real file, so saves through a link and saves through the direct path
  // meet at the same lock. The empty name and a folder name no file to replace and yield no lock
  // path.
  const std::pair<std::string, std::string> cases[] = {
      {folder / "de.lng", folder / ".de.lng.lock"},
      {folder / "link.lng", folder / "real/.de.lng.lock"},
      {"de.lng", ".de.lng.lock"},
      {"", ""},
      {folder.Folder(), ""},
  };
  for (const auto& [path, lock] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(lexora::SaveLockPath(path), lock);
    // Programs that list the language files of a folder by "*.lng" must not pick up a lock file
    // that exists during a save.
    EXPECT_FALSE(MatchesMask(ExtractFileName(lexora::SaveLockPath(path)), "*.lng"));
  }
}

// The system's operations; at the rename of a save, whether another descriptor could lock the
// save's lock file then.
class LockProbeAtRename final : public lexora::ForwardingFileOps {
 public:
  explicit LockProbeAtRename(std::string lockPath) : lockPath_(std::move(lockPath)) {}
  int Rename(const char* from, const char* to) override {
    // Opens the file anew because a flock lock belongs to the open file: a second open conflicts
    // with the first even within one process. Without O_CREAT a missing lock file is not made
    // here, and the result stays false.
    const int fd = open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC);
    // Only EWOULDBLOCK says that another holder has the lock; other errors must not count as one.
    lockedElsewhere_ = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) close(fd);
    ++renames_;
    return Inner().Rename(from, to);
  }
  bool LockedElsewhere() const { return lockedElsewhere_; }
  int Renames() const { return renames_; }

 private:
  std::string lockPath_;
  bool lockedElsewhere_ = false;
  int renames_ = 0;
};

TEST_F(IniFileTest, ASaveHoldsTheLockOfTheFileUpToItsRenameAndRemovesTheLockFile) {
  const std::string path = Put("[S]\nk=old\n");
  LockProbeAtRename probe(lexora::SaveLockPath(path));
  {
    ScopedFileOps use(probe);
    TIniFile ini(path);
    ini.WriteString("S", "k", "new");
    ini.UpdateFile();
  }
  ASSERT_EQ(probe.Renames(), 1);
  EXPECT_TRUE(probe.LockedElsewhere());
  EXPECT_EQ(Contents(), "[S]\nk=new\n");
  // The lock file lived beside a.lng during the save and must be gone after it.
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"a.lng"});
}

// The system's operations, except that the lock file of a save cannot be made.
class LockFileRefused final : public lexora::ForwardingFileOps {
 public:
  explicit LockFileRefused(int error) : error_(error) {}
  int Open(const char* path, int flags, mode_t mode) override {
    // Only the lock file is refused; the file itself and the temporary one still open as usual.
    if (std::string_view(path).ends_with(".lock")) {
      errno = error_;
      return -1;
    }
    return Inner().Open(path, flags, mode);
  }

 private:
  int error_;
};

TEST_F(IniFileTest, ASaveWhereTheLockCannotBeHadSavesAsWithoutLocks) {
  // Holds functions that build the double instead of the doubles themselves, so each case starts
  // with one that has not been used and the two kinds fit in one list.
  const std::pair<const char*, std::function<std::unique_ptr<lexora::FileOps>()>> cases[] = {
      {"no locks (ENOLCK)",
       [] {
         auto ops = std::make_unique<FaultInjectingFileOps>();
         ops->Arm({.error = ENOLCK, .everyLater = true, .only = FileOp::Lock});
         return ops;
       }},
      {"no locks (EOPNOTSUPP)",
       [] {
         auto ops = std::make_unique<FaultInjectingFileOps>();
         ops->Arm({.error = EOPNOTSUPP, .everyLater = true, .only = FileOp::Lock});
         return ops;
       }},
      {"lock file refused (EACCES)", [] { return std::make_unique<LockFileRefused>(EACCES); }},
      {"lock file refused (EROFS)", [] { return std::make_unique<LockFileRefused>(EROFS); }},
  };
  for (const auto& [what, makeOps] : cases) {
    SCOPED_TRACE(what);
    const std::string path = Put("[S]\nk=old\n");
    // Declared outside the block, because the double must outlive the ScopedFileOps that refers to
    // it.
    const std::unique_ptr<lexora::FileOps> ops = makeOps();
    {
      ScopedFileOps use(*ops);
      TIniFile ini(path);
      ini.WriteString("S", "k", "new");
      ini.UpdateFile();
    }
    EXPECT_EQ(Contents(), "[S]\nk=new\n");
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"a.lng"});
  }
}

TEST_F(IniFileTest, ASaveOverAFolderOrIntoAMissingFolderRaisesNamingThePath) {
  std::filesystem::create_directory(folder_ / "folder.lng");
  const std::pair<std::string, int> cases[] = {
      {folder_ / "folder.lng", EISDIR},
      {folder_ / "missing/a.lng", ENOENT},
  };
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    TIniFile ini(path);
    ini.WriteString("S", "k", "v");
    // Checks the whole message: the path, a colon and the text of the system for the error, and
    // nothing else.
    EXPECT_EQ(ThrownMessage<EInOutError>([&] { ini.UpdateFile(); }),
              path + ": " + std::strerror(error));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"folder.lng"});
  }
}

TEST_F(IniFileTest, AnUnreadableFileIsNeverReplacedAsItStands) {
  const std::string path = Put("[S]\nkeep=1\n");
  FaultInjectingFileOps faults;
  ScopedFileOps use(faults);
  faults.Arm({.error = EACCES, .everyLater = true, .only = FileOp::Open});
  TIniFile ini(path);
  // A file that cannot be opened reads like an empty one, so the caller gets the default.
  EXPECT_EQ(ini.ReadString("S", "keep", kDefault), kDefault);
  ini.WriteString("S", "added", "2");
  // Taken for an empty file, it would be replaced by one holding only "added", and keep=1 would be
  // lost. The save must raise instead.
  EXPECT_THROW(ini.UpdateFile(), EInOutError);
  EXPECT_EQ(Contents(), "[S]\nkeep=1\n");

  faults.Disarm();
  // Once the file can be opened the same save reads it first and adds the pending key below
  // keep=1.
  ini.UpdateFile();
  EXPECT_EQ(Contents(), "[S]\nkeep=1\nadded=2\n");
  EXPECT_EQ(ini.ReadString("S", "keep", kDefault), "1");
}

TEST_F(IniFileTest, AnInterruptedWriteIsContinued) {
  TIniFile ini(Put("[S]\nk=old\n"));
  ini.WriteString("S", "k", "new");
  FaultInjectingFileOps faults;
  ScopedFileOps use(faults);
  // Without everyLater a single write fails, as when a signal arrives; the next attempt goes
  // through.
  faults.Arm({.error = EINTR, .only = FileOp::Write});
  ini.UpdateFile();
  // Makes sure that the fault really struck, since the save would also succeed if it had not.
  EXPECT_EQ(faults.Failures(), 1);
  EXPECT_EQ(Contents(), "[S]\nk=new\n");
}

TEST_F(IniFileTest, ASymbolicLinkIsFollowedAndStays) {
  folder_.Put("real.lng", "[S]\nk=1\n");
  std::filesystem::create_symlink("real.lng", folder_ / "link.lng");
  {
    TIniFile ini(folder_ / "link.lng");
    ini.WriteString("S", "k", "2");
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.lng"));
  EXPECT_EQ(std::filesystem::read_symlink(folder_ / "link.lng"), "real.lng");
  // The save replaced the file the link leads to; a rename onto the link itself would have put a
  // regular file in its place.
  EXPECT_EQ(folder_.Get("real.lng"), "[S]\nk=2\n");
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  // Keeps the permission bits together with set-user-ID, set-group-ID and sticky, and drops the
  // file type.
  return info.st_mode & 07777;
}

TEST_F(IniFileTest, ASaveKeepsThePermissionBitsAndANewFileGetsTheUsualOnes) {
  const std::string path = Put("[S]\nk=1\n");
  // An unusual mode, unlikely to come from the umask, so finding it again shows that it was copied
  // from the old file to its replacement.
  chmod(path.c_str(), 0604);
  {
    TIniFile ini(path);
    ini.WriteString("S", "k", "2");
  }
  EXPECT_EQ(ModeOf(path), 0604u);

  // The umask can only be read by setting it, so it is put back at once.
  const mode_t umaskNow = umask(0);
  umask(umaskNow);
  { TIniFile(folder_ / "new.lng").WriteString("S", "k", "1"); }
  // With a umask of 022, for example, a new file gets 0666 & ~022 = 0644.
  EXPECT_EQ(ModeOf(folder_ / "new.lng"), 0666u & ~umaskNow);
}

TEST_F(IniFileTest, ASaveByAPrivilegedProcessKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file away";
  const std::string path = Put("[S]\nk=1\n");
  // A save makes a new file, which would belong to the process that saves. These ids differ from
  // those of the superuser, so a save that did not hand the file back would show.
  ASSERT_EQ(chown(path.c_str(), 12345, 23456), 0);
  { TIniFile(path).WriteString("S", "k", "2"); }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 23456u);
}

}  // namespace
