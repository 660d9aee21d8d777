// The INI document driven directly from bytes in memory or from a scripted source: how far it
// reads, what it does with a chunk of another version, and what a save would write, without a
// file on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ini/ByteSource.h"
#include "ini/Document.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"

namespace {

using lexora::ini::ByteSource;
using lexora::ini::IniDocument;
using lexora::ini::kScannedLines;
using lexora::ini::MemoryBytes;

// Hands out `versions[0]`, recording every read, until `change` is set: from then on it says
// that its origin changed, and a source reopened from it reads the next version.
struct Script {
  std::vector<std::string> versions;
  std::vector<size_t> reads;  // the bytes each read handed out
  bool changed = false;
};

class ScriptedSource final : public ByteSource {
 public:
  ScriptedSource(Script& script, size_t version) : script_(script), version_(version) {}

  int Start(const AnsiString&) override { return 0; }
  ssize_t Read(char* buffer, size_t size) override {
    const size_t count = std::min(size, Bytes().size() - at_);
    script_.reads.push_back(count);
    std::memcpy(buffer, Bytes().data() + at_, count);
    at_ += count;
    return static_cast<ssize_t>(count);
  }
  lexora::ini::SourceStart Settle(std::string_view readSoFar) override {
    const bool held = Bytes().starts_with(readSoFar) && !Changed("");
    return {held ? 0 : ESTALE, Bytes().size()};
  }
  void Stop() override {}
  bool Changed(const AnsiString&) const override {
    return script_.changed && version_ + 1 < script_.versions.size();
  }
  bool Holds(const AnsiString&, std::string_view bytes) const override {
    return !Changed("") && Bytes() == bytes;
  }
  void Saved(const lexora::FileIdentity&) override {}
  std::unique_ptr<ByteSource> Reopened() const override {
    return std::make_unique<ScriptedSource>(script_, script_.changed ? version_ + 1 : version_);
  }

 private:
  const std::string& Bytes() const { return script_.versions[version_]; }

  Script& script_;
  size_t version_;
  size_t at_ = 0;
};

std::string Sections(const std::string& tag, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "[" + tag + std::to_string(i) + "]\nKey=" + tag + "\n";
  return text;
}

std::optional<std::string> Value(IniDocument& document, std::string_view section) {
  const auto stored = document.Find(section, "Key");
  if (!stored) return std::nullopt;
  return std::string(*stored);
}

TEST(IniDocument, ReadsOnlyTheChunksALookupNeedsAndEachByteOnce) {
  Script script{{Sections("Old", 5000)}, {}, false};
  IniDocument document("a.lng", std::make_unique<ScriptedSource>(script, 0));
  EXPECT_EQ(Value(document, "Old0"), "Old");
  EXPECT_EQ(script.reads, std::vector<size_t>{4096});
  EXPECT_EQ(Value(document, "Old4999"), "Old");
  size_t handedOut = 0;
  for (size_t count : script.reads) handedOut += count;
  EXPECT_EQ(handedOut, script.versions[0].size());
  const size_t reads = script.reads.size();
  EXPECT_EQ(Value(document, "Old2500"), "Old");
  EXPECT_EQ(Value(document, "Missing"), std::nullopt);
  EXPECT_EQ(script.reads.size(), reads);
}

TEST(IniDocument, AChunkOfAnotherVersionIsDroppedAndTheRestartReadsTheNewOneWithThePendingWrites) {
  Script script{{Sections("Old", 5000), Sections("New", 5000)}, {}, false};
  IniDocument document("a.lng", std::make_unique<ScriptedSource>(script, 0));
  EXPECT_EQ(Value(document, "Old0"), "Old");
  document.WriteStored("Old1", "Key", "mine");
  script.changed = true;
  EXPECT_EQ(Value(document, "Old4999"), std::nullopt);
  EXPECT_TRUE(document.Torn());
  for (const AnsiString& name : document.SectionNames()) EXPECT_TRUE(name.starts_with("Old"));

  std::unique_ptr<IniDocument> restarted = document.Restarted(true);
  EXPECT_FALSE(restarted->Torn());
  EXPECT_EQ(Value(*restarted, "New4999"), "New");
  EXPECT_EQ(Value(*restarted, "Old1"), "mine");
  EXPECT_EQ(Value(*restarted, "Old4999"), std::nullopt);
  EXPECT_TRUE(restarted->Rendered() == Sections("New", 5000) + "[Old1]\nKey=mine\n");
}

TEST(IniDocument, ATearMetWhenNoRestartIsLeftIsAReadError) {
  Script script{{Sections("Old", 5000), Sections("New", 5000), Sections("Newer", 5000)}, {}, true};
  IniDocument document("a.lng", std::make_unique<ScriptedSource>(script, 0));
  std::unique_ptr<IniDocument> last = document.Restarted(false);  // reads "New", which changes
  EXPECT_EQ(Value(*last, "New0"), "New");
  EXPECT_EQ(Value(*last, "New4999"), std::nullopt);
  EXPECT_FALSE(last->Torn());
  EXPECT_EQ(last->ReadError(), ESTALE);
}

struct RenderCase {
  const char* what;
  const char* before;
  const char* after;
};

TEST(IniDocument, RendersWritesByTheLineBreakOfTheFileAndKeepsEveryOtherByte) {
  const RenderCase cases[] = {
      {"LF", "[S]\nk=1\n", "[S]\nk=2\nn=3\n[T]\nt=4\n"},
      {"CRLF", "[S]\r\nk=1\r\n", "[S]\r\nk=2\r\nn=3\r\n[T]\r\nt=4\r\n"},
      {"no last line break", "[S]\nk=1", "[S]\nk=2\nn=3\n[T]\nt=4\n"},
      {"a last line ending in CR", "[S]\nk=1\nx\r", "[S]\nk=2\nn=3\nx\r\r\n[T]\nt=4\n"},
      {"byte-order mark", "\xEF\xBB\xBF[S]\nk=1\n", "\xEF\xBB\xBF[S]\nk=2\nn=3\n[T]\nt=4\n"},
      {"empty", "", "[S]\nk=2\nn=3\n[T]\nt=4\n"},
      {"comments and blanks", "; c\n[S]\n k = 1 \n\n", "; c\n[S]\n k =2\nn=3\n\n[T]\nt=4\n"},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.what);
    IniDocument document("a.lng", MemoryBytes(c.before));
    document.WriteStored("S", "k", "2");
    document.WriteStored("S", "n", "3");
    document.WriteStored("T", "t", "4");
    EXPECT_EQ(document.Rendered(), c.after);
    EXPECT_TRUE(document.Dirty());
  }
}

// Thousands of keys written to one section grow its index many times over: each stays found in
// any ASCII case, and writing it again changes its line rather than adding another.
TEST(IniDocument, EveryKeyWrittenToALargeSectionStaysFoundAndIsWrittenOnce) {
  const struct {
    const char* what;
    const char* file;
  } cases[] = {{"a section the file did not have", ""}, {"a section of the file", "[S]\nOld=1\n"}};
  constexpr int kKeys = 3000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IniDocument document("a.lng", MemoryBytes(c.file));
    for (int i = 0; i < kKeys; ++i) document.WriteStored("S", "Key" + std::to_string(i), "a");
    std::string expected = c.file[0] ? c.file : "[S]\n";
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "Key" + std::to_string(i);
      EXPECT_EQ(document.Find("S", "KEY" + std::to_string(i)), std::optional<std::string_view>("a"))
          << key;
      document.WriteStored("S", "kEY" + std::to_string(i), "b" + std::to_string(i));
      expected += key + "=b" + std::to_string(i) + "\n";
    }
    EXPECT_TRUE(document.Rendered() == expected);
  }
}

// The values of a language file by the line rules of vcl/IniFiles.h, read the plainest way: what
// the document's lookups are held to. Names are kept lower-cased.
class LineRules {
 public:
  explicit LineRules(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::map<std::string, std::string>* section = nullptr;
    while (!text.empty()) {
      const size_t lf = text.find('\n');
      std::string_view line = text.substr(0, lf);
      text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
      if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      line = Trimmed(line, true, false);
      if (line.starts_with('[')) {
        line.remove_prefix(1);
        const std::string name = Lower(Trimmed(line.substr(0, line.rfind(']')), true, true));
        section = sections_.count(name) ? nullptr : &sections_[name];
        continue;
      }
      const size_t equals = line.find('=');
      if (line.starts_with(';') || line.starts_with('#') || equals == std::string_view::npos)
        continue;
      const std::string key = Lower(Trimmed(line.substr(0, equals), false, true));
      if (section && !key.empty()) {
        auto& keys = const_cast<std::map<std::string, std::string>&>(*section);
        keys.emplace(key, std::string(line.substr(equals + 1)));
      }
    }
  }

  std::optional<std::string> Find(std::string_view section, std::string_view key) const {
    const auto keys = sections_.find(Lower(section));
    if (keys == sections_.end()) return std::nullopt;
    const auto value = keys->second.find(Lower(key));
    if (value == keys->second.end()) return std::nullopt;
    return value->second;
  }

 private:
  static std::string Lower(std::string_view s) {
    std::string lower(s);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
  }
  static std::string_view Trimmed(std::string_view s, bool front, bool back) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (front && !s.empty() && blank(s.front())) s.remove_prefix(1);
    while (back && !s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
  }

  std::map<std::string, std::map<std::string, std::string>> sections_;
};

// A section of many key lines in every form the line rules allow, values of every length up to
// a few times 64 bytes, then shorter sections, the last of which ends in a CR without a LF.
std::string ManyShapedKeys() {
  std::string text = "\xEF\xBB\xBF[Messages]\n";
  const char* const breaks[] = {"\n", "\r\n"};
  for (int i = 0; i < 300; ++i) {
    const std::string key = (i % 7 == 0 ? "Msg.Mixed" : "msg") + std::to_string(i);
    const size_t length = static_cast<size_t>(i % 9 == 8 ? 60 + i % 90 : i % 41);
    const std::string value(length, static_cast<char>('a' + i % 26));
    switch (i % 9) {
      case 0:
        text += " \t" + key + " \t=" + value;
        break;  // blanks around the key
      case 1:
        text += key + "=" + value + "=" + value;
        break;  // a later "="
      case 2:
        text += "; " + key + "=commented out";
        break;
      case 3:
        text += key + " without an equals sign";
        break;
      case 4:
        text += key + "=\r" + value;
        break;  // a lone CR in the value
      case 5:
        text += key + "\rx=" + value;
        break;  // a lone CR in the key
      default:
        text += key + "=" + value;
    }
    text += breaks[i % 2];
    if (i % 50 == 0) text += "\n# a comment\n" + key + "=a later line of a key already seen\n";
  }
  text += "[Other]\nmsg1=other\n[messages]\nmsg2=a section seen before\n[Last]\n";
  for (int i = 0; i < 40; ++i) text += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
  text += "end=9\r";
  return text;
}

// Names to look up beside the keys themselves: each in another case, and texts that are no key
// of any line although they start like one.
std::vector<std::string> Lookups(const std::string& text) {
  std::vector<std::string> lookups;
  size_t at = 0;
  while (at < text.size()) {
    const size_t lf = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, lf - at);
    at = lf + 1;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || line.empty()) continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.erase(0, 1);
    if (key.empty()) continue;
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    lookups.insert(lookups.end(),
                   {key, upper, key + " ", " " + key, key + "\t", key.substr(1),
                    key.substr(0, key.size() - 1), line.substr(0, equals + 2), line, key + "\n",
                    key + "\n" + text.substr(std::min(at, text.size()), 8)});
  }
  return lookups;
}

TEST(IniDocument, LookupsInEveryOrderFindWhatTheLineRulesSay) {
  const std::string text = ManyShapedKeys();
  const LineRules rules(text);
  std::vector<std::string> lookups = Lookups(text);
  lookups.insert(lookups.end(), {"Added", "ADDED", "k3", "end"});
  std::vector<size_t> orders[4];
  for (auto& order : orders) {
    order.resize(lookups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  }
  std::reverse(orders[1].begin(), orders[1].end());
  std::mt19937 random(17);
  std::shuffle(orders[2].begin(), orders[2].end(), random);
  for (size_t i = 0; i < orders[3].size(); ++i) orders[3][i] = i / 2 + (i % 2) * (i % 5);
  const char* const sections[] = {"Messages", "MESSAGES", "Other", "Last", "Missing"};
  // Lookups in no order, as many as a few times the keys of a section, make it faster to look
  // up: a write after them, with one section edited and one not, is seen by the lookups after it.
  const LineRules written("[messages]\nadded=new\n[last]\nk3=changed");
  for (bool edited : {false, true}) {
    IniDocument document("a.lng", MemoryBytes(text));
    for (size_t o = 0; o < std::size(orders); ++o) {
      const bool writtenYet = edited && o >= 2;
      if (edited && o == 2) {
        document.WriteStored("Messages", "Added", "new");
        document.WriteStored("LAST", "K3", "changed");
      }
      for (const char* section : sections) {
        for (size_t i : orders[o]) {
          const std::string& key = lookups[std::min(i, lookups.size() - 1)];
          SCOPED_TRACE(std::string(edited ? "edited, " : "") + "order " + std::to_string(o) + ", " +
                       section + "/" + key);
          const std::optional<std::string_view> found = document.Find(section, key);
          const std::optional<std::string> expected = writtenYet && written.Find(section, key)
                                                          ? written.Find(section, key)
                                                          : rules.Find(section, key);
          ASSERT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, expected);
          if (i % 61 == 0) document.CheckInvariants();
        }
        document.CheckInvariants();
      }
    }
  }
}

// A name that spells a key of the file and goes on with a blank or an "=" is no key, even when its
// hash meets the key's in the index: among thousands of such names in files of one key some do.
TEST(IniDocument, ANameThatOnlyStartsLikeAKeyIsNoKeyWhateverItsHash) {
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    const bool blank = i % 2 == 1;
    IniDocument document("a.lng",
                         MemoryBytes("[S]\nk" + n + (blank ? " =v\n" : "=x" + n + "=v\n")));
    SCOPED_TRACE(n);
    ASSERT_EQ(document.Find("S", "K" + n + (blank ? " " : "=x" + n)), std::nullopt);
    const std::string value = blank ? "v" : "x" + n + "=v";
    ASSERT_EQ(document.Find("S", "K" + n), std::optional<std::string_view>(value));
  }
}

// A file of one layout, and what a reader must find in it: sections "Sec<s>" of keys "Key<k>"
// with values "v<s>.<k>", after `comments` comment and blank lines. With `duplicateKeys`, every
// key appears again, in capitals, with another value; with `duplicateSections`, every section
// appears again, in capitals, with keys of its own and another value of Key0.
struct Shape {
  const char* what;
  int sections;
  int keys;
  int comments;
  bool duplicateKeys = false;
  bool duplicateSections = false;
  const char* lineBreak = "\n";
};

std::string SectionName(int s) {
  return "Sec" + std::to_string(s);
}
std::string KeyName(int k) {
  return "Key" + std::to_string(k);
}
std::string ValueOf(int s, int k) {
  return "v" + std::to_string(s) + "." + std::to_string(k);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string TextOf(const Shape& shape) {
  const std::string br = shape.lineBreak;
  std::string text = "; a language file" + br;
  for (int s = 0; s < shape.sections; ++s) {
    text += "[" + SectionName(s) + "]" + br;
    for (int c = 0; c < shape.comments; ++c) text += (c % 2 ? "" : "; note") + br;
    for (int k = 0; k < shape.keys; ++k) text += KeyName(k) + "=" + ValueOf(s, k) + br;
    if (shape.duplicateKeys)
      for (int k = 0; k < shape.keys; ++k) text += Upper(KeyName(k)) + " = dup" + br;
  }
  if (shape.duplicateSections) {
    for (int s = 0; s < shape.sections; ++s)
      text += "[" + Upper(SectionName(s)) + "]" + br + "Key0=later" + br + "Extra=later" + br;
  }
  return text;
}

std::optional<std::string> Found(IniDocument& document, const std::string& section,
                                 const std::string& key) {
  const auto stored = document.Find(section, key);
  if (!stored) return std::nullopt;
  return std::string(*stored);
}

// The writes the test makes: Key0 of every section changed, a key added to every section, and
// sections the file did not have.
std::optional<std::string> Written(int s, int k) {
  if (k == 0) return "new" + std::to_string(s);
  return std::nullopt;
}

void ExpectAnswers(IniDocument& document, const Shape& shape, bool written) {
  for (int s = 0; s < shape.sections; ++s) {
    const std::string section = s % 2 ? Upper(SectionName(s)) : Lower(SectionName(s));
    for (int k = 0; k < shape.keys; ++k) {
      const std::optional<std::string> now = written ? Written(s, k) : std::nullopt;
      ASSERT_EQ(Found(document, section, s % 3 ? Lower(KeyName(k)) : KeyName(k)),
                now ? *now : ValueOf(s, k))
          << section << " " << KeyName(k);
    }
    ASSERT_EQ(Found(document, section, "Extra"), std::nullopt) << section;
    ASSERT_EQ(Found(document, section, "Added"),
              written ? std::optional<std::string>("a" + std::to_string(s)) : std::nullopt);
  }
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(Found(document, "NEW" + std::to_string(n), "k"),
              written ? std::optional<std::string>(std::to_string(n)) : std::nullopt);
  EXPECT_EQ(Found(document, "Missing", "Key0"), std::nullopt);
}

void ExpectListing(IniDocument& document, const Shape& shape) {
  std::vector<AnsiString> names;
  for (int s = 0; s < shape.sections; ++s) names.push_back(SectionName(s));
  EXPECT_EQ(document.SectionNames(), names);
  for (int s : {0, shape.sections / 2, shape.sections - 1}) {
    std::vector<std::pair<AnsiString, AnsiString>> entries;
    for (int k = 0; k < shape.keys; ++k) entries.emplace_back(KeyName(k), ValueOf(s, k));
    EXPECT_EQ(document.Entries(Upper(SectionName(s)), true), entries) << s;
  }
}

// However a file lays out its sections and keys, every lookup finds the first occurrence of its
// section and of its key, in any case; listings show each once; and the writes land where they
// belong, also once saved and read back, and when the document is read afresh.
TEST(IniDocument, EveryLayoutOfSectionsAndKeysAnswersByTheFirstOccurrence) {
  const Shape shapes[] = {
      {"many sections of one key", 3000, 1, 0},
      {"sections of as many lines as a lookup reads", 300, int{kScannedLines} - 2, 2},
      {"sections of one line more", 300, int{kScannedLines} - 1, 2},
      {"one large section", 1, 20000, 3},
      {"duplicate keys in small sections", 500, 2, 1, true},
      {"duplicate keys in large sections", 20, 100, 0, true},
      {"duplicate sections", 500, 2, 0, false, true},
      {"CRLF line breaks and comments", 300, 5, 4, false, false, "\r\n"},
  };
  // The first lookup reads as far as its section: the first one, or the last, passing all the
  // others on the way, whose keys it leaves to be indexed when they are first looked up.
  for (const Shape& shape : shapes) {
    for (const int first : {0, shape.sections - 1}) {
      SCOPED_TRACE(std::string(shape.what) + ", first lookup in section " + std::to_string(first));
      const std::string text = TextOf(shape);
      IniDocument document("a.lng", MemoryBytes(text));
      EXPECT_EQ(Found(document, SectionName(first), KeyName(0)), ValueOf(first, 0));  // read lazily
      document.CheckInvariants();
      ExpectAnswers(document, shape, false);
      document.CheckInvariants();
      ExpectListing(document, shape);
      document.CheckInvariants();

      for (int s = 0; s < shape.sections; ++s) {
        document.WriteStored(Upper(SectionName(s)), Lower(KeyName(0)), *Written(s, 0));
        document.WriteStored(SectionName(s), "Added", "a" + std::to_string(s));
      }
      for (int n = 0; n < 3; ++n)
        document.WriteStored("New" + std::to_string(n), "k", std::to_string(n));
      document.CheckInvariants();
      ExpectAnswers(document, shape, true);
      document.CheckInvariants();

      IniDocument saved("a.lng", MemoryBytes(document.Rendered()));
      ExpectAnswers(saved, shape, true);
      saved.CheckInvariants();
      const std::unique_ptr<IniDocument> restarted = document.Restarted(true);
      restarted->CheckInvariants();
      ExpectAnswers(*restarted, shape, true);
      restarted->CheckInvariants();
    }
  }
}

// The section and key of every key line of `text`, as written there, in file order: what an
// application that reads every key of a file asks for.
std::vector<std::pair<std::string, std::string>> KeysInFileOrder(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> keys;
  auto trimmed = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
      s.remove_suffix(1);
    return std::string(s);
  };
  std::string section;
  while (!text.empty()) {
    const size_t lf = std::min(text.find('\n'), text.size());
    const std::string line = trimmed(text.substr(0, lf));
    text.remove_prefix(std::min(lf + 1, text.size()));
    const size_t equals = line.find('=');
    if (line.starts_with('[')) {
      section = trimmed(line.substr(1, line.rfind(']') - 1));
    } else if (equals != std::string::npos && equals > 0 && line[0] != ';' && line[0] != '#') {
      keys.emplace_back(section, trimmed(line.substr(0, equals)));
    }
  }
  return keys;
}

// Sections of many key lines for lookups in file order: keys and values of every length around
// 64 bytes, and, by `kind`, keys met again in another case, blanks, comments, CRLF, a section met
// twice, and a last line that ends the file.
std::string FileOrderShape(int kind, int keys) {
  const std::string br = kind == 3 ? "\r\n" : "\n";
  std::string text = "[Language]" + br + "Language=English" + br;
  for (int s = 0; s < 4; ++s) {
    text += (kind == 2 && s == 1 ? "  [Form" : "[Form") + std::to_string(s) + "]" + br;
    for (int k = 0; k < keys; ++k) {
      const std::string key =
          std::string(static_cast<size_t>((k * 13) % 70), 'p') + "Key" + std::to_string(k);
      const std::string value(static_cast<size_t>((k * 29 + s) % 150),
                              static_cast<char>('a' + k % 26));
      switch (kind) {
        case 1:  // a key met again, in capitals, some lines later
          text += key + "=" + value + br;
          if (k % 7 == 6) text += Upper(key.substr(key.size() / 2)) + "=dup" + br;
          if (k % 5 == 4)
            text += Upper(std::string(static_cast<size_t>((k - 3) * 13 % 70), 'p') + "Key" +
                          std::to_string(k - 3)) +
                    "=dup" + br;
          break;
        case 2:  // blanks around keys, comments, blank lines, lines that are no key lines
          text += (k % 3 == 0 ? " \t" : "") + key + (k % 4 == 1 ? " \t= " : "=") + value + br;
          if (k % 6 == 2) text += "; " + key + "=comment" + br + br + "=no key" + br;
          if (k % 6 == 5) text += key + "x without an equals sign" + br;
          break;
        default:  // plain; with CRLF; a lone CR in a value
          text += key + "=" + value + (kind == 3 && k % 9 == 4 ? "\r" : "") + br;
      }
    }
  }
  if (kind == 4) {  // a section met twice: its later lines are no part of it
    text += "[FORM1]" + br + "Key0=later" + br + "Extra=later" + br;
    for (int k = 0; k < 20; ++k) text += "Later" + std::to_string(k) + "=x" + br;
  }
  text += "[Last]" + br;
  for (int k = 0; k < 12; ++k) text += "k" + std::to_string(k) + "=v" + std::to_string(k) + br;
  return text + "end=the last line";
}

// Lookups of every key in file order answer by the line rules: as an application reads a file,
// in capitals, twice over, from two sections taking turns, after a lookup in no order, and after
// writes made in file order.
TEST(IniDocument, LookupsOfEveryKeyInFileOrderFindWhatTheLineRulesSay) {
  struct Case {
    const char* what;
    int kind;
    int keys;
  };
  const Case cases[] = {
      {"plain", 0, 60},
      {"keys met again", 1, 60},
      {"blanks and comments", 2, 60},
      {"CRLF", 3, 60},
      {"a section met twice", 4, 60},
      {"sections of 9 lines", 0, 9},
      {"a large section", 0, 5000},
      {"a large section with keys met again", 1, 3000},
  };
  enum Order {
    kAsWritten,
    kCapitals,
    kTwice,
    kTakingTurns,
    kAfterOneInNoOrder,
    kAfterWrites,
    kNamesThatStartLikeTheKeyFirst,
  };
  for (const Case& c : cases) {
    const std::string text = FileOrderShape(c.kind, c.keys);
    const LineRules rules(text);
    std::vector<std::pair<std::string, std::string>> keys = KeysInFileOrder(text);
    for (Order order : {kAsWritten, kCapitals, kTwice, kTakingTurns, kAfterOneInNoOrder,
                        kAfterWrites, kNamesThatStartLikeTheKeyFirst}) {
      SCOPED_TRACE(std::string(c.what) + ", order " + std::to_string(order));
      IniDocument document("a.lng", MemoryBytes(text));
      std::vector<std::pair<std::string, std::string>> lookups = keys;
      if (order == kCapitals)
        for (auto& [section, key] : lookups) key = Upper(key);
      if (order == kTwice) lookups.insert(lookups.end(), keys.begin(), keys.end());
      if (order == kTakingTurns) {
        lookups.clear();
        std::vector<std::pair<std::string, std::string>> first, second;
        for (const auto& lookup : keys)
          (lookup.first == "Form1" ? first : second).push_back(lookup);
        for (size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
          if (i < first.size()) lookups.push_back(first[i]);
          if (i < second.size()) lookups.push_back(second[i]);
        }
      }
      if (order == kNamesThatStartLikeTheKeyFirst) {
        lookups.clear();
        for (const auto& [section, key] : keys) {
          for (const std::string& name :
               {key.substr(0, key.size() - 1), key + "=", key + " =", key + "\n", key + "x", key})
            lookups.emplace_back(section, name);
        }
      }
      if (order == kAfterOneInNoOrder) {
        EXPECT_EQ(Found(document, "Form2", keys[keys.size() / 2].second),
                  rules.Find("Form2", keys[keys.size() / 2].second));
      }
      std::map<std::pair<std::string, std::string>, std::string> written;
      if (order == kAfterWrites) {
        for (size_t i = 0; i < keys.size(); i += 3) {
          const std::string value = "new" + std::to_string(i);
          document.WriteStored(keys[i].first, keys[i].second, value);
          written.emplace(std::pair(Lower(keys[i].first), Lower(keys[i].second)), value);
        }
      }
      document.CheckInvariants();
      for (size_t i = 0; i < lookups.size(); ++i) {
        const auto& [section, key] = lookups[i];
        const auto write = written.find(std::pair(Lower(section), Lower(key)));
        const std::optional<std::string> expected =
            write != written.end() ? write->second : rules.Find(section, key);
        ASSERT_EQ(Found(document, section, key), expected) << section << "/" << key;
        // Now and then in the middle of the run.
        if (i % std::max<size_t>(53, lookups.size() / 8) == 0) document.CheckInvariants();
      }
      document.CheckInvariants();
    }
  }
}

// A file of section and key lines only, and what the writes to it make of it: keys keep their
// spelling and place and take their new value, a new key goes after the last key of its section,
// a new section goes last, both in the order first written; names match in any ASCII case.
struct Write {
  std::string section;
  std::string key;
  std::string value;
};

class ModelFile {
 public:
  explicit ModelFile(std::string lineBreak) : lineBreak_(std::move(lineBreak)) {}

  void Apply(const Write& w) {
    Section& section = SectionNamed(w.section);
    const auto [at, added] = section.index.emplace(Folded(w.key), section.keys.size());
    if (added) {
      section.keys.emplace_back(w.key, w.value);
    } else {
      section.keys[at->second].second = w.value;
    }
  }

  // The keys of the section named `name` and their stored values, in the order of the text.
  std::vector<std::pair<std::string, std::string>> Keys(const std::string& name) {
    return SectionNamed(name).keys;
  }

  std::string Text() const {
    std::string text;
    for (const Section& section : sections_) {
      text += "[" + section.name + "]" + lineBreak_;
      for (const auto& [key, value] : section.keys) text += key + "=" + value + lineBreak_;
    }
    return text;
  }

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::map<std::string, size_t> index;  // the position of each key, by its folded name
  };

  static std::string Folded(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }

  Section& SectionNamed(const std::string& name) {
    for (Section& section : sections_)
      if (Folded(section.name) == Folded(name)) return section;
    return sections_.emplace_back(Section{name, {}, {}});
  }

  std::string lineBreak_;
  std::vector<Section> sections_;
};

using Writes = std::vector<Write>;

// `keys` keys in each of `sections` sections named after `tag`: all keys of a section together,
// or round robin over the sections.
Writes Grid(const std::string& tag, int sections, int keys, bool roundRobin,
            const std::string& value) {
  Writes writes;
  for (int i = 0; i < sections * keys; ++i) {
    const int section = roundRobin ? i % sections : i / keys;
    const int key = roundRobin ? i / sections : i % keys;
    writes.push_back({tag + std::to_string(section), "Key" + std::to_string(key) + ".Caption",
                      value + std::to_string(i)});
  }
  return writes;
}

Writes Joined(std::initializer_list<Writes> parts) {
  Writes all;
  for (const Writes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Every `step`th write again, in another letter case and with another value.
Writes Rewritten(const Writes& writes, size_t step) {
  Writes again;
  for (size_t i = 0; i < writes.size(); i += step) {
    Write w = writes[i];
    for (char& c : w.key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    w.value = "again" + std::to_string(i);
    again.push_back(w);
  }
  return again;
}

// The writes with values that need escaping, or look as if they might, in turn.
Writes Awkward(Writes writes) {
  const char* const kinds[] = {"two\nlines",
                               "\\^marked",
                               "\\",
                               "tab\t",
                               "cr\r",
                               "",
                               " and a longer value, broken\r\nin two"};
  for (size_t i = 0; i < writes.size(); ++i) writes[i].value += kinds[i % std::size(kinds)];
  return writes;
}

// `keys` keys in a section named `name`, each followed by repeats of earlier keys of it in another
// letter case: the key just written with another value, one written long before with the same
// value, and one with another value.
Writes Repeating(const std::string& name, int keys) {
  Writes writes;
  auto key = [](int i) { return "Key" + std::to_string(i) + ".Hint"; };
  auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (int i = 0; i < keys; ++i) {
    writes.push_back({name, key(i), "v" + std::to_string(i)});
    if (i % 3 == 0) writes.push_back({name, upper(key(i)), "right after" + std::to_string(i)});
    if (i % 5 == 0) writes.push_back({name, upper(key(i / 2)), writes[writes.size() - 1].value});
    if (i % 7 == 0) writes.push_back({name, upper(key(i / 2)), "far after" + std::to_string(i)});
  }
  return writes;
}

// A save of many keys renders what the rules make of the writes, whichever order they come in:
// into sections the file did not have, into its own sections, both interleaved, and again; a
// write of a value renders what a write of its stored form does.
TEST(IniDocument, ManyWritesRenderWhatTheLineRulesMakeOfThemInAnyOrder) {
  const Writes bySection = Grid("Form", 40, 120, false, "v");
  const Writes roundRobin = Grid("Form", 40, 120, true, "v");
  const Writes intoFile = Grid("Old", 12, 150, true, "n");
  const Writes repeating =
      Joined({Repeating("R1", 400), Repeating("R2", 30), Repeating("R3", 900)});
  const struct {
    const char* what;
    Writes original;  // what the file holds
    Writes writes;
    const char* lineBreak;
  } cases[] = {
      {"new sections, one after the other", {}, bySection, "\n"},
      {"new sections, round robin", {}, roundRobin, "\n"},
      {"new sections, then every seventh key again",
       {},
       Joined({bySection, Rewritten(bySection, 7)}),
       "\n"},
      {"new sections and back to an earlier one",
       {},
       Joined({Grid("A", 1, 50, false, "a"), Grid("B", 1, 50, false, "b"),
               Grid("A", 1, 80, false, "c")}),
       "\n"},
      {"the file's sections and new ones interleaved", Grid("Old", 12, 5, false, "o"),
       Joined({intoFile, bySection, Rewritten(intoFile, 5), Grid("Old", 12, 3, false, "changed")}),
       "\n"},
      {"the same in a CRLF file", Grid("Old", 12, 5, false, "o"),
       Joined({intoFile, roundRobin, Rewritten(roundRobin, 3)}), "\r\n"},
      {"keys that begin like others, and again in another case",
       {},
       {{"P", "ab", "1"},
        {"P", "a", "2"},
        {"P", "abc", "3"},
        {"P", "AB", "4"},
        {"p", "A", "2"},
        {"P", "b", "5"}},
       "\n"},
      {"new sections with repeats right after and far after", {}, repeating, "\n"},
      {"the same, then back to the first after another section",
       {},
       Joined({repeating, Grid("R1", 1, 20, false, "back"), Repeating("R1", 10)}),
       "\n"},
      {"one new section of many keys, and every third again",
       {},
       Joined({Grid("Big", 1, 6000, false, "v"), Rewritten(Grid("Big", 1, 6000, false, "v"), 3)}),
       "\n"},
      {"values to escape, new sections and the file's", Grid("Old", 12, 5, false, "o"),
       Awkward(Joined({bySection, intoFile, Rewritten(bySection, 5), Rewritten(intoFile, 4)})),
       "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModelFile model(c.lineBreak);
    for (const auto& w : c.original) model.Apply(w);
    IniDocument stored("a.lng", MemoryBytes(model.Text()));
    IniDocument valued("a.lng", MemoryBytes(model.Text()));
    for (size_t i = 0; i < c.writes.size(); ++i) {
      const Write& w = c.writes[i];
      const std::string storedForm = EncodeIniValue(w.value);
      stored.WriteStored(w.section, w.key, storedForm);
      valued.WriteValue(w.section, w.key, w.value);
      model.Apply({w.section, w.key, storedForm});
      // Now and then a lookup or a listing of the section mid-way, before more writes go there.
      if (i % 97 == 0) {
        stored.CheckInvariants();
        valued.CheckInvariants();
        ASSERT_EQ(valued.Find(w.section, Lower(w.key)), std::optional<std::string_view>(storedForm))
            << w.section << "/" << w.key;
        valued.CheckInvariants();
      }
      if (i % 499 == 0) {
        std::vector<std::pair<AnsiString, AnsiString>> expected;
        for (const auto& [key, form] : model.Keys(w.section))
          expected.emplace_back(key, DecodeIniValue(form));
        ASSERT_EQ(valued.Entries(w.section, true), expected) << w.section;
      }
    }
    stored.CheckInvariants();
    valued.CheckInvariants();
    EXPECT_TRUE(stored.Rendered() == model.Text());
    EXPECT_TRUE(valued.Rendered() == model.Text());
    const std::unique_ptr<IniDocument> reread = valued.RereadWithPendingWrites();
    reread->CheckInvariants();
    EXPECT_TRUE(reread->Rendered() == model.Text());
    std::map<std::string, std::string> sections;  // a spelling of each, by its folded name
    for (const auto& w : c.writes) sections.emplace(Lower(w.section), w.section);
    for (IniDocument* document : {&stored, &valued}) {
      for (const auto& [folded, section] : sections) {
        std::vector<std::pair<AnsiString, AnsiString>> expected;
        for (const auto& [key, storedForm] : model.Keys(section)) {
          ASSERT_EQ(document->Find(section, Lower(key)),
                    std::optional<std::string_view>(storedForm))
              << section << "/" << key;
          expected.emplace_back(key, DecodeIniValue(storedForm));
        }
        ASSERT_EQ(document->Entries(section, true), expected) << section;
      }
      document->CheckInvariants();
    }
  }
}

// A key that begins another is another key, even where the index puts both in one place and they
// have the same value: a key found whose hash has the lowest and the highest byte of the other's,
// both written into a new section while its lines are unbroken and after they are recorded.
TEST(IniDocument, AKeyThatBeginsAnotherIsAnotherKeyWhereverTheirHashesMeet) {
  const std::string shorter = "Key";
  const uint64_t hash = lexora::ini::FoldedHash(shorter);
  auto meets = [&](uint64_t other) {
    return static_cast<uint8_t>(other) == static_cast<uint8_t>(hash) && other >> 56 == hash >> 56;
  };
  std::string longer;
  for (int i = 0; longer.empty(); ++i) {
    const std::string candidate = shorter + "." + std::to_string(i);
    if (meets(lexora::ini::FoldedHash(candidate))) longer = candidate;
  }
  for (bool recorded : {false, true}) {
    SCOPED_TRACE(recorded ? "recorded" : "unbroken");
    IniDocument document("a.lng", MemoryBytes(""));
    document.WriteStored("S", longer, "1");
    if (recorded) document.WriteStored("T", "t", "0");
    document.WriteStored("S", shorter, "1");  // the value of the other
    document.WriteStored("S", Lower(longer), "3");
    EXPECT_EQ(document.Rendered(),
              "[S]\n" + longer + "=3\n" + shorter + "=1\n" + (recorded ? "[T]\nt=0\n" : ""));
    EXPECT_EQ(document.Find("S", shorter), std::optional<std::string_view>("1"));
  }
}

// The added text of a large new file has its pages made present ahead of its end, a step at a
// time: that is advice only, and where the system refuses it every byte is there all the same.
TEST(IniDocument, TheAddedTextOfALargeFileIsMadePresentAheadAndARefusalLosesNothing) {
  const std::string value(200, 'v');
  std::string expected;
  for (int s = 0; s < 50; ++s) {
    expected += "[S" + std::to_string(s) + "]\n";
    for (int k = 0; k < 1000; ++k) expected += "K" + std::to_string(k) + "=" + value + "\n";
  }
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "done");
    lexora::FaultInjectingFileOps ops;
    lexora::ScopedFileOps scope(ops);
    if (refused) {
      ops.Arm(lexora::FileFault{1, ENOMEM, true, lexora::FileOp::PopulateMemory});
    } else {
      ops.Arm(lexora::FileFault{1L << 40, EIO, false, lexora::FileOp::PopulateMemory});
    }
    {
      IniDocument document("a.lng", MemoryBytes(""));
      for (int s = 0; s < 50; ++s)
        for (int k = 0; k < 1000; ++k)
          document.WriteStored("S" + std::to_string(s), "K" + std::to_string(k), value);
      EXPECT_TRUE(document.Rendered() == expected);
    }
    // 2 MB at a time over the 10 MB of text, from where it took a mapping of its own; counted
    // once the document is gone, as the pages are made present from a thread of its own.
    EXPECT_GE(ops.Operations(), 4);
    EXPECT_EQ(ops.Failures(), refused ? ops.Operations() : 0);
  }
}

// A file of so many sections that its bytes, its sections and their index each take mappings of
// their own, and grow: whichever mapping or growth of one is refused, the lookup that needed it
// raises, and once memory is there again every section is there once, with its key, and a write
// lands in its place.
TEST(IniDocument, AMappingRefusedWhileSectionsAreReadLosesAndDoublesNothing) {
  const Shape shape{"sections that take mappings", 100'000, 1, 0};
  const std::string text = TextOf(shape);
  for (const lexora::FileOp op : {lexora::FileOp::MapMemory, lexora::FileOp::RemapMemory}) {
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(op == lexora::FileOp::MapMemory ? "map " : "remap ") +
                   std::to_string(nth));
      lexora::FaultInjectingFileOps faults;
      lexora::ScopedFileOps use(faults);
      IniDocument document("a.lng", MemoryBytes(text));
      faults.Arm({.nth = nth, .error = ENOMEM, .only = op});
      const std::string last = SectionName(shape.sections - 1);
      bool refused = false;
      try {
        document.Find(last, "Key0");
      } catch (const std::bad_alloc&) {
        refused = true;
      }
      faults.Disarm();
      if (!refused) {
        EXPECT_GT(nth, 1) << "no mapping at all";
        break;
      }
      for (int s = shape.sections - 1; s >= 0; --s)
        ASSERT_EQ(Found(document, SectionName(s), "Key0"), ValueOf(s, 0)) << s;
      ExpectListing(document, shape);
      document.WriteStored(SectionName(7), "Key0", "new");
      std::string expected = text;
      expected.replace(expected.find("=" + ValueOf(7, 0)) + 1, ValueOf(7, 0).size(), "new");
      ASSERT_TRUE(document.Rendered() == expected);
    }
  }
}

// Writes to a section of the file and to a new one, so many that their index and their text take
// mappings of their own and grow: whichever mapping is refused, the write that needed it raises
// and, written again once memory is there, is in the saved text once, with its value.
TEST(IniDocument, AMappingRefusedWhileKeysAreWrittenLosesAndDoublesNothing) {
  const std::string text = "[Old]\nKeep=1\n";
  constexpr int kKeys = 150'000;
  for (const lexora::FileOp op : {lexora::FileOp::MapMemory, lexora::FileOp::RemapMemory}) {
    for (const char* section : {"Old", "New"}) {
      for (long nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(op == lexora::FileOp::MapMemory ? "map " : "remap ") +
                     std::to_string(nth) + " in " + section);
        lexora::FaultInjectingFileOps faults;
        lexora::ScopedFileOps use(faults);
        IniDocument document("a.lng", MemoryBytes(text));
        faults.Arm({.nth = nth, .error = ENOMEM, .only = op});
        bool refused = false;
        for (int k = 0; k < kKeys; ++k) {
          const std::string key = "K" + std::to_string(k);
          try {
            document.WriteStored(section, key, std::to_string(k));
          } catch (const std::bad_alloc&) {
            refused = true;
            faults.Disarm();
            document.WriteStored(section, key, std::to_string(k));
          }
        }
        faults.Disarm();
        if (!refused) {
          EXPECT_GT(nth, 1) << "no mapping at all";
          break;
        }
        std::string expected = text + (std::string(section) == "New" ? "[New]\n" : "");
        for (int k = 0; k < kKeys; ++k)
          expected += "K" + std::to_string(k) + "=" + std::to_string(k) + "\n";
        ASSERT_TRUE(document.Rendered() == expected);
      }
    }
  }
}

// The first lookup in a section still being read answers from the lines read so far, by the
// first key line of its key, and reads no further than the chunk that ends that line: whatever
// chunk a line starts or ends in, a repeat later in the section or in a later occurrence of the
// section's name, blanks, comments or a CRLF, and a key that is not there reads the section
// whole and finds nothing. The body's first key, with which lookups in file order start, reads
// the section whole.
TEST(IniDocument, AFirstLookupInASectionBeingReadFindsTheFirstKeyLineAndReadsNoFurther) {
  std::string text = "[Header]\nLanguage=x\n[Big]\n";
  constexpr int kKeys = 3000;
  for (int k = 0; k < kKeys; ++k) {
    const std::string lineBreak = k % 7 == 3 ? "\r\n" : "\n";
    if (k % 11 == 5) text += "; comment=" + std::to_string(k) + lineBreak;
    text += (k % 13 == 4 ? "  " : "") + std::string(k % 5 == 0 ? "KEY" : "key") +
            std::to_string(k) + std::string(static_cast<size_t>(k % 3), ' ') + "=value" +
            std::to_string(k) + std::string(static_cast<size_t>(k % 29), '.') + lineBreak;
    if (k % 17 == 9) text += "key" + std::to_string(k / 2) + "=repeat" + lineBreak;
  }
  text += "[Next]\nkey1=next\nonlyNext=1\n[big]\nkey2=second occurrence\nonlyLater=1\n";
  const LineRules rules(text);
  std::vector<std::string> probes = {"onlyNext", "onlyLater", "missing", "KEY0"};
  for (int k = 0; k < kKeys; k += 37) probes.push_back("key" + std::to_string(k));
  probes.push_back("key" + std::to_string(kKeys - 1));
  for (const std::string& probe : probes) {
    SCOPED_TRACE(probe);
    Script script{{text}, {}, false};
    IniDocument document("a.lng", std::make_unique<ScriptedSource>(script, 0));
    const std::optional<std::string_view> found = document.Find("BIG", probe);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, rules.Find("Big", probe));
    size_t read = 0;
    for (const size_t count : script.reads) read += count;
    const size_t line = text.find("\n" + probe + "=");
    if (found && probe != "KEY0" && line != std::string::npos && line < text.find("[Next]")) {
      const size_t lineEnd = text.find('\n', line + 1);
      EXPECT_LT(read - script.reads.back(), lineEnd + 1) << "a chunk more than needed";
    }
    document.CheckInvariants();
  }
}

// A lookup that reads on to the last section passes the others by their line breaks, 64 bytes at
// a time: a section line is found wherever it lies in those bytes and in the chunks read, also
// after blanks, and nothing else is taken for one.
TEST(IniDocument, ALookupThatPassesSectionsFindsEachOfThemWhereverItLies) {
  std::string text = "[First]\nk=v\n";
  const char* const lines[] = {
      "key=[not a section]", ";[a comment]", "#[another]", "", "\r", "x[=y",
      "=[empty key]",        "plain text [", "k2 = v2"};
  constexpr int kSections = 120;
  for (int s = 0; s < kSections; ++s) {
    const std::string name = "S" + std::to_string(s);
    const std::string lineBreak = s % 3 == 0 ? "\r\n" : "\n";
    text += (s % 4 == 1 ? " \t[" : "[") + name + "]" + lineBreak;
    for (int l = 0; l < 10 + s % 23; ++l) {
      text += std::string(static_cast<size_t>((s * 7 + l) % 61), 'p') + "k" + std::to_string(l) +
              "=" + name + "." + std::to_string(l) + lineBreak;
      text += std::string(lines[(s + l) % std::size(lines)]) + lineBreak;
    }
    if (s % 5 == 2) text += "  indented=" + name + lineBreak;
  }
  text += "[Last]\nk=last";
  const LineRules rules(text);
  for (const bool lastFirst : {true, false}) {
    IniDocument document("a.lng", MemoryBytes(text));
    if (lastFirst) {
      EXPECT_EQ(document.Find("last", "K"), std::optional<std::string_view>("last"));
    }
    for (int round = 0; round < 3; ++round) {
      for (int n = kSections - 1; n >= 0; --n) {
        const int s = (n * 37 + round) % kSections;
        const std::string section = "s" + std::to_string(s);
        auto keyOfLine = [&](int l) {
          return std::string(static_cast<size_t>((s * 7 + l) % 61), 'P') + "K" + std::to_string(l);
        };
        const std::string probes[] = {"k2",
                                      "indented",
                                      "key",
                                      "x[",
                                      keyOfLine(0),
                                      keyOfLine(9),
                                      keyOfLine(9 + s % 23),
                                      keyOfLine(10 + s % 23)};
        for (const std::string& probe : probes) {
          SCOPED_TRACE(section + "/" + probe);
          const auto found = document.Find(section, probe);
          ASSERT_EQ(found ? std::optional<std::string>(*found) : std::nullopt,
                    rules.Find(section, probe));
        }
      }
    }
    std::vector<AnsiString> names{"First"};
    for (int s = 0; s < kSections; ++s) names.push_back("S" + std::to_string(s));
    names.push_back("Last");
    EXPECT_EQ(document.SectionNames(), names);
  }
  // The first read ends within a section line, a long one, at many of its bytes and before it.
  const std::string target = "Target" + std::string(150, 't');
  for (size_t before : {0, 1, 2, 3, 5, 8, 13, 40, 64, 65, 66, 100, 155, 156, 157, 158}) {
    std::string head = "[First]\n";
    for (int l = 0; l < 20; ++l)
      head += "filler" + std::to_string(l) + "=" + std::string(100, 'f') + "\n";
    head += std::string(lexora::ini::kFirstChunk - before - head.size() - 1, 'x') + "\n";
    for (const std::string& cut : {"[" + target + "]", "p[" + target + "] is text"}) {
      const std::string file = head + cut + "\nk=t\n[Target]\nk=u\n";
      SCOPED_TRACE(std::to_string(before) + " " + cut.substr(0, 2));
      IniDocument document("a.lng", MemoryBytes(file));
      const bool section = cut.starts_with("[");
      EXPECT_EQ(document.Find(section ? target : "Target", "K"),
                std::optional<std::string_view>(section ? "t" : "u"));
      EXPECT_EQ(document.Find("first", "FILLER19"),
                std::optional<std::string_view>(std::string(100, 'f')));
      const std::vector<AnsiString> names = section
                                                ? std::vector<AnsiString>{"First", target, "Target"}
                                                : std::vector<AnsiString>{"First", "Target"};
      EXPECT_EQ(document.SectionNames(), names);
    }
  }
}

}  // namespace
