// Bringing a translation up to date with its base, and removing keys from a file's text.
#include "Update.h"

#include <gtest/gtest.h>

#include "KeyRemoval.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "TranslationState.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/Classes.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"

using namespace translate;

namespace {

std::string Record(const std::string& value, const std::string& base) {
  return FormatStateEntry({false, BaseRecord{ValueHash(value), base}});
}

class UpdateTest : public ::testing::Test {
 protected:
  UpdateSummary Update(const UpdateOptions& options = {}) {
    UpdatePlan plan = PlanUpdate(dir / "en.lng", dir / "de.lng", options);
    ApplyUpdate(plan);
    return plan.summary;
  }
  TempDir dir;
};

TEST_F(UpdateTest, AddsNewTextsMarksObsoleteKeysAndRecordsBaseTextsKeepingEveryOtherByte) {
  dir.Put("en.lng",
          "[Language]\nLanguage=English\n[Messages]\nSaved=Saved.\n"
          "[Form]\nOpen.Caption=Open\nCancel.Caption=Cancel\nNew.Caption=New\nHint.Hint=\n");
  // A byte-order mark, CRLF line breaks, comments, a blank before "=", an ignored line.
  const std::string de =
      "\xEF\xBB\xBF; Deutsch\r\n[Language]\r\nLanguage=Deutsch\r\n\r\n[Form]\r\n"
      "Open.Caption = \xC3\x96"
      "ffnen\r\n# checked\r\nCancel.Caption=Abbrechen\r\nstray text\r\n"
      "Gone.Caption=Weg\r\nEmpty.Caption=";
  dir.Put("de.lng", de);
  UpdateSummary summary = Update();
  EXPECT_EQ(summary.added, 2u);  // Messages/Saved, Form/New.Caption; Hint.Hint has no text
  EXPECT_EQ(summary.obsolete, 2u);
  EXPECT_EQ(summary.recorded, 2u);
  EXPECT_EQ(summary.outdated, 0u);
  EXPECT_EQ(dir.Get("de.lng"),
            "\xEF\xBB\xBF; Deutsch\r\n[Language]\r\nLanguage=Deutsch\r\n\r\n[Form]\r\n"
            "Open.Caption = \xC3\x96"
            "ffnen\r\n# checked\r\nCancel.Caption=Abbrechen\r\nstray text\r\n"
            "Gone.Caption=Weg\r\nEmpty.Caption=\r\nNew.Caption=\r\n"
            "[Messages]\r\nSaved=\r\n"
            "[Translation state]\r\n"
            "Form/Open.Caption=" +
                Record(" \xC3\x96"
                       "ffnen",
                       "Open") +
                "\r\n"
                "Form/Cancel.Caption=" +
                Record("Abbrechen", "Cancel") +
                "\r\n"
                "Form/Gone.Caption=obsolete\r\nForm/Empty.Caption=obsolete\r\n");
  // A second run finds nothing to do and writes nothing.
  const std::string updated = dir.Get("de.lng");
  UpdatePlan again = PlanUpdate(dir / "en.lng", dir / "de.lng");
  EXPECT_FALSE(again.ChangesTheFile());
  EXPECT_EQ(again.summary.obsolete, 2u);
  ApplyUpdate(again);
  EXPECT_EQ(dir.Get("de.lng"), updated);
}

TEST_F(UpdateTest, AChangedBaseTextLeavesTheTranslationOutdatedUntilItIsEdited) {
  dir.Put("en.lng", "[Form]\nCancel.Caption=Cancel\n");
  dir.Put("de.lng", "[Form]\nCancel.Caption=Abbrechen\n");
  Update();
  dir.Put("en.lng", "[Form]\nCancel.Caption=Discard draft\n");
  const std::string before = dir.Get("de.lng");
  UpdateSummary summary = Update();
  EXPECT_EQ(summary.outdated, 1u);
  EXPECT_EQ(summary.recorded, 0u);
  EXPECT_EQ(dir.Get("de.lng"), before);  // the old base text stays recorded
  const TranslationModel model = ReadTranslationModel(dir / "de.lng", dir / "en.lng");
  const KeyState* cancel = model.Find("Form", "Cancel.Caption");
  EXPECT_EQ(cancel->state, TextState::Outdated);
  EXPECT_EQ(cancel->PreviousBaseText(), "Cancel");

  // The translator edits the value: the next update records the new base text.
  dir.Put("de.lng",
          "[Form]\nCancel.Caption=Entwurf verwerfen\n[Translation state]\n"
          "Form/Cancel.Caption=" +
              Record("Abbrechen", "Cancel") + "\n");
  summary = Update();
  EXPECT_EQ(summary.outdated, 0u);
  EXPECT_EQ(summary.recorded, 1u);
  EXPECT_EQ(dir.Get("de.lng"),
            "[Form]\nCancel.Caption=Entwurf verwerfen\n[Translation state]\n"
            "Form/Cancel.Caption=" +
                Record("Entwurf verwerfen", "Discard draft") + "\n");
}

TEST_F(UpdateTest, AnObsoleteKeyComesBackWithItsValueWhenItReturnsToTheBase) {
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\nB.Caption=Back\n");
  dir.Put("de.lng", "[Form]\nA.Caption=Anwenden\nB.Caption=\n");
  Update();
  dir.Put("en.lng", "[Form]\nC.Caption=Close\n");
  Update();
  EXPECT_EQ(dir.Get("de.lng"),
            "[Form]\nA.Caption=Anwenden\nB.Caption=\nC.Caption=\n"
            "[Translation state]\nForm/A.Caption=obsolete " +
                Record("Anwenden", "Apply") + "\nForm/B.Caption=obsolete\n");
  // A returns with a new base text: outdated; B returns untranslated: its state line goes.
  dir.Put("en.lng", "[Form]\nA.Caption=Apply now\nB.Caption=Back\nC.Caption=Close\n");
  UpdateSummary summary = Update();
  EXPECT_EQ(summary.restored, 2u);
  EXPECT_EQ(summary.outdated, 1u);
  EXPECT_EQ(summary.obsolete, 0u);
  EXPECT_EQ(dir.Get("de.lng"),
            "[Form]\nA.Caption=Anwenden\nB.Caption=\nC.Caption=\n"
            "[Translation state]\nForm/A.Caption=" +
                Record("Anwenden", "Apply") + "\n");
}

TEST_F(UpdateTest, DropObsoleteRemovesTheKeysAndTheirStateLinesOnly) {
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\n");
  const std::string state = "[Translation state]\nForm/A.Caption=" + Record("Anwenden", "Apply") +
                            "\nForm/Gone.Caption=obsolete " + Record("Weg", "Gone") + "\n";
  // The key is given twice: both lines go, or the second would be read in its place.
  dir.Put("de.lng",
          "; top\n[Form]\nGone.Caption=Weg\nA.Caption=Anwenden\n gone.caption =x\n"
          "[Form]\nGone.Caption=in an ignored later section\n" +
              state);
  UpdateOptions drop;
  drop.dropObsolete = true;
  UpdateSummary summary = Update(drop);
  EXPECT_EQ(summary.dropped, 1u);
  EXPECT_EQ(summary.obsolete, 0u);
  EXPECT_EQ(dir.Get("de.lng"),
            "; top\n[Form]\nA.Caption=Anwenden\n[Form]\nGone.Caption=in an ignored later section\n"
            "[Translation state]\nForm/A.Caption=" +
                Record("Anwenden", "Apply") + "\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>({"de.lng", "en.lng"}));
}

// A dropped key left a state line behind when that line recorded nothing it could read, and the
// header of a section it emptied; a section new to the translation went after its state.
TEST_F(UpdateTest, LeavesNoEmptySectionNoStaleStateLineAndNoSectionAfterTheState) {
  struct Case {
    const char* what;
    std::string base, translation;
    bool drop;
    std::string updated;
  };
  const std::string apply = Record("Anwenden", "Apply");
  const Case cases[] = {
      {"a malformed state line of a dropped key", "[Form]\nA.Caption=Apply\n",
       "[Form]\nA.Caption=Anwenden\nGone.Caption=Weg\n[Translation state]\nForm/A.Caption=" +
           apply + "\nForm/Gone.Caption=not a record\n",
       true, "[Form]\nA.Caption=Anwenden\n[Translation state]\nForm/A.Caption=" + apply + "\n"},
      {"a section emptied by the drop", "[Form]\nA.Caption=Apply\n",
       "[Form]\nA.Caption=Anwenden\n[Old]\nX.Caption=x\n\n[Translation state]\nForm/A.Caption=" +
           apply + "\n",
       true, "[Form]\nA.Caption=Anwenden\n\n[Translation state]\nForm/A.Caption=" + apply + "\n"},
      {"a section keeping a comment", "[Form]\nA.Caption=Apply\n",
       "[Form]\nA.Caption=Anwenden\n[Old]\n; kept\nX.Caption=x\n[Translation state]\n"
       "Form/A.Caption=" +
           apply + "\n",
       true,
       "[Form]\nA.Caption=Anwenden\n[Old]\n; kept\n[Translation state]\nForm/A.Caption=" + apply +
           "\n"},
      {"a new section, CRLF", "[Form]\nA.Caption=Apply\n[New]\nN.Caption=New\nM.Caption=More\n",
       "[Form]\r\nA.Caption=Anwenden\r\n[Translation state]\r\nForm/A.Caption=" + apply + "\r\n",
       false,
       "[Form]\r\nA.Caption=Anwenden\r\n[New]\r\nN.Caption=\r\nM.Caption=\r\n"
       "[Translation state]\r\nForm/A.Caption=" +
           apply + "\r\n"},
      {"a section emptied by the drop, then given a new key",
       "[Form]\nA.Caption=Apply\n[Old]\nN.Caption=New\n",
       "[Form]\nA.Caption=Anwenden\n[Old]\nX.Caption=x\n[Translation state]\nForm/A.Caption=" +
           apply + "\n",
       true,
       "[Form]\nA.Caption=Anwenden\n[Old]\nN.Caption=\n[Translation state]\nForm/A.Caption=" +
           apply + "\n"},
      {"a new section beside a drop", "[Form]\nA.Caption=Apply\n[New]\nN.Caption=New\n",
       "[Form]\nA.Caption=Anwenden\nGone.Caption=Weg\n[Translation state]\nForm/A.Caption=" +
           apply + "\n",
       true,
       "[Form]\nA.Caption=Anwenden\n[New]\nN.Caption=\n[Translation state]\nForm/A.Caption=" +
           apply + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Put("en.lng", c.base);
    dir.Put("de.lng", c.translation);
    UpdateOptions options;
    options.dropObsolete = c.drop;
    Update(options);
    EXPECT_EQ(dir.Get("de.lng"), c.updated);
  }
}

TEST_F(UpdateTest, ALinkedTranslationIsUpdatedWhereItLiesAndStaysALink) {
  std::filesystem::create_directory(dir / "real");
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\nN.Caption=New\n");
  dir.Put("real/de.lng", "[Form]\nA.Caption=Anwenden\nGone.Caption=Weg\n");
  std::filesystem::create_symlink("real/de.lng", dir / "de.lng");
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropping" : "marking");
    Update({drop});
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "de.lng"));
    EXPECT_EQ(dir.Get("real/de.lng").find("Gone.Caption=Weg") == std::string::npos, drop);
    EXPECT_NE(dir.Get("real/de.lng").find("N.Caption=\n"), std::string::npos);
    EXPECT_EQ(dir.Names(), std::vector<std::string>({"de.lng", "en.lng", "real"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1);
  }
}

TEST_F(UpdateTest, AStateLineOfAKeyNeitherFileHasGoes) {
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\n");
  const std::string a = "Form/A.Caption=" + Record("Anwenden", "Apply") + "\n";
  // Removed from both files by hand; and a line that is no state line at all.
  dir.Put("de.lng", "[Form]\nA.Caption=Anwenden\n[Translation state]\n" + a +
                        "Form/Gone.Caption=obsolete\nnot a state key=1\n");
  UpdateSummary summary = Update();
  EXPECT_EQ(summary.forgotten, 2u);
  EXPECT_EQ(dir.Get("de.lng"), "[Form]\nA.Caption=Anwenden\n[Translation state]\n" + a);
}

TEST_F(UpdateTest, AFailedSaveLeavesTheFileAsItWasAndNoScratchFile) {
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\nN.Caption=New\n");
  const std::string de = "[Form]\nA.Caption=Anwenden\nGone.Caption=Weg\n";
  UpdateOptions drop;
  drop.dropObsolete = true;
  dir.Put("de.lng", de);
  Update(drop);
  const std::string updated = dir.Get("de.lng");
  for (bool removing : {true, false}) {
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE((removing ? "dropping, operation " : "operation ") + std::to_string(nth));
      dir.Put("de.lng", de);
      UpdatePlan plan = PlanUpdate(dir / "en.lng", dir / "de.lng", {removing});
      lexora::FaultInjectingFileOps faults;
      lexora::FileFault fault;
      fault.nth = nth;
      fault.error = ENOSPC;
      faults.Arm(fault);
      bool failed = false;
      {
        lexora::ScopedFileOps scope(faults);
        try {
          ApplyUpdate(plan);
        } catch (const EInOutError& e) {
          failed = true;
          EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos);
        }
      }
      if (faults.Failures() == 0) break;
      if (failed) {
        EXPECT_EQ(dir.Get("de.lng"), de);
        EXPECT_EQ(dir.Names(), std::vector<std::string>({"de.lng", "en.lng"}));
      } else if (removing) {
        // A failure the save does not depend on, such as removing the scratch copy at the end.
        EXPECT_EQ(dir.Get("de.lng"), updated);
        for (const std::string& name : dir.Names())
          if (name != "de.lng" && name != "en.lng") std::filesystem::remove(dir / name);
      }
    }
  }
}

TEST(PlanUpdateTest, AMissingFileIsAnErrorBeforeAnythingIsPlanned) {
  TempDir dir;
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\n");
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { PlanUpdate(dir / "en.lng", dir / "xx.lng"); }),
            dir / "xx.lng" + ": No such file or directory");
  EXPECT_EQ(dir.Names(), std::vector<std::string>({"en.lng"}));
}

// What TIniFile reads from `bytes`: every section with its keys and values.
std::vector<std::pair<std::string, std::vector<std::pair<AnsiString, AnsiString>>>> Reading(
    const std::string& bytes) {
  TempDir dir;
  dir.Put("f.lng", bytes);
  TIniFile file(dir / "f.lng");
  std::vector<AnsiString> sections;
  file.ReadSections(sections);
  std::vector<std::pair<std::string, std::vector<std::pair<AnsiString, AnsiString>>>> read;
  for (const AnsiString& section : sections) {
    read.emplace_back(section, std::vector<std::pair<AnsiString, AnsiString>>());
    file.ReadSectionValues(section, read.back().second);
  }
  return read;
}

TEST(WithoutKeysTest, ReadsAsBeforeLessTheRemovedKeys) {
  struct Case {
    std::string what, bytes;
    std::vector<std::pair<std::string, std::string>> keys;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "[S]\na=1\nb=2\n", {{"S", "a"}}, "[S]\nb=2\n"},
      {"letter case", "[s]\nKey=1\nb=2\n", {{"S", "kEY"}}, "[s]\nb=2\n"},
      {"CRLF and a byte-order mark",
       "\xEF\xBB\xBF[S]\r\na=1\r\nb=2\r\n",
       {{"S", "b"}},
       "\xEF\xBB\xBF[S]\r\na=1\r\n"},
      {"last line without a break", "[S]\na=1\nb=2", {{"S", "b"}}, "[S]\na=1\n"},
      {"blanks around the key and section",
       "[ S ] ; c\n\t a \t= 1\nb=2\n",
       {{"S", "a"}},
       "[ S ] ; c\nb=2\n"},
      {"every line of a duplicated key", "[S]\na=1\nb=2\na=3\n", {{"S", "a"}}, "[S]\nb=2\n"},
      {"a later occurrence of the section stays",
       "[S]\na=1\n[T]\na=2\n[S]\na=3\n",
       {{"S", "a"}},
       "[S]\n[T]\na=2\n[S]\na=3\n"},
      {"comments and lines like keys",
       "[S]\n;a=1\n#a=2\na\nx=a=1\n",
       {{"S", "a"}},
       "[S]\n;a=1\n#a=2\na\nx=a=1\n"},
      {"a key of another section", "[S]\na=1\n[T]\na=2\n", {{"T", "a"}}, "[S]\na=1\n[T]\n"},
      {"a lone CR is text", "[S]\na=1\rb=2\nb=3\n", {{"S", "b"}}, "[S]\na=1\rb=2\n"},
      {"a section name up to its last ]", "[a]b] x\nk=1\n", {{"a]b", "k"}}, "[a]b] x\n"},
      {"key lines before any section stay", "a=0\n[S]\na=1\n", {{"S", "a"}}, "a=0\n[S]\n"},
      {"a missing key changes nothing", "[S]\na=1\n", {{"S", "z"}, {"Z", "a"}}, "[S]\na=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string result = WithoutKeys(c.bytes, c.keys);
    EXPECT_EQ(result, c.expected);
    auto expected = Reading(c.bytes);
    for (auto& [section, values] : expected)
      for (const auto& [removedSection, removedKey] : c.keys)
        if (SameText(section, removedSection))
          std::erase_if(values, [&](const auto& v) { return SameText(v.first, removedKey); });
    EXPECT_EQ(Reading(result), expected);
  }
}

}  // namespace
