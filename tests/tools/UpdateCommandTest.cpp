// lexora update, run as a translator runs it.
#include <gtest/gtest.h>

#include <filesystem>

#include "LexoraRun.h"
#include "ParsedJson.h"

namespace {

class UpdateCommand : public ::testing::Test {
 protected:
  // Beside this base, de.lng lacks New.Caption and has Gone.Caption left over, while fr.lng has
  // Open.Caption alone. Hence the counts of a first update: de.lng gets 1 added, 1 obsolete and 2
  // base texts recorded (Open and Cancel), fr.lng 2 added and 1 recorded.
  UpdateCommand() {
    dir.Put("en.lng",
            "[Language]\nLanguage=English\n[Form]\nOpen.Caption=Open\n"
            "Cancel.Caption=Cancel\nNew.Caption=New\n");
    dir.Put("de.lng",
            "[Language]\nLanguage=Deutsch\n[Form]\nOpen.Caption=Öffnen\n"
            "Cancel.Caption=Abbrechen\nGone.Caption=Weg\n");
    dir.Put("fr.lng", "[Language]\nLanguage=Français\n[Form]\nOpen.Caption=Ouvrir\n");
  }
  Result Run(const std::string& args) { return Lexora(args, dir.Folder()); }
  TempDir dir;
};

TEST_F(UpdateCommand, PrintsWhatEachFileGetsAndADryRunWritesNothing) {
  const std::string de = dir.Get("de.lng"), fr = dir.Get("fr.lng");
  Result dry = Run("update en.lng de.lng fr.lng --dry-run");
  ASSERT_EQ(dry.status, 0) << dry.err;
  // A dry run places an added key at its line in the base; the update, in the file it wrote.
  EXPECT_EQ(dry.out,
            "en.lng:6: Form/New.Caption: added\n"
            "de.lng:6: Form/Gone.Caption: obsolete\n"
            "de.lng: 1 added, 0 outdated, 1 obsolete, 2 base texts recorded (dry run: not "
            "written)\n"
            "en.lng:5: Form/Cancel.Caption: added\n"
            "en.lng:6: Form/New.Caption: added\n"
            "fr.lng: 2 added, 0 outdated, 0 obsolete, 1 base text recorded (dry run: not "
            "written)\n");
  EXPECT_EQ(dir.Get("de.lng"), de);
  EXPECT_EQ(dir.Get("fr.lng"), fr);

  Result wet = Run("update en.lng de.lng fr.lng");
  ASSERT_EQ(wet.status, 0) << wet.err;
  EXPECT_EQ(wet.out,
            "de.lng:7: Form/New.Caption: added\n"
            "de.lng:6: Form/Gone.Caption: obsolete\n"
            "de.lng: 1 added, 0 outdated, 1 obsolete, 2 base texts recorded\n"
            "fr.lng:5: Form/Cancel.Caption: added\n"
            "fr.lng:6: Form/New.Caption: added\n"
            "fr.lng: 2 added, 0 outdated, 0 obsolete, 1 base text recorded\n");
  EXPECT_TRUE(Contains(dir.Get("fr.lng"), "Open.Caption=Ouvrir\nCancel.Caption=\nNew.Caption=\n"));
  EXPECT_EQ(Run("update en.lng de.lng fr.lng").out,
            "de.lng:6: Form/Gone.Caption: obsolete\n"
            "de.lng: 0 added, 0 outdated, 1 obsolete (nothing to write)\n"
            "fr.lng: 0 added, 0 outdated, 0 obsolete (nothing to write)\n");
}

// An added key is reported at its line in the file as written, however the file's lines are
// laid out: a byte-order mark and CRLF, a section given twice, a file read in several blocks.
TEST_F(UpdateCommand, AnAddedKeyIsReportedAtItsLineInTheFileAsWritten) {
  std::string bigBase = "[Form]\n", big = "[Form]\n";
  for (int i = 0; i < 20000; ++i) {
    const std::string key = "Label" + std::to_string(i) + ".Caption=";
    bigBase += key + "Text\n";
    big += key + std::string(60, 'x') + "\n";
  }
  struct Case {
    std::string what, base, translation, reported;
  } cases[] = {
      {"a byte-order mark and CRLF", "[Form]\nOpen.Caption=Open\nNew.Caption=New\n",
       "\xEF\xBB\xBF[Form]\r\nOpen.Caption=Offen\r\n", "de.lng:3: Form/New.Caption: added\n"},
      {"a section given twice",
       "[Form]\nOpen.Caption=Open\nNew.Caption=New\n[Other]\nA.Caption=A\n",
       "[Form]\nOpen.Caption=Offen\n[Other]\nA.Caption=B\n[Form]\nNew.Caption=ignored\n",
       "de.lng:3: Form/New.Caption: added\n"},
      {"a file of more than a block", bigBase + "New.Caption=New\n", big,
       "de.lng:20002: Form/New.Caption: added\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Put("en.lng", c.base);
    dir.Put("de.lng", c.translation);
    Result r = Run("update en.lng de.lng");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.reported);
  }
}

TEST_F(UpdateCommand, JsonSaysPerFileAndPerKeyWhatTheTextSays) {
  Result r = Run("update en.lng de.lng en.lng --json");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json files = ParsedJson(r.out);
  EXPECT_EQ(Columns(files, {"file", "base", "written", "added", "obsolete", "recorded"}),
            "de.lng false true 1 1 2\nen.lng true false 0 0 0\n");
  EXPECT_EQ(Columns(files[0]["keys"], {"file", "line", "section", "key", "action"}),
            "de.lng 7 Form New.Caption added\nde.lng 6 Form Gone.Caption obsolete\n");
  EXPECT_TRUE(files[1]["keys"].empty());
}

TEST_F(UpdateCommand, TheBaseAmongTheTranslationsIsLeftAsItIs) {
  const std::string en = dir.Get("en.lng");
  std::filesystem::create_symlink("en.lng", dir / "linked.lng");
  Result r = Run("update en.lng *.lng");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "de.lng:7: Form/New.Caption: added\n"
            "de.lng:6: Form/Gone.Caption: obsolete\n"
            "de.lng: 1 added, 0 outdated, 1 obsolete, 2 base texts recorded\n"
            "en.lng: the base file itself, left as it is\n"
            "fr.lng:5: Form/Cancel.Caption: added\n"
            "fr.lng:6: Form/New.Caption: added\n"
            "fr.lng: 2 added, 0 outdated, 0 obsolete, 1 base text recorded\n"
            "linked.lng: the base file itself, left as it is\n");
  EXPECT_EQ(dir.Get("en.lng"), en);
}

TEST_F(UpdateCommand, CheckShowsTheOldAndNewBaseTextOfAnOutdatedText) {
  ASSERT_EQ(Run("update en.lng de.lng").status, 0);
  std::string en = dir.Get("en.lng");
  en.replace(en.find("Cancel.Caption=Cancel"), 21, "Cancel.Caption=Discard draft");
  dir.Put("en.lng", en);
  EXPECT_EQ(Run("update en.lng de.lng").out,
            "de.lng:5: Form/Cancel.Caption: outdated\n"
            "de.lng:6: Form/Gone.Caption: obsolete\n"
            "de.lng: 0 added, 1 outdated, 1 obsolete (nothing to write)\n");
  Result check = Run("check de.lng --base en.lng");
  EXPECT_TRUE(Contains(check.out,
                       "de.lng:5: Form/Cancel.Caption: outdated: base changed from "
                       "\"Cancel\" to \"Discard draft\"\n"))
      << check.out;
  EXPECT_TRUE(Contains(check.out,
                       "de.lng:6: Form/Gone.Caption: stale: not in the base; kept, "
                       "marked obsolete\n"))
      << check.out;
  Result dropped = Run("update en.lng de.lng --drop-obsolete");
  // A dropped key is placed at the line it had.
  EXPECT_EQ(dropped.out,
            "de.lng:5: Form/Cancel.Caption: outdated\n"
            "de.lng:6: Form/Gone.Caption: dropped\n"
            "de.lng: 0 added, 1 outdated, 0 obsolete, 1 dropped\n");
  EXPECT_FALSE(Contains(dir.Get("de.lng"), "Gone"));
}

// The developer renames the Open button and moves the form's texts to a section of a new name;
// the translator keeps every translation made, to review.
TEST_F(UpdateCommand, ARenamedComponentKeepsItsTranslationOutdatedUntilReviewed) {
  ASSERT_EQ(Run("update en.lng de.lng").status, 0);
  dir.Put("en.lng",
          "[Language]\nLanguage=English\n[Window]\nOpenFile.Caption=Open\n"
          "Cancel.Caption=Cancel\nNew.Caption=New\nClose.Caption=Cancel\n");
  const std::string de = dir.Get("de.lng");
  Result dry = Run("update en.lng de.lng --dry-run");
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "en.lng:4: Window/OpenFile.Caption: carried from Form/Open.Caption\n"
            "en.lng:5: Window/Cancel.Caption: added\n"
            "en.lng:5: Window/Cancel.Caption: not carried: 2 new keys have its base text\n"
            "en.lng:6: Window/New.Caption: added\n"
            "en.lng:7: Window/Close.Caption: added\n"
            "en.lng:7: Window/Close.Caption: not carried: 2 new keys have its base text\n"
            "de.lng:4: Form/Open.Caption: obsolete\n"
            "de.lng:5: Form/Cancel.Caption: obsolete\n"
            "de.lng:6: Form/Gone.Caption: obsolete\n"
            "de.lng:7: Form/New.Caption: obsolete\n"
            "de.lng: 3 added, 0 outdated, 4 obsolete, 1 carried, 2 tied and not carried (dry "
            "run: not written)\n");
  EXPECT_EQ(dir.Get("de.lng"), de);

  Result json = Run("update en.lng de.lng --dry-run --json");
  const nlohmann::json files = ParsedJson(json.out);
  EXPECT_EQ(Columns(files, {"added", "carried", "not_carried"}), "3 1 2\n");
  EXPECT_EQ(files[0]["keys"][0]["from"], "Form/Open.Caption");
  EXPECT_EQ(files[0]["keys"][2]["reason"], "2 new keys have its base text");

  Result wet = Run("update en.lng de.lng --drop-obsolete");
  ASSERT_EQ(wet.status, 0) << wet.err;
  EXPECT_TRUE(
      Contains(wet.out, "de.lng:4: Window/OpenFile.Caption: carried from Form/Open.Caption\n"))
      << wet.out;
  EXPECT_TRUE(Contains(dir.Get("de.lng"), "[Window]\nOpenFile.Caption=Öffnen\nCancel.Caption=\n"))
      << dir.Get("de.lng");
  EXPECT_FALSE(Contains(dir.Get("de.lng"), "Form/"));
  Result check = Run("check de.lng --base en.lng");
  EXPECT_TRUE(Contains(check.out,
                       "de.lng:4: Window/OpenFile.Caption: outdated: carried from an obsolete key "
                       "with the same base text \"Open\", not reviewed\n"))
      << check.out;
  EXPECT_TRUE(Contains(check.out, "4 texts: 0 translated, 1 outdated, 0 identical, 3 untranslated"))
      << check.out;

  // In a PO editor it is fuzzy, its previous source the base text; the translator clears the
  // mark and the import takes it as reviewed.
  ASSERT_EQ(Run("export de.lng --base en.lng -o de.po").status, 0);
  std::string po = dir.Get("de.po");
  const std::string entry =
      "#, fuzzy\n#| msgctxt \"Window/OpenFile.Caption\"\n#| msgid \"Open\"\n"
      "msgctxt \"Window/OpenFile.Caption\"\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n";
  ASSERT_TRUE(Contains(po, entry)) << po;
  po.replace(po.find(entry), entry.find("#|"), "");
  dir.Put("de.po", po);
  Result imported = Run("import de.po de.lng");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_TRUE(Contains(imported.out, "1 outdated text reviewed")) << imported.out;
  EXPECT_TRUE(Contains(Run("check de.lng --base en.lng").out,
                       "4 texts: 1 translated, 0 outdated, 0 identical, 3 untranslated"));
  EXPECT_EQ(Run("update en.lng de.lng").out,
            "de.lng: 0 added, 0 outdated, 0 obsolete (nothing to write)\n");
}

TEST_F(UpdateCommand, AMissingInputIsExitStatusTwoAndNoFileIsWritten) {
  const std::string de = dir.Get("de.lng");
  struct Case {
    std::string args, message;
  };
  // In the first case de.lng is in order and stands before the missing nl.lng. That it stays
  // unchanged and unreported shows that the inputs are examined before the first file is written.
  const Case cases[] = {
      {"update en.lng de.lng nl.lng", "lexora: nl.lng: No such file or directory\n"},
      {"update xx.lng de.lng", "lexora: xx.lng: No such file or directory\n"},
      {"update en.lng . de.lng", "lexora: .: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.Get("de.lng"), de);
  }
  Result usage = Run("update en.lng");
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(Contains(usage.err, "usage: lexora update BASE.lng TRANSLATION.lng...")) << usage.err;
}

}  // namespace

namespace {

// The README's tour: the developer changes a caption in a stored form and saves the base; the
// translations that had it translated turn outdated.
TEST_F(ExampleCopy, AChangedCaptionLeavesTheTranslationsOfItOutdated) {
  ASSERT_EQ(Run("update lang/english.lng lang/german.lng lang/russian.lng").status, 0);
  std::string form = dir.Get("forms/MainForm.form");
  const size_t at = form.find("Caption = 'Cancel'");
  ASSERT_NE(at, std::string::npos);
  form.replace(at, 18, "Caption = 'Discard draft'");
  dir.Put("forms/MainForm.form", form);
  ASSERT_EQ(Run("save -o lang/english.lng forms").status, 0);
  Result update = Run("update lang/english.lng lang/german.lng lang/russian.lng");
  EXPECT_EQ(update.out,
            "lang/german.lng:30: MainForm/CancelButton.Caption: outdated\n"
            "lang/german.lng: 0 added, 1 outdated, 0 obsolete (nothing to write)\n"
            "lang/russian.lng:30: MainForm/CancelButton.Caption: outdated\n"
            "lang/russian.lng: 0 added, 1 outdated, 0 obsolete (nothing to write)\n");
  Result check = Run("check lang/german.lng --base lang/english.lng");
  EXPECT_TRUE(Contains(check.out,
                       ": MainForm/CancelButton.Caption: outdated: base changed from "
                       "\"Cancel\" to \"Discard draft\"\n"))
      << check.out;
  // The French file recorded no base texts (it was not updated): nothing tells it is outdated.
  EXPECT_FALSE(Contains(Run("check lang/french.lng --base lang/english.lng").out, "outdated:"));
}

}  // namespace
