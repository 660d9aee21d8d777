// The INI document driven directly from bytes in memory or from a scripted source: how far it
// reads, what it does with a chunk of another version, and what a save would write, without a
// file on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ini/ByteSource.h"
#include "ini/Document.h"
#include "vcl/IniFiles.h"

namespace {

using lexora::ini::ByteSource;
using lexora::ini::IniDocument;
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

  lexora::ini::SourceStart Start() override { return {0, Bytes().size()}; }
  ssize_t Read(char* buffer, size_t size) override {
    const size_t count = std::min(size, Bytes().size() - at_);
    script_.reads.push_back(count);
    std::memcpy(buffer, Bytes().data() + at_, count);
    at_ += count;
    return static_cast<ssize_t>(count);
  }
  void Stop() override {}
  bool Changed() const override { return script_.changed && version_ + 1 < script_.versions.size(); }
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

}  // namespace
