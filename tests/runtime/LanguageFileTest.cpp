/*
 * Checks the helpers of LanguageFile for names, plural keys, captions and the display name in a
 * file's header. Name keys are held against the lookup of TIniFile itself, and plural keys are
 * written and read back. The fixture for display names rewrites one german.lng, settles it, saves
 * it and reads the result from disk again. The last test makes reading fail, to see that the error
 * reaches the caller and the file keeps its content.
 */
#include "LanguageFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "ThrownMessage.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/IniFiles.h"

namespace {

// Two names have one key exactly when TIniFile finds a value written under one by the other.
TEST(NameKey, IsEqualExactlyForTheNamesTIniFileTakesForTheSame) {
  struct Case {
    std::string written, looked;
  };
  // Only ASCII letters are folded: "été" and "ÉTÉ" in UTF-8 stay two names, just like the single
  // Latin-1 bytes.
  const Case cases[] = {
      {"MainForm", "MAINFORM"},
      {"mainform", "MainForm"},
      {"Save.Caption", "save.caption"},
      {"A_b", "a_B"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"},
      {"Name1", "Name2"},
      {"Abc", "Ab"},
      {"Item-1", "ITEM-1"},
      {"\xe4", "\xc4"},  // Latin-1 bytes are no ASCII letters
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written + " / " + c.looked);
    const std::string path = dir / "names.lng";
    dir.Put("names.lng", "");
    {
      // The name is written both as a key and as a section, and the block ends before the file is
      // opened again, so the lookups below work on what was saved.
      TIniFile ini(path);
      ini.WriteString("S", c.written, "v");
      ini.WriteString(c.written, "k", "v");
      ini.UpdateFile();
    }
    TIniFile ini(path);
    const bool same = LanguageFile::NameKey(c.written) == LanguageFile::NameKey(c.looked);
    // No expected value stands in the table: TIniFile is the reference, and the key has to agree
    // with it for keys and sections alike.
    EXPECT_EQ(ini.ValueExists("S", c.looked), same);
    EXPECT_EQ(ini.SectionExists(c.looked), same);
  }
}

TEST(PluralFormKey, ReadsBackTheKeysItWritesAndNoOthers) {
  for (int form = 0; form < 12; ++form) {
    const AnsiString key = LanguageFile::PluralFormKey("Notes", form);
    const auto read = LanguageFile::ReadPluralFormKey(key);
    ASSERT_TRUE(read) << key;
    EXPECT_EQ(read->Id, "Notes");
    EXPECT_EQ(read->Form, form);
  }
  EXPECT_EQ(LanguageFile::PluralFormKey("Notes", 2), "Notes[2]");
  // Only the last pair of brackets is the form number; earlier ones belong to the id.
  const auto nested = LanguageFile::ReadPluralFormKey("A[b][3]");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->Id, "A[b]");
  EXPECT_EQ(nested->Form, 3);
  // A form number has a single spelling, so signs, leading zeros and trailing text are refused, as
  // are an empty id and a number as large as 100.
  for (const char* other : {"Notes", "Notes[]", "[0]", "Notes[01]", "Notes[-1]", "Notes[+1]",
                            "Notes[100]", "Notes[1", "Notes[1] ", "Notes[a]", "Notes(1)"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(LanguageFile::ReadPluralFormKey(other));
  }
}

TEST(ShowCaption, ShowsWhatACaptionShowsAndWhichCharactersItMarks) {
  struct Case {
    std::string caption, shown;
    // start and end are byte offsets into the shown text, end exclusive, and both are -1 if
    // nothing is marked. A marked "Ü" runs from 0 to 2, as it takes two bytes in UTF-8.
    int start, end, marks;
  };
  // In "&&&Both" the first two signs show one "&" and the third marks the "B" at offset 1. With
  // two marks, as in "&One &Two", the offsets belong to the first. An "&" at the very end shows
  // nothing and marks nothing.
  const Case cases[] = {
      {"&Save", "Save", 0, 1, 1},
      {"E&xit", "Exit", 1, 2, 1},
      {"Fish && Chips", "Fish & Chips", -1, -1, 0},
      {"&&&Both", "&Both", 1, 2, 1},
      {"Trailing&", "Trailing", -1, -1, 0},
      {"&Trailing&", "Trailing", 0, 1, 1},
      {"Trailing&&", "Trailing&", -1, -1, 0},
      {"&\xc3\x9c"
       "ber",
       "\xc3\x9c"
       "ber",
       0, 2, 1},
      {"&\xe2\x82\xac", "\xe2\x82\xac", 0, 3, 1},
      {"&\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!", 0, 4, 1},
      {"&One &Two", "One Two", 0, 1, 2},
      {"&", "", -1, -1, 0},
      {"", "", -1, -1, 0},
      {"None", "None", -1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const LanguageFile::TShownCaption shown = LanguageFile::ShowCaption(c.caption);
    EXPECT_EQ(shown.Text, c.shown);
    EXPECT_EQ(shown.AcceleratorStart, c.start);
    EXPECT_EQ(shown.AcceleratorEnd, c.end);
    EXPECT_EQ(shown.Marks, c.marks);
  }
}

class SettleDisplayNameTest : public ::testing::Test {
 protected:
  // The header line of the file after settling.
  std::string Settled(const std::string& content) {
    dir.Put("german.lng", content);
    TIniFile ini(dir / "german.lng");
    LanguageFile::SettleDisplayName(ini, dir / "german.lng");
    ini.UpdateFile();
    // A new TIniFile reads what was saved, and "(none)" would tell a missing key from an empty
    // one.
    return TIniFile(dir / "german.lng").ReadString("Language", "Language", "(none)");
  }

  TempDir dir;
};

TEST_F(SettleDisplayNameTest, KeepsTheFilesDisplayNameOrElseTakesTheFileName) {
  EXPECT_EQ(Settled("[Language]\nLanguage=Deutsch\n"), "Deutsch");
  EXPECT_EQ(Settled("[language]\nLANGUAGE=Deutsch\n"), "Deutsch");
  EXPECT_EQ(Settled("[Language]\nLanguage=\n"), "german.lng");
  EXPECT_EQ(Settled("[Messages]\nWelcome=Hallo\n"), "german.lng");
  EXPECT_EQ(Settled(""), "german.lng");
}

TEST_F(SettleDisplayNameTest, AnUnreadableHeaderRaisesAndWritesNothing) {
  dir.Put("german.lng", "[Language]\nLanguage=Deutsch\n");
  lexora::FaultInjectingFileOps faults;
  // Declared after `faults`, so it is destroyed first and does not outlast the object it refers
  // to.
  lexora::ScopedFileOps use(faults);
  // From the first read on, each ReadAt fails with EIO; other file operations are not touched.
  faults.Arm({.nth = 1, .error = EIO, .everyLater = true, .only = lexora::FileOp::ReadAt});
  // Constructed outside ThrownMessage, so the failed read has to surface in SettleDisplayName,
  // with the path in front of the system's text.
  TIniFile ini(dir / "german.lng");
  EXPECT_EQ(
      ThrownMessage<EInOutError>([&] { LanguageFile::SettleDisplayName(ini, dir / "german.lng"); }),
      dir / "german.lng" + ": " + std::strerror(EIO));
  faults.Disarm();
  EXPECT_EQ(dir.Get("german.lng"), "[Language]\nLanguage=Deutsch\n");
}

}  // namespace
