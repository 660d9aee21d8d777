// Malformed language files and stored forms, one literal per case, as translators' editors and
// mail programs produce them. A language file reads as docs/language-file-format.md says and a
// rewrite keeps every line it does not write to byte for byte; a stored form either reads and
// writes back stably or raises an error naming the file and the line.
#include <optional>

#include "QLexora.h"
#include "Reliability.h"
#include "vcl/IniFiles.h"
#include "vcl/StoredForms.h"

namespace {

using namespace reliability;

// ---------------------------------------------------------------------------------------------
// Language files

struct Read {
  std::string section;
  std::string key;
  std::optional<std::string> value;  // nullopt: the key reads as absent
};

// One case: the raw bytes of a file, what single lookups in it must give, and how many names
// ReadSections must list. Names that repeat count once, so "[S]", "[T]" and "[s]" make 2.
struct HostileLanguageFile {
  const char* what;
  std::string bytes;
  std::vector<Read> reads;
  size_t sections;
};

// The size is passed because a string built from a bare pointer ends at the first NUL.
// "[S]\nk=a\0b\n\0=x\nz=1\n" would shrink to "[S]\nk=a", while with 18 all of its bytes arrive.
std::string Bytes(const char* text, size_t size) {
  return std::string(text, size);
}

// The short key after the 16 MB line shows that reading goes on at the right place behind it.
std::string HugeLine() {
  return "[S]\nk=" + std::string(16 * 1024 * 1024, 'x') + "\nz=1\n";
}

// Each section's value is its own number, so a lookup that lands in the wrong section shows. With
// 100000 sections the last is S99999, and S100000 must read as absent.
std::string ManySections(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  return text;
}

const std::vector<HostileLanguageFile>& LanguageFiles() {
  // In the duplicates case the first of equal names wins and case is ignored: k reads 1, not the 2
  // of "K", and j is absent because the second "[s]" adds nothing to the first "[S]". Bytes above
  // 127 do not fold, so "S\xC9" does not find "S\xE9"; the `{}` there is an empty optional, the
  // same as nullopt.
  static const std::vector<HostileLanguageFile> files = {
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[S]\nk=v\n", {{"S", "k", "v"}}, 1},
      {"byte-order mark inside the file is text",
       "[S]\n\xEF\xBB\xBFk=v\n",
       {{"S", "k", std::nullopt}, {"S", "\xEF\xBB\xBFk", "v"}},
       1},
      {"UTF-16 byte-order mark and text",
       Bytes("\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0\n\0", 18),
       {{"S", "k", std::nullopt}},
       0},
      {"CRLF", "[S]\r\nk=v\r\nj=w\r\n", {{"S", "k", "v"}, {"S", "j", "w"}}, 1},
      {"lone CR breaks no line",
       "[S]\rk=v\r[T]\rx=1\n",
       {{"S", "k", std::nullopt}, {"S]\rk=v\r[T", "x", std::nullopt}},
       1},
      {"lone CR inside a value", "[S]\nk=a\rb\n", {{"S", "k", "a\rb"}}, 1},
      {"CR ending the file", "[S]\nk=v\r", {{"S", "k", "v\r"}}, 1},
      {"no final line break", "[S]\nk=v", {{"S", "k", "v"}}, 1},
      {"NUL bytes",
       Bytes("[S]\nk=a\0b\n\0=x\nz=1\n", 18),
       {{"S", "k", Bytes("a\0b", 3)}, {"S", Bytes("\0", 1), "x"}, {"S", "z", "1"}},
       1},
      {"a 16 MB line",
       HugeLine(),
       {{"S", "k", std::string(16 * 1024 * 1024, 'x')}, {"S", "z", "1"}},
       1},
      {"section line without ]", "[S ;c\nk=v\n", {{"S ;c", "k", "v"}, {"S", "k", std::nullopt}}, 1},
      {"keys without =", "[S]\nk\nk2=v\n", {{"S", "k", std::nullopt}, {"S", "k2", "v"}}, 1},
      {"duplicate sections and keys",
       "[S]\nk=1\nK=2\n[T]\n[s]\nk=3\nj=4\n",
       {{"S", "k", "1"}, {"S", "j", std::nullopt}},
       2},
      {"8-bit bytes",
       "[S\xE9]\nk\xFC=v\xFF\n",
       {{"S\xE9", "k\xFC", "v\xFF"}, {"S\xC9", "k", {}}},
       1},
      {"invalid UTF-8",
       "[S]\nk=\xC3\x28\xF0\x28\x8C\xBC\n\xC0\xAF=x\n",
       {{"S", "k", "\xC3\x28\xF0\x28\x8C\xBC"}, {"S", "\xC0\xAF", "x"}},
       1},
      {"empty file", "", {{"S", "k", std::nullopt}}, 0},
      {"blank lines and comments only", " \n\t\n; c\n# d\n", {{"", "", std::nullopt}}, 0},
      {"100000 sections",
       ManySections(100000),
       {{"S0", "k", "0"}, {"S99999", "k", "99999"}, {"S100000", "k", std::nullopt}},
       100000},
  };
  return files;
}

// GoogleTest finds this by its name and prints the description for a failing case, not a dump of
// the struct.
void PrintTo(const HostileLanguageFile& c, std::ostream* out) {
  *out << c.what;
}

class HostileLanguageFiles : public ::testing::TestWithParam<HostileLanguageFile> {
 protected:
  // The reads of the case, with `added` sections written since.
  void ExpectReads(const std::string& path, size_t added) {
    TIniFile ini(path);
    for (const Read& read : GetParam().reads) {
      SCOPED_TRACE("[" + read.section + "] " + read.key);
      // The marker is the default, so an absent key can be told from one that is present with some
      // other value, even an empty one.
      const AnsiString found = ini.ReadString(read.section, read.key, kAbsent);
      if (read.value) {
        EXPECT_EQ(found, *read.value);
      } else {
        EXPECT_EQ(found, kAbsent);
      }
    }
    std::vector<AnsiString> sections;
    ini.ReadSections(sections);
    // A rewrite adds one section to whatever the case began with: the duplicates case then expects
    // 2 + 1 = 3.
    EXPECT_EQ(sections.size(), GetParam().sections + added);
  }

  static constexpr char kAbsent[] = "\x01(absent)";
  TempDir folder;
  // Built from `folder`, which must stay declared above it, since members are initialised in the
  // order of their declaration.
  std::string path = folder.File("hostile.lng");
};

TEST_P(HostileLanguageFiles, ReadAsTheFormatSays) {
  WriteWholeFile(path, GetParam().bytes);
  ExpectReads(path, 0);
}

// Names chosen to hash alike under a hash that took "@" for "`" as it takes "A" for "a": 4,096
// sections and as many keys in one of them, all different names. Each reads its own value, in
// file order and in no order, and a write to each is seen.
TEST(HostileNames, NamesThatDifferOnlyInTheBitOfLetterCaseEachReadTheirOwnValue) {
  std::vector<std::string> names;
  for (int pattern = 0; pattern < 4096; ++pattern) {
    std::string name = "K";
    // "@" is 0x40 and "`" is 0x60, apart only in the bit 0x20 that also parts "A" from "a". Twelve
    // places give 2^12 = 4,096 names, lowest bit first: pattern 5 is "K`@`" followed by nine "@".
    for (int bit = 0; bit < 12; ++bit) name += (pattern >> bit & 1) ? '`' : '@';
    names.push_back(name);
  }
  std::string bytes = "[Keys]\n";
  for (size_t i = 0; i < names.size(); ++i) bytes += names[i] + "=" + std::to_string(i) + "\n";
  for (size_t i = 0; i < names.size(); ++i)
    bytes += "[" + names[i] + "]\nv=" + std::to_string(i) + "\n";
  TempDir folder;
  const std::string path = folder.File("hostile.lng");
  WriteWholeFile(path, bytes);
  TIniFile file(path);
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(file.ReadString("Keys", names[i], "?"), std::to_string(i)) << names[i];
  // The index is tested before it is decremented, so the body runs from 4095 down to 0 without the
  // unsigned value wrapping. Each step also changes section, so no read follows on from the one
  // before.
  for (size_t i = names.size(); i-- > 0;) {
    ASSERT_EQ(file.ReadString(names[i], "v", "?"), std::to_string(i)) << names[i];
    ASSERT_EQ(file.ReadString("Keys", names[i], "?"), std::to_string(i)) << names[i];
  }
  file.WriteString("Keys", names[7], "written");
  EXPECT_EQ(file.ReadString("Keys", names[7], "?"), "written");
  // Patterns 6 and 7 differ only in the lowest bit, so this neighbour would be the first to suffer
  // if the write had gone to a name that merely looks alike.
  EXPECT_EQ(file.ReadString("Keys", names[6], "?"), "6");
  std::vector<AnsiString> keys;
  file.ReadSection("Keys", keys);
  // The write replaced a value in place: the list still has every name once and in file order.
  EXPECT_EQ(keys, std::vector<AnsiString>(names.begin(), names.end()));
}

// The line break a line added at the end gets: a CR ending the file stays part of its last line.
std::string BreakBeforeAddedLine(const std::string& original, const std::string& lineBreak) {
  // Nothing is needed in front of the added section when the file is empty, ends its last line, or
  // holds only a byte-order mark.
  if (original.empty() || original.back() == '\n' || original == "\xEF\xBB\xBF") return "";
  // For "[S]\nk=v\r" the file becomes "k=v\r\r\n": the first CR stays in the value and the second
  // belongs to the break. A lone LF would turn the value's own CR into half of a CRLF, and k would
  // no longer read as "v\r".
  return original.back() == '\r' ? "\r\n" : lineBreak;
}

// The first LF alone decides, and a file without one gets LF. The test for `lf > 0` keeps a file
// that starts with LF from being indexed before its first byte.
std::string FirstLineBreak(const std::string& bytes) {
  const size_t lf = bytes.find('\n');
  return lf != std::string::npos && lf > 0 && bytes[lf - 1] == '\r' ? "\r\n" : "\n";
}

TEST_P(HostileLanguageFiles, ARewriteAddsItsLinesAndKeepsEveryOtherByte) {
  const std::string& original = GetParam().bytes;
  WriteWholeFile(path, original);
  {
    TIniFile ini(path);
    ini.WriteString("Lexora Added", "Added1.Caption", "new");
    ini.UpdateFile();
  }
  const std::string lineBreak = FirstLineBreak(original);
  // For "[S]\nk=v" this is the original, "\n", "[Lexora Added]\n" and "Added1.Caption=new\n".
  const std::string expected = original + BreakBeforeAddedLine(original, lineBreak) +
                               "[Lexora Added]" + lineBreak + "Added1.Caption=new" + lineBreak;
  const std::string rewritten = ReadWholeFile(path);
  EXPECT_EQ(rewritten.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 16 MB; the sizes
  // above give the first hint instead.
  EXPECT_TRUE(rewritten == expected) << "the rewrite changed bytes it did not write";
  ExpectReads(path, 1);
  EXPECT_EQ(TIniFile(path).ReadString("Lexora Added", "Added1.Caption", kAbsent), "new");
}

// GoogleTest wants unique names of letters, digits and underscores, so the descriptions must still
// differ once IdentifierOf has turned them into names.
INSTANTIATE_TEST_SUITE_P(Corpus, HostileLanguageFiles, ::testing::ValuesIn(LanguageFiles()),
                         [](const auto& info) { return IdentifierOf(info.param.what); });

// ---------------------------------------------------------------------------------------------
// Stored forms

struct HostileStoredForm {
  const char* what;
  std::string text;
  int errorLine;        // 0: the form reads
  const char* message;  // part of the error, or of the written form once it reads
};

// A label `depth` levels deep: the root, then inline frames.
std::string NestedFrames(int depth) {
  std::string text = "object Form1: TForm\n";
  for (int i = 1; i < depth - 1; ++i) text += "inline Frame" + std::to_string(i) + ": TFrame\n";
  text += "object Label1: TLabel\nCaption = 'deep'\nend\n";
  for (int i = 1; i < depth - 1; ++i) text += "end\n";
  return text + "end\n";
}

std::string HugeCaption() {
  return "object Form1: TForm\n  Caption = '" + std::string(16 * 1024 * 1024, 'x') + "'\nend\n";
}

std::string ManyObjects(int count) {
  std::string text = "object Form1: TForm\n";
  for (int i = 0; i < count; ++i)
    text += "  object Button" + std::to_string(i) + ": TButton\n  end\n";
  return text + "end\n";
}

const std::vector<HostileStoredForm>& StoredForms() {
  // Unlike in a language file, a lone CR does break a line here. An empty message is found in any
  // error text, so those cases check only the file and the line.
  static const std::vector<HostileStoredForm> forms = {
      {"empty file", "", 1, "object"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFobject Form1: TForm\nend\n", 0, "object Form1"},
      {"CRLF", "object Form1: TForm\r\n  Caption = 'x'\r\nend\r\n", 0, "Caption = 'x'"},
      {"lone CR", "object Form1: TForm\r  Caption = 'x'\rend\r", 0, "Caption = 'x'"},
      {"no final line break", "object Form1: TForm\nend", 0, "object Form1: TForm"},
      {"NUL byte", Bytes("object Form1: TForm\n\0\nend\n", 25), 2, ""},
      {"8-bit and invalid UTF-8 in a string",
       "object Form1: TForm\n  Caption = '\xC3\x28\xFF'\nend\n", 0, "Caption = '\xC3\x28\xFF'"},
      {"8-bit byte in a name", "object Form1: TForm\n  object B\xE9: TButton\n  end\nend\n", 2, ""},
      {"a 16 MB string", HugeCaption(), 0, "xxxxxxxx'"},
      {"frames nested to the limit", NestedFrames(256), 0, "Caption = 'deep'"},
      {"frames nested past the limit", NestedFrames(257), 257, "nested deeper than 256 levels"},
      {"reference to a missing component",
       "object Form1: TForm\n  object Lexora1: TQLexora\n    MenuItem = Missing1\n  end\nend\n", 3,
       "Missing1"},
      {"dotted reference into a frame without it",
       "object Form1: TForm\n  inline Frame1: TFrame\n  end\n  object Lexora1: TQLexora\n"
       "    MenuItem = Frame1.Missing1\n  end\nend\n",
       5, "Frame1.Missing1"},
      {"20000 objects", ManyObjects(20000), 0, "Button19999: TButton"},
  };
  return forms;
}

void PrintTo(const HostileStoredForm& c, std::ostream* out) {
  *out << c.what;
}

class HostileStoredForms : public ::testing::TestWithParam<HostileStoredForm> {};

TEST_P(HostileStoredForms, ReadAndWriteBackOrRaiseNamingTheFileAndLine) {
  // Some cases hold a TQLexora object; this makes the test refer to the class before a form that
  // names it is read.
  static const bool linked = TQLexora::StaticClass() != nullptr;
  ASSERT_TRUE(linked);
  const HostileStoredForm& c = GetParam();
  TempDir folder;
  const std::string path = folder.File("hostile.lfm");
  WriteWholeFile(path, c.text);
  std::unique_ptr<TComponent> root;
  try {
    root.reset(ReadComponentFromFile(path, nullptr));
  } catch (const EReadError& error) {
    const std::string prefix = path + ":" + std::to_string(c.errorLine) + ": ";
    EXPECT_EQ(error.Message().substr(0, prefix.size()), prefix) << error.Message();
    EXPECT_NE(error.Message().find(c.message), std::string::npos) << error.Message();
    return;
  }
  ASSERT_EQ(c.errorLine, 0) << "read without an error";
  const AnsiString written = WriteComponentToText(root.get());
  EXPECT_NE(written.find(c.message), std::string::npos);
  // Frees the first tree before the second is read. The next reset alone would delete it only
  // after its argument had built the new one.
  root.reset();
  root.reset(ReadComponentFromText(written, "written.lfm", nullptr));
  // The second text is held against the first one written, not against the case's own, whose
  // indentation and line breaks may differ.
  EXPECT_TRUE(WriteComponentToText(root.get()) == written) << "writing back is not stable";
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileStoredForms, ::testing::ValuesIn(StoredForms()),
                         [](const auto& info) { return IdentifierOf(info.param.what); });

}  // namespace
