// TQLexora::Message(id, n): the plural forms of a message by the open language file's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

#include "QLexora.h"
#include "TempDir.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"

namespace {

// Each index is a form number of the Russian rule, such as 21 for form 0, 22 for form 1 and 5 for
// form 2. The section has no plain Notes key, so a lookup that tries only that key ends at the id.
const char kRussianNotes[] =
    "[Messages]\nNotes[0]=%d заметка\nNotes[1]=%d заметки\nNotes[2]=%d заметок\n";

class QLexoraPluralTest : public ::testing::Test {
 protected:
  // Switches a fresh component to a file of `header` lines and `messages`.
  TQLexora& Open(const AnsiString& header, const AnsiString& messages) {
    // The header has to stand before the first section of `messages`, or its Locale and
    // Plural-Forms lines would land outside [Language]. A test may call this repeatedly: it
    // overwrites the same x.lng, and setting the same language again opens the new contents.
    WriteWholeFile(dir.File("x.lng"), "[Language]\nLanguage=X\n" + header + messages);
    lexora.SetDirectory(dir.Folder());
    lexora.SetLanguage("x.lng");
    return lexora;
  }

  TempDir dir;
  TQLexora lexora{nullptr};
};

TEST_F(QLexoraPluralTest, RussianTakesEachOfItsThreeFormsByTheCount) {
  Open("Locale=ru-RU\n", kRussianNotes);
  // The last two digits decide: 21 takes form 0, but 111 ends in 11 and takes form 2. Negative
  // counts go by their magnitude, so -22 reads like 22. LLONG_MIN is the edge case, as its
  // magnitude does not fit in a long long; it ends in 08 and LLONG_MAX in 07, so both take form 2.
  const std::pair<long long, const char*> cases[] = {
      {1, "%d заметка"},  {2, "%d заметки"},   {5, "%d заметок"},         {11, "%d заметок"},
      {21, "%d заметка"}, {22, "%d заметки"},  {111, "%d заметок"},       {0, "%d заметок"},
      {-1, "%d заметка"}, {-22, "%d заметки"}, {LLONG_MIN, "%d заметок"}, {LLONG_MAX, "%d заметок"},
  };
  for (const auto& [n, text] : cases) {
    SCOPED_TRACE(n);
    EXPECT_EQ(lexora.Message("Notes", n), text);
    EXPECT_EQ(lexora.Message(std::string_view("Notes"), n), text);
    EXPECT_EQ(lexora.Message(AnsiString("NOTES"), n), text);
  }
}

struct RuleCase {
  const char* Header;
  std::vector<std::pair<long long, const char*>> Texts;
};

TEST_F(QLexoraPluralTest, TheFilesPluralFormsOverrideItsLocaleAndABadOneNeverRaises) {
  const char* forms = "[Messages]\nN[0]=zero\nN[1]=one\nN[2]=two\n";
  // The texts name the form index, not the count. With plural=n > 1, count 1 gives 0 and so
  // "zero". A rule that can exceed its nplurals or does not parse gives way to the locale: under
  // plural=n a count of 1 would read "one", but Russian gives "zero". With no usable rule or
  // locale, 1 takes form 0 and the other counts listed take form 1.
  const RuleCase cases[] = {
      {"Locale=ru\nPlural-Forms=nplurals=2; plural=n > 1;\n", {{1, "zero"}, {2, "one"}}},
      {"Locale=ru\nPlural-Forms=nplurals=2; plural=n;\n", {{1, "zero"}, {2, "one"}, {5, "two"}}},
      {"Locale=ru\nPlural-Forms=nplurals=2; plural=(((n;\n", {{21, "zero"}, {5, "two"}}},
      {"Plural-Forms=nplurals=9; plural=n%9;\n", {{1, "zero"}, {0, "one"}, {5, "one"}}},
      {"Locale=ja\n", {{1, "zero"}, {5, "zero"}}},
      {"Locale=fr\n", {{0, "zero"}, {1, "zero"}, {2, "one"}}},
      {"", {{1, "zero"}, {0, "one"}, {2, "one"}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.Header);
    Open(c.Header, forms);
    for (const auto& [n, text] : c.Texts) EXPECT_EQ(lexora.Message("N", n), text) << n;
  }
}

TEST_F(QLexoraPluralTest, AFormComesFirstThenAPlainKeyForEveryCountThenTheId) {
  Open("Locale=ru\n",
       "[Messages]\n"
       "Made[0]=one\nMade[1]=few\nMade[2]=many\nMade=plain, not used where a form is\n"
       "Half[0]=one\nHalf=plain for the missing forms\n"
       "Plain=not plural yet\n"
       "Empty[0]=\n");
  struct Case {
    const char* Id;
    long long N;
    const char* Text;
  };
  // Count 2 asks for Half[1], which is absent, so the plain Half answers. Empty[0] exists without
  // text and counts as found, while count 5 finds neither Empty[2] nor Empty and falls back to the
  // id.
  const Case cases[] = {
      {"Made", 1, "one"},
      {"Made", 5, "many"},
      {"Half", 1, "one"},
      {"Half", 2, "plain for the missing forms"},
      {"Plain", 1, "not plural yet"},
      {"Plain", 5, "not plural yet"},
      {"Empty", 1, ""},
      {"Empty", 5, "Empty"},
      {"Missing", 1, "Missing"},
      {"Made[0]", 5, "one"},  // an id like a form key is a plain key like any other
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Id) + " " + std::to_string(c.N));
    EXPECT_EQ(lexora.Message(c.Id, c.N), c.Text);
  }
}

TEST_F(QLexoraPluralTest, MessageWithoutACountReadsOnlyThePlainKeyAsBefore) {
  Open("Locale=ru\n", kRussianNotes);
  EXPECT_EQ(lexora.Message("Notes"), "Notes");
  EXPECT_EQ(lexora.Message("Notes[0]"), "%d заметка");
}

TEST_F(QLexoraPluralTest, TheRuleIsTakenWhenTheFileIsOpened) {
  Open("Locale=ru\n", kRussianNotes);
  {
    TIniFile sameFile(dir.File("x.lng"));  // shares the open file's document
    sameFile.WriteString("Language", "Plural-Forms", "nplurals=1; plural=0;");
    sameFile.UpdateFile();
  }
  EXPECT_EQ(lexora.Message("Notes", 5), "%d заметок") << "the rule found at the switch";
  // Reading the file again picks up plural=0, so count 5 moves from form 2 to form 0.
  lexora.ReadLng();
  EXPECT_EQ(lexora.Message("Notes", 5), "%d заметка");
}

TEST_F(QLexoraPluralTest, AFreshComponentGivesTheIdAndTouchesNoFile) {
  // The probe is installed before the component is built, so file access by the constructor would
  // be logged too.
  lexora::FaultInjectingFileOps probe;
  lexora::ScopedFileOps use(probe);
  TQLexora fresh(nullptr);
  EXPECT_EQ(fresh.Message("Notes", 5), "Notes");
  EXPECT_TRUE(probe.Log().empty());
}

// A large Messages section is read only as far as the form asked for, as far as a plain message
// beside it: a plural message of a fresh process costs what a plain one costs.
TEST_F(QLexoraPluralTest, TheFirstPluralMessageReadsTheFileNoFurtherThanAPlainOneBesideIt) {
  AnsiString messages = "[Messages]\n";
  for (int i = 0; i < 20'000; ++i) {
    // The wanted keys follow 300 other messages and precede 19,700 more, so a lookup that reads on
    // to the end of the section shows up as extra reads.
    if (i == 300) messages += "Notes[0]=%d note\nNotes[1]=%d notes\nPlain=plain\n";
    messages += "Message" + std::to_string(i) + "=text " + std::to_string(i) + "\n";
  }
  WriteWholeFile(dir.File("x.lng"), "[Language]\nLanguage=X\nLocale=en\n" + messages);
  auto readsOfTheFirst = [&](const std::function<AnsiString(TQLexora&)>& message,
                             const char* expected) {
    TQLexora fresh(nullptr);
    fresh.SetDirectory(dir.Folder());
    fresh.SetLanguage("x.lng");
    // The probe starts after the switch, so only reads made by the message itself are counted.
    lexora::FaultInjectingFileOps probe;
    lexora::ScopedFileOps use(probe);
    EXPECT_EQ(message(fresh), expected);
    return std::count(probe.Log().begin(), probe.Log().end(), lexora::FileOp::ReadAt);
  };
  const auto plain = readsOfTheFirst([](TQLexora& l) { return l.Message("Plain"); }, "plain");
  for (const long long n : {1, 2}) {
    SCOPED_TRACE(n);
    const auto plural = readsOfTheFirst([n](TQLexora& l) { return l.Message("Notes", n); },
                                        n == 1 ? "%d note" : "%d notes");
    EXPECT_LE(plural, plain);
  }
}

TEST_F(QLexoraPluralTest, AMissingFileGivesTheId) {
  lexora.SetDirectory(dir.Folder());
  lexora.SetLanguage("missing.lng");
  EXPECT_EQ(lexora.Message("Notes", 2), "Notes");
}

}  // namespace
