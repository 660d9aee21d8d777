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

// Checks, through real files in a temporary directory, how a translation is brought up to date
// with its base. PlanUpdate reads both files and decides on the changes, and ApplyUpdate saves
// them; the tests then compare whole files, so comments, line breaks and the order of lines count
// as much as the values. Expected state lines are built with the same ValueHash and
// FormatStateEntry as the code under test, so their format is pinned elsewhere. Later tests make
// file operations fail one by one, check that a WriteList gives its writes back in order, and hold
// WithoutKeys against what TIniFile reads.
std::string Record(const std::string& value, const std::string& base) {
  return FormatStateEntry({false, BaseRecord{ValueHash(value), base}});
}

class UpdateTest : public ::testing::Test {
 protected:
  // Plans and applies in one go and returns the plan's counts. A test that looks at the list of
  // changes, or makes only the save fail, calls PlanUpdate itself. With the default options
  // obsolete keys are marked and stay in the file.
  UpdateSummary Update(const UpdateOptions& options = {}) {
    UpdatePlan plan = PlanUpdate(dir / "en.lng", dir / "de.lng", options);
    ApplyUpdate(plan);
    return plan.summary;
  }
  TempDir dir;
};

TEST_F(UpdateTest, AddsNewTextsMarksObsoleteKeysAndRecordsBaseTextsKeepingEveryOtherByte) {
  // Open and Cancel are translated already, New.Caption and the whole [Messages] section are
  // missing from the translation, and Gone and Empty exist only there.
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
  // Open.Caption and Cancel.Caption, which have a value but no record yet. The keys added empty
  // get no state line, as there is no translation to tie to a base text.
  EXPECT_EQ(summary.recorded, 2u);
  EXPECT_EQ(summary.outdated, 0u);
  // The old file ends right after "Empty.Caption=", so a line break must be supplied first or the
  // new key would become part of that value. New.Caption goes to the end of its section and
  // [Messages] in front of the state. The blank after "=" belongs to the value of Open.Caption, so
  // it is hashed with it.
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
  // This count tells how the file stands, not what the run did, so it is 2 again although nothing
  // changes.
  EXPECT_EQ(again.summary.obsolete, 2u);
  ApplyUpdate(again);
  EXPECT_EQ(dir.Get("de.lng"), updated);
}

TEST_F(UpdateTest, AChangedBaseTextLeavesTheTranslationOutdatedUntilItIsEdited) {
  dir.Put("en.lng", "[Form]\nCancel.Caption=Cancel\n");
  dir.Put("de.lng", "[Form]\nCancel.Caption=Abbrechen\n");
  // This first run records "Cancel" as the base text "Abbrechen" was made for.
  Update();
  dir.Put("en.lng", "[Form]\nCancel.Caption=Discard draft\n");
  const std::string before = dir.Get("de.lng");
  UpdateSummary summary = Update();
  EXPECT_EQ(summary.outdated, 1u);
  // Recording here would store "Discard draft" beside the old value, and the text would pass for
  // up to date from then on.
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
  // The value no longer fits the recorded hash of "Abbrechen"; that is how the update tells an
  // edited text from an outdated one.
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
  // A gets a record of "Apply"; B has no value and so no state line.
  Update();
  dir.Put("en.lng", "[Form]\nC.Caption=Close\n");
  // Both keys leave the base. A's record is kept behind its obsolete mark, while B gets the bare
  // mark.
  Update();
  EXPECT_EQ(dir.Get("de.lng"),
            "[Form]\nA.Caption=Anwenden\nB.Caption=\nC.Caption=\n"
            "[Translation state]\nForm/A.Caption=obsolete " +
                Record("Anwenden", "Apply") + "\nForm/B.Caption=obsolete\n");
  // A returns with a new base text: outdated; B returns untranslated: its state line goes.
  dir.Put("en.lng", "[Form]\nA.Caption=Apply now\nB.Caption=Back\nC.Caption=Close\n");
  UpdateSummary summary = Update();
  EXPECT_EQ(summary.restored, 2u);
  // A's line still records "Apply" while the base now says "Apply now". Had the record been lost
  // while the key was obsolete, this change of the base text would go unnoticed.
  EXPECT_EQ(summary.outdated, 1u);
  EXPECT_EQ(summary.obsolete, 0u);
  EXPECT_EQ(dir.Get("de.lng"),
            "[Form]\nA.Caption=Anwenden\nB.Caption=\nC.Caption=\n"
            "[Translation state]\nForm/A.Caption=" +
                Record("Anwenden", "Apply") + "\n");
}

TEST_F(UpdateTest, DropObsoleteRemovesTheKeysAndTheirStateLinesOnly) {
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\n");
  // Gone's state line carries a full record as well as the mark, and must go as a whole with the
  // key.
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
  // Counts keys, not lines: Gone.Caption stood twice in the first [Form], once in other letter
  // case and with blanks around it.
  EXPECT_EQ(summary.dropped, 1u);
  EXPECT_EQ(summary.obsolete, 0u);
  // The second [Form] is not read, so its line is no key to drop and stays like any other ignored
  // text. Its header stays with it.
  EXPECT_EQ(dir.Get("de.lng"),
            "; top\n[Form]\nA.Caption=Anwenden\n[Form]\nGone.Caption=in an ignored later section\n"
            "[Translation state]\nForm/A.Caption=" +
                Record("Anwenden", "Apply") + "\n");
  // The save leaves neither a scratch file nor a backup beside the two files.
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
  // The state line of the one key both files share. It fits value and base, so it passes through
  // unchanged; only the last case starts without it and has to gain it.
  const std::string apply = Record("Anwenden", "Apply");
  // A header goes only when the drop leaves nothing but blank lines under it: [Old] goes and its
  // blank line stays, but "; kept" keeps its header, and so does a new key for that section. New
  // sections are put before [Translation state]. In the last case the state loses its only line
  // and gains A's record in the same run, and it must still be one section at the end.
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
      {"a new section beside a drop that empties the state",
       "[Form]\nA.Caption=Apply\n[New]\nN.Caption=New\n",
       "[Form]\nA.Caption=Anwenden\nGone.Caption=Weg\n[Translation "
       "state]\nForm/Gone.Caption=obsolete\n",
       true,
       "[Form]\nA.Caption=Anwenden\n[New]\nN.Caption=\n[Translation state]\nForm/A.Caption=" +
           apply + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are written anew for each case, so none of them sees the result of the one
    // before.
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
  // The target is relative to the link's own directory, so a save has to resolve it from there and
  // not from the working directory.
  std::filesystem::create_symlink("real/de.lng", dir / "de.lng");
  // The second round works on the result of the first: marking leaves Gone.Caption in the file,
  // and dropping then removes it. N.Caption is added in the first round and has to survive the
  // second.
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropping" : "marking");
    Update({drop});
    // A save that renamed a new file over this path would turn the link into a plain file and
    // leave the real translation as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "de.lng"));
    EXPECT_EQ(dir.Get("real/de.lng").find("Gone.Caption=Weg") == std::string::npos, drop);
    EXPECT_NE(dir.Get("real/de.lng").find("N.Caption=\n"), std::string::npos);
    EXPECT_EQ(dir.Names(), std::vector<std::string>({"de.lng", "en.lng", "real"}));
    // The directory of the target holds just the translation, so no scratch file is left there
    // either; the line above checks the same beside the link.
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
  // One is the line of Gone.Caption, whose obsolete mark has nothing to mark once the translation
  // lacks the key too. The other is "not a state key", which has no "/" between a section and a
  // key.
  EXPECT_EQ(summary.forgotten, 2u);
  EXPECT_EQ(dir.Get("de.lng"), "[Form]\nA.Caption=Anwenden\n[Translation state]\n" + a);
}

TEST_F(UpdateTest, AFailedSaveLeavesTheFileAsItWasAndNoScratchFile) {
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\nN.Caption=New\n");
  const std::string de = "[Form]\nA.Caption=Anwenden\nGone.Caption=Weg\n";
  UpdateOptions drop;
  drop.dropObsolete = true;
  dir.Put("de.lng", de);
  // An undisturbed run supplies the bytes to expect when a dropping save succeeds in spite of a
  // failed operation.
  Update(drop);
  const std::string updated = dir.Get("de.lng");
  for (bool removing : {true, false}) {
    // Makes the first file operation of the save fail, then the second and so on. There is no
    // upper bound here; the loop ends once a round passes without its fault being reached.
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE((removing ? "dropping, operation " : "operation ") + std::to_string(nth));
      dir.Put("de.lng", de);
      // Planned before the faults take effect, so that only the operations of the save are
      // counted.
      UpdatePlan plan = PlanUpdate(dir / "en.lng", dir / "de.lng", {removing});
      // A new object for each round, so that the count of operations starts over.
      lexora::FaultInjectingFileOps faults;
      lexora::FileFault fault;
      fault.nth = nth;
      fault.error = ENOSPC;
      faults.Arm(fault);
      bool failed = false;
      {
        // Holds only for this block: the checks below read the directory with the ordinary
        // operations again.
        lexora::ScopedFileOps scope(faults);
        try {
          ApplyUpdate(plan);
        } catch (const EInOutError& e) {
          failed = true;
          // The reason given by the system has to reach the message; ENOSPC is the error set
          // above.
          EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos);
        }
      }
      // The fault was never reached, so `nth` is past the last operation and each one before it
      // has been tried.
      if (faults.Failures() == 0) break;
      if (failed) {
        // All or nothing: a save that reports an error must leave the old bytes, not a part of the
        // new ones, and no extra file.
        EXPECT_EQ(dir.Get("de.lng"), de);
        EXPECT_EQ(dir.Names(), std::vector<std::string>({"de.lng", "en.lng"}));
      } else if (removing) {
        // A failure the save does not depend on, such as removing the scratch copy at the end.
        EXPECT_EQ(dir.Get("de.lng"), updated);
        // A scratch copy that could not be removed may still lie here. It is cleared away, or the
        // check of the names in a later round would find it and fail.
        for (const std::string& name : dir.Names())
          if (name != "de.lng" && name != "en.lng") std::filesystem::remove(dir / name);
      }
    }
  }
}

// Like Record, but with the carried flag set: the line expected for a value that an update moved
// to a renamed key and that nobody has looked at yet.
std::string Carried(const std::string& value, const std::string& base) {
  return FormatStateEntry({false, BaseRecord{ValueHash(value), base, false, true}});
}

// The keys an update reports, with what it says of each.
std::string Reported(const UpdatePlan& plan) {
  std::string reported;
  // Leaves out the actions that are not reported key by key. Said, further down, takes in each
  // change instead, because it compares whole plans.
  for (const UpdatePlan::Change& change : plan.changes)
    if (ReportedPerKey(change.action))
      reported += change.section + "/" + change.key + ": " + ChangeText(change) + "\n";
  return reported;
}

// A renamed form or component: the translation of the old key goes to the new one when its
// recorded base text is the new key's, and to no key when that is not one key to one key.
TEST_F(UpdateTest, CarriesTheTranslationOfARenamedKeyToTheKeyWithItsBaseText) {
  struct Case {
    const char* what;
    std::string base, translation;
    bool drop;
    // `updated` is the whole file after the save. `reported` follows the order of the plan: the
    // new keys of the base first, then the obsolete ones of the translation.
    std::string updated, reported;
  };
  // Both fit the values "Gut" and "Abbrechen" in the tables, so a case that uses another value
  // with them stands for a text edited after it was recorded.
  const std::string ok = Record("Gut", "OK"), cancel = Record("Abbrechen", "Cancel");
  // A value moves when its old key is obsolete, its record fits it, and the recorded base text is
  // that of exactly one key new to the translation. In the first case Form/Ok.Caption records "OK"
  // for "Gut" and Accept.Caption has the base text "OK", so Accept gets "Gut" with the carried
  // mark. Two candidates on either side stop it, and both new keys or the one are added empty.
  // Text is compared byte for byte, except that lists are compared by their items, so "Red", Green
  // equals Red,Green.
  const Case cases[] = {
      {"a renamed component", "[Form]\nAccept.Caption=OK\nCancel.Caption=Cancel\n",
       "[Form]\nOk.Caption=Gut\nCancel.Caption=Abbrechen\n[Translation state]\nForm/Ok.Caption=" +
           ok + "\nForm/Cancel.Caption=" + cancel + "\n",
       false,
       "[Form]\nOk.Caption=Gut\nCancel.Caption=Abbrechen\nAccept.Caption=Gut\n"
       "[Translation state]\nForm/Ok.Caption=obsolete " +
           ok + "\nForm/Cancel.Caption=" + cancel +
           "\nForm/Accept.Caption=" + Carried("Gut", "OK") + "\n",
       "Form/Accept.Caption: carried from Form/Ok.Caption\nForm/Ok.Caption: obsolete\n"},
      // The lone CR makes the platform store the value escaped; it reads back byte for byte.
      {"a renamed form, its value byte for byte, the old section dropped",
       "[Window]\nOk.Caption=OK\nCancel.Caption=Cancel\n",
       "[Form]\nOk.Caption= Gut\r;x \nCancel.Caption=Abbrechen\n[Translation state]\n"
       "Form/Ok.Caption=" +
           Record(" Gut\r;x ", "OK") + "\nForm/Cancel.Caption=" + cancel + "\n",
       true,
       "[Window]\nOk.Caption=\\^ Gut\\r;x \nCancel.Caption=Abbrechen\n[Translation state]\n"
       "Window/Ok.Caption=" +
           Carried(" Gut\r;x ", "OK") +
           "\nWindow/Cancel.Caption=" + Carried("Abbrechen", "Cancel") + "\n",
       "Window/Ok.Caption: carried from Form/Ok.Caption\n"
       "Window/Cancel.Caption: carried from Form/Cancel.Caption\n"
       "Form/Ok.Caption: dropped\nForm/Cancel.Caption: dropped\n"},
      {"a value of two lines", "[Form]\nNote.Caption=Two\n",
       "[Form]\nOld.Caption=\\^zwei\\nZeilen\n[Translation state]\nForm/Old.Caption=" +
           Record("zwei\nZeilen", "Two") + "\n",
       true,
       "[Form]\nNote.Caption=\\^zwei\\nZeilen\n[Translation state]\nForm/Note.Caption=" +
           Carried("zwei\nZeilen", "Two") + "\n",
       "Form/Note.Caption: carried from Form/Old.Caption\nForm/Old.Caption: dropped\n"},
      {"two obsolete keys had the base text", "[Form]\nAccept.Caption=OK\n",
       "[Form]\nOk.Caption=Gut\nYes.Caption=Ja\n[Translation state]\nForm/Ok.Caption=" + ok +
           "\nForm/Yes.Caption=" + Record("Ja", "OK") + "\n",
       true, "[Form]\nAccept.Caption=\n",
       "Form/Accept.Caption: added\n"
       "Form/Accept.Caption: not carried: 2 obsolete keys have its base text\n"
       "Form/Ok.Caption: dropped\nForm/Yes.Caption: dropped\n"},
      {"two new keys have the base text", "[Form]\nAccept.Caption=OK\n[Other]\nOk.Caption=OK\n",
       "[Form]\nOk.Caption=Gut\n[Translation state]\nForm/Ok.Caption=" + ok + "\n", true,
       "[Form]\nAccept.Caption=\n[Other]\nOk.Caption=\n",
       "Form/Accept.Caption: added\nForm/Accept.Caption: not carried: 2 new keys have its base "
       "text\nOther/Ok.Caption: added\nOther/Ok.Caption: not carried: 2 new keys have its base "
       "text\nForm/Ok.Caption: dropped\n"},
      {"no record: which base text it answers to is unknown", "[Form]\nAccept.Caption=OK\n",
       "[Form]\nOk.Caption=Gut\n", false,
       "[Form]\nOk.Caption=Gut\nAccept.Caption=\n[Translation state]\nForm/Ok.Caption=obsolete\n",
       "Form/Accept.Caption: added\nForm/Ok.Caption: obsolete\n"},
      {"a record of another value: edited since", "[Form]\nAccept.Caption=OK\n",
       "[Form]\nOk.Caption=Okay\n[Translation state]\nForm/Ok.Caption=" + ok + "\n", true,
       "[Form]\nAccept.Caption=\n", "Form/Accept.Caption: added\nForm/Ok.Caption: dropped\n"},
      {"only the same text: letter case and blanks count", "[Form]\nA.Caption=ok\nB.Caption=OK \n",
       "[Form]\nOk.Caption=Gut\n[Translation state]\nForm/Ok.Caption=" + ok + "\n", true,
       "[Form]\nA.Caption=\nB.Caption=\n",
       "Form/A.Caption: added\nForm/B.Caption: added\nForm/Ok.Caption: dropped\n"},
      {"the base text recorded, not the one the old key had last", "[Form]\nAccept.Caption=Okay\n",
       "[Form]\nOk.Caption=Gut\n[Translation state]\nForm/Ok.Caption=" + ok + "\n", true,
       "[Form]\nAccept.Caption=\n", "Form/Accept.Caption: added\nForm/Ok.Caption: dropped\n"},
      {"a key the translation holds, empty, is left to the translator",
       "[Form]\nAccept.Caption=OK\n",
       "[Form]\nOk.Caption=Gut\nAccept.Caption=\n[Translation state]\nForm/Ok.Caption=" + ok + "\n",
       true, "[Form]\nAccept.Caption=\n", "Form/Ok.Caption: dropped\n"},
      {"a renamed plural message: each form from its own",
       "[Messages]\nNoteCount[0]=%d note\nNoteCount[1]=%d notes\n",
       "[Language]\nLocale=ru\n[Messages]\nNotes[0]=%d zametka\nNotes[1]=%d zametki\n"
       "Notes[2]=%d zametok\n[Translation state]\nMessages/Notes[0]=" +
           Record("%d zametka", "%d note") +
           "\nMessages/Notes[1]=" + Record("%d zametki", "%d notes") +
           "\nMessages/Notes[2]=" + Record("%d zametok", "%d notes") + "\n",
       true,
       "[Language]\nLocale=ru\n[Messages]\nNoteCount[0]=%d zametka\nNoteCount[1]=%d zametki\n"
       "NoteCount[2]=%d zametok\n[Translation state]\nMessages/NoteCount[0]=" +
           Carried("%d zametka", "%d note") +
           "\nMessages/NoteCount[1]=" + Carried("%d zametki", "%d notes") +
           "\nMessages/NoteCount[2]=" + Carried("%d zametok", "%d notes") + "\n",
       "Messages/NoteCount[0]: carried from Messages/Notes[0]\n"
       "Messages/NoteCount[1]: carried from Messages/Notes[1]\n"
       "Messages/NoteCount[2]: carried from Messages/Notes[2]\n"
       "Messages/Notes[0]: dropped\nMessages/Notes[1]: dropped\nMessages/Notes[2]: dropped\n"},
      {"a plural form pairs with the same form only",
       "[Messages]\nFiles[0]=%d notes\nFiles[1]=%d files\n",
       "[Messages]\nNotes[0]=%d Notiz\nNotes[1]=%d Notizen\n[Translation state]\n"
       "Messages/Notes[0]=" +
           Record("%d Notiz", "%d note") +
           "\nMessages/Notes[1]=" + Record("%d Notizen", "%d notes") + "\n",
       true, "[Messages]\nFiles[0]=\nFiles[1]=\n",
       "Messages/Files[0]: added\nMessages/Files[1]: added\nMessages/Notes[0]: dropped\n"
       "Messages/Notes[1]: dropped\n"},
      {"a list, its comma text written anew", "[Form]\nColours.Items=\"Red\", Green\n",
       "[Form]\nColors.Items=Rot,Gr\xC3\xBCn\n[Translation state]\nForm/Colors.Items=" +
           Record("Rot,Gr\xC3\xBCn", "Red,Green") + "\n",
       true,
       "[Form]\nColours.Items=Rot,Gr\xC3\xBCn\n[Translation state]\nForm/Colours.Items=" +
           Carried("Rot,Gr\xC3\xBCn", "Red,Green") + "\n",
       "Form/Colours.Items: carried from Form/Colors.Items\nForm/Colors.Items: dropped\n"},
      {"a list pairs with a list only", "[Form]\nColours.Caption=Red,Green\n",
       "[Form]\nColors.Items=Rot,Gr\xC3\xBCn\n[Translation state]\nForm/Colors.Items=" +
           Record("Rot,Gr\xC3\xBCn", "Red,Green") + "\n",
       true, "[Form]\nColours.Caption=\n",
       "Form/Colours.Caption: added\nForm/Colors.Items: dropped\n"},
  };
  // The plural case in numbers: the base has forms 0 and 1, the Russian rule has 0 to 2, so form 2
  // stands beside the base's "%d notes" of form 1. Notes[1] and Notes[2] both record that text,
  // yet it is no ambiguity, since each form is paired only with the form of its own number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Put("en.lng", c.base);
    dir.Put("de.lng", c.translation);
    UpdateOptions options;
    options.dropObsolete = c.drop;
    UpdatePlan plan = PlanUpdate(dir / "en.lng", dir / "de.lng", options);
    EXPECT_EQ(Reported(plan), c.reported);
    ApplyUpdate(plan);
    EXPECT_EQ(dir.Get("de.lng"), c.updated);
    // A carried text is outdated until it is reviewed, and the next update leaves it so.
    const TranslationModel model = ReadTranslationModel(dir / "de.lng", dir / "en.lng");
    for (const KeyState& key : model.keys)
      if (key.entry.record && key.entry.record->carried) {
        SCOPED_TRACE(key.key);
        EXPECT_EQ(key.state, TextState::Outdated);
        // The value has to be in the file under the new key, not just borrowed from the old one.
        EXPECT_TRUE(key.present);
      }
    UpdatePlan again = PlanUpdate(dir / "en.lng", dir / "de.lng", options);
    // The record of a carried text already holds the current base text. If this run took it for
    // something to record afresh, the mark would be lost and the text would pass for reviewed.
    EXPECT_FALSE(again.ChangesTheFile());
    // Counts what this run moves, not the carried marks already in the file.
    EXPECT_EQ(again.summary.carried, 0u);
  }
}

TEST_F(UpdateTest, ACarriedTextEditedByTheTranslatorIsRecordedAfresh) {
  dir.Put("en.lng", "[Form]\nAccept.Caption=OK\n");
  dir.Put("de.lng", "[Form]\nOk.Caption=Gut\n[Translation state]\nForm/Ok.Caption=" +
                        Record("Gut", "OK") + "\n");
  UpdateOptions drop;
  drop.dropObsolete = true;
  UpdateSummary summary = Update(drop);
  EXPECT_EQ(summary.carried, 1u);
  // The line of the new key is counted once, as carried and not as added too.
  EXPECT_EQ(summary.added, 0u);
  std::string de = dir.Get("de.lng");
  // Finds the line of the value only: in the state line "=" is followed by "carried". The recorded
  // hash therefore stays that of "Gut" while the value changes, just as when a translator edits
  // the file.
  de.replace(de.find("=Gut"), 4, "=In Ordnung");
  dir.Put("de.lng", de);
  summary = Update(drop);
  EXPECT_EQ(summary.recorded, 1u);
  // The edit shows that the text was looked at, so the new record has the hash of "In Ordnung" and
  // no carried mark.
  EXPECT_EQ(dir.Get("de.lng"),
            "[Form]\nAccept.Caption=In Ordnung\n[Translation state]\n"
            "Form/Accept.Caption=" +
                Record("In Ordnung", "OK") + "\n");
}

// A regional variant keeps only its differences: a key its fallback gives is not added, and so
// nothing is carried to it either.
TEST_F(UpdateTest, CarriesNothingToAKeyTheFallbackGives) {
  dir.Put("en.lng", "[Form]\nAccept.Caption=OK\nClose.Caption=Close\n");
  // The fallback gives Accept.Caption but not Close.Caption, so of the two keys missing from the
  // variant only Close is to be added.
  dir.Put("de.lng", "[Form]\nAccept.Caption=Gut\n");
  // By their records both old keys have a partner: "Passt" was made for "OK", the text of Accept,
  // and "Zua" for "Close".
  const std::string at =
      "[Language]\nFallback=de.lng\n[Form]\nOk.Caption=Passt\n"
      "Shut.Caption=Zua\n[Translation state]\nForm/Ok.Caption=" +
      Record("Passt", "OK") + "\nForm/Shut.Caption=" + Record("Zua", "Close") + "\n";
  dir.Put("de_AT.lng", at);
  UpdatePlan plan = PlanUpdate(dir / "en.lng", dir / "de_AT.lng");
  // Accept.Caption is not mentioned at all. As it is inherited, it is no new key that could take
  // "Passt", which stays under its obsolete key.
  EXPECT_EQ(Reported(plan),
            "Form/Close.Caption: carried from Form/Shut.Caption\nForm/Ok.Caption: obsolete\n"
            "Form/Shut.Caption: obsolete\n");
  EXPECT_EQ(plan.summary.inherited, 1u);
}

TEST(PlanUpdateTest, AMissingFileIsAnErrorBeforeAnythingIsPlanned) {
  TempDir dir;
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\n");
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { PlanUpdate(dir / "en.lng", dir / "xx.lng"); }),
            dir / "xx.lng" + ": No such file or directory");
  // The missing translation must not be created by the attempt either.
  EXPECT_EQ(dir.Names(), std::vector<std::string>({"en.lng"}));
}

// What a plan says: its summary, and what it reports of each key.
std::string Said(const UpdatePlan& plan) {
  const UpdateSummary& s = plan.summary;
  std::string said;
  // The counts make up the first line on their own, since each change below starts with a line
  // break. The failed-read test relies on this to compare them separately.
  for (size_t n : {s.added, s.outdated, s.obsolete, s.dropped, s.restored, s.recorded, s.forgotten,
                   s.inherited, s.carried, s.notCarried})
    said += std::to_string(n) + " ";
  for (const UpdatePlan::Change& change : plan.changes)
    said += "\n" + change.section + "/" + change.key + ": " + ChangeText(change);
  return said;
}

// A read that fails part of the way through either file is an error that names the file: never
// a plan made from the part read. The files are large enough to be read in several pieces.
TEST(PlanUpdateTest, AFailedReadIsAnErrorNamingTheFileNeverAPlanOfWhatWasRead) {
  TempDir dir;
  std::string en = "[Form]\n", de = "[Form]\n";
  // The base comes to about 718,000 bytes, each of its lines being 27 bytes and twice the digits
  // of `i`.
  for (int i = 0; i < 20000; ++i) {
    const std::string key = "Label" + std::to_string(i) + ".Caption=";
    en += key + "Text number " + std::to_string(i) + "\n";
    // Leaves out each tenth key, from 0 to 19990: 2000 keys are to be added and the other 18000
    // recorded. A plan made from part of a file would show other counts.
    if (i % 10) de += key + "Text Nummer " + std::to_string(i) + "\n";
  }
  dir.Put("en.lng", en);
  dir.Put("de.lng", de + "Gone.Caption=Weg\n");
  // The plan of an undisturbed run, to hold against a run that gets over its fault.
  const std::string whole = Said(PlanUpdate(dir / "en.lng", dir / "de.lng"));
  // Both ways of reading are made to fail, each with its own count. For one that the plan does not
  // use, the loop ends in its first round.
  for (lexora::FileOp op : {lexora::FileOp::Read, lexora::FileOp::ReadAt}) {
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(lexora::FileOpName(op)) + " " + std::to_string(nth));
      lexora::FaultInjectingFileOps faults;
      faults.Arm({nth, EIO, false, op});
      std::string said, error;
      {
        // The whole of PlanUpdate runs under the fault here, unlike in the save test, because it
        // is the reading that is tried.
        lexora::ScopedFileOps scope(faults);
        try {
          said = Said(PlanUpdate(dir / "en.lng", dir / "de.lng"));
        } catch (const EInOutError& e) {
          error = e.what();
        }
      }
      if (faults.Failures() == 0) break;
      // A fault need not end in an error, but a plan that comes back without one has to be the
      // whole plan.
      if (error.empty()) {
        EXPECT_EQ(said.substr(0, said.find('\n')), whole.substr(0, whole.find('\n')));  // counts
        // The texts run to thousands of lines, so they are compared as a condition that does not
        // print them on a failure; the counts above are printed instead.
        EXPECT_TRUE(said == whole);
      } else {
        // Either file may be the one whose read failed; what matters is that the message names it
        // and gives the reason.
        EXPECT_TRUE(error == dir / "en.lng" + ": Input/output error" ||
                    error == dir / "de.lng" + ": Input/output error")
            << error;
      }
    }
  }
}

// The writes of a plan come back as added, whatever their sizes and however many blocks their
// texts fill, once by iteration and once by Drain, which leaves the list empty.
TEST(WriteListTest, KeepsEveryWriteInOrderAcrossBlocksAndDrainsThem) {
  std::vector<std::tuple<std::string, std::string, std::string>> added;
  // Mixes runs of three writes for the same section with names that change, and values of 0 to 96
  // characters, empty at each multiple of 97. A list that confused neighbouring writes or their
  // lengths would show it.
  for (int i = 0; i < 30000; ++i)
    added.emplace_back(i % 7 < 3 ? "Form" : "Form" + std::to_string(i / 5),
                       "Key" + std::to_string(i), std::string(i % 97, 'a' + i % 26));
  added.emplace_back("Big", "Huge", std::string(3 << 20, 'x'));  // larger than a block
  // An empty value right after the huge one has to come back as a write of its own.
  added.emplace_back("Big", "Empty", "");
  WriteList list;
  for (const auto& [section, key, value] : added) list.Add(section, key, value);
  auto same = [&](const WriteList::Write& w, size_t i) {
    const auto& [section, key, value] = added[i];
    return w.section == section && w.key == key && w.value == value;
  };
  ASSERT_EQ(list.size(), added.size());
  size_t i = 0;
  for (const WriteList::Write w : list) EXPECT_TRUE(same(w, i++)) << i;
  // The loop above checks only the writes it is given, so one that stopped early would pass
  // without this count. The same holds for Drain below.
  EXPECT_EQ(i, added.size());
  i = 0;
  list.Drain([&](const WriteList::Write& w) { EXPECT_TRUE(same(w, i++)) << i; });
  EXPECT_EQ(i, added.size());
  EXPECT_TRUE(list.empty());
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
    // The pair is appended before its values are read, so that they are filled in where they will
    // stay.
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
  // Names match in any letter case and without the blanks around them, and a key ends at its first
  // "=", so "x=a=1" is the key "x". Only the first occurrence of a section is touched. Comments,
  // lines without "=" and lines before any section stay. A section that loses its last key keeps
  // its header here; taking that away is left to the update.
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
    // A second check that does not rest on bytes written by hand: read the original, strike the
    // keys from that reading, and ask the same of the result. In "[S] a=1 b=2 a=3", removing just
    // the first "a" would let 3 be read in its place.
    auto expected = Reading(c.bytes);
    for (auto& [section, values] : expected)
      for (const auto& [removedSection, removedKey] : c.keys)
        if (SameText(section, removedSection))
          std::erase_if(values, [&](const auto& v) { return SameText(v.first, removedKey); });
    // The sections themselves are compared too, so one left without keys must still be read as a
    // section.
    EXPECT_EQ(Reading(result), expected);
  }
}

}  // namespace
