// lexora pseudo: a pseudo-translation passes check against its base.
#include <gtest/gtest.h>

#include "LanguageFile.h"
#include "LexoraRun.h"
#include "ParsedJson.h"

namespace {

// Every finding of `check TRANSLATION --base BASE --json`, one "kind key" per line.
std::string Findings(const std::string& translation, const std::string& base,
                     const std::string& folder) {
  nlohmann::json d =
      ParsedJson(Lexora("check " + translation + " --base " + base + " --json", folder).out);
  return Columns(d["findings"], {"kind", "key"}) + d["translated"].dump() + " of " +
         d["texts"].dump() + "\n";
}

TEST_F(ExampleCopy, APseudoTranslationOfTheExamplePassesCheck) {
  Result r = Run("pseudo lang/english.lng -o pseudo.lng");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Wrote pseudo.lng: the texts of lang/english.lng accented, 35% longer and "
            "bracketed\n");
  EXPECT_EQ(Findings("pseudo.lng", "lang/english.lng", dir.Folder()), "47 of 47\n");
  EXPECT_TRUE(Contains(Run("languages .").out, "Pseudo (English)\tpseudo.lng\n"));
}

TEST_F(ExampleCopy, ARightToLeftPseudoTranslationPassesCheckAndIsMirrored) {
  Result r = Run("pseudo lang/english.lng -o pseudo-rtl.lng --rtl");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "shown reversed in mirrored forms")) << r.out;
  EXPECT_EQ(Findings("pseudo-rtl.lng", "lang/english.lng", dir.Folder()), "47 of 47\n");
  EXPECT_TRUE(LanguageFile::ReadsRightToLeft(TIniFile(dir.File("pseudo-rtl.lng"))));
}

TEST(PseudoCommand, KeepsPlaceholdersAcceleratorsAndListsOfEveryKind) {
  TempDir dir;
  // Eight texts, the language name not counted: placeholders beside a literal %%, accelerators
  // beside an escaped &&, a bare separator, a list with a quoted comma, an empty item and doubled
  // quotes, a list of one item, a value in the \^ form whose \n stands for a line break, and a
  // caption with blanks around it.
  dir.Put("en.lng",
          "[Language]\nLanguage=English\n[Messages]\nSaved=Saved %s at %1:d (%-8.2f%%)\n"
          "[Form]\nMenu.Caption=&File\nAmp.Caption=Tom && &Jerry\nSep.Caption=-\n"
          "Tags.Items=Red,\"Dark, blue\",,\"say \"\"hi\"\"\"\nMemo.Lines=\"One line\"\n"
          "Multi.Hint=\\^two\\nlines & more\nPadded.Caption= Name: \n");
  Result r = Lexora("pseudo en.lng -o ps.lng --expand 80", dir.Folder());
  ASSERT_EQ(r.status, 0) << r.err;
  // Texts without letters ("-") are the base's own: not counted as identical.
  EXPECT_EQ(Findings("ps.lng", "en.lng", dir.Folder()), "8 of 8\n");
}

TEST(PseudoCommand, BadInputIsExitStatusTwo) {
  TempDir dir;
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\n");
  struct Case {
    std::string args, error;
  };
  // These command lines are complete, so the failure comes from the files they name and the
  // message is compared whole. The malformed ones in the second loop get the usage text instead.
  const Case cases[] = {
      {"pseudo xx.lng -o ps.lng", "lexora: xx.lng: No such file or directory\n"},
      {"pseudo en.lng -o en.lng",
       "lexora: en.lng: is the base file; the pseudo-translation needs a file of its own\n"},
      {"pseudo en.lng -o nofolder/ps.lng", "lexora: nofolder/ps.lng: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Lexora(c.args, dir.Folder());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.error);
  }
  for (const char* args : {"pseudo en.lng", "pseudo en.lng -o ps.lng --expand lots",
                           "pseudo en.lng -o ps.lng --expand -5", "pseudo -o ps.lng"}) {
    SCOPED_TRACE(args);
    Result r = Lexora(args, dir.Folder());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, "usage: lexora pseudo BASE.lng -o OUT.lng")) << r.err;
  }
  // None of the failed runs may leave an output file behind, not even an empty ps.lng.
  EXPECT_EQ(dir.Names(), std::vector<std::string>({"en.lng"}));
}

}  // namespace
