// check, stats, update, init and pseudo see a plural message in the forms of the translation's
// own plural rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LexoraRun.h"
#include "TempDir.h"
#include "TranslationState.h"
#include "vcl/FileSystem.h"

namespace {

const char kBase[] =
    "[Language]\nLanguage=English\nLocale=en\n"
    "[Messages]\nNotes[0]=%d note\nNotes[1]=%d notes\nPlain=Hello\n";

std::string Translation(const std::string& header, const std::string& messages) {
  return "[Language]\nLanguage=X\n" + header + "[Messages]\n" + messages;
}

// Each case writes the same base and one translation to a fresh folder, runs check and searches
// its output both for lines that must appear and for words that must not. The second list matters
// because a check by key alone would call the Russian Notes[2] stale, the base having no such key.
TEST(PluralCheck, ATranslationIsCheckedInTheFormsOfItsOwnRule) {
  struct Case {
    std::string header, messages;
    std::vector<std::string> reported;  // lines the output holds
    std::vector<std::string> absent;    // texts it must not hold
  };
  const Case cases[] = {
      {"Locale=ru\n",
       "Notes[0]=%d заметка\nNotes[1]=%d заметки\nNotes[2]=%d заметок\nPlain=Привет\n",
       {"0 findings; 2 texts: 2 translated"},
       {"stale"}},
      {"Locale=ru\n",
       "Notes[0]=%d заметка\nNotes[1]=%d заметки\nPlain=Привет\n",
       {"english.lng:6: Messages/Notes[2]: missing: base: \"%d notes\"",
        "2 texts: 1 translated, 1 outdated, 0 identical, 0 untranslated"},
       {"stale"}},
      {"Locale=ja\n",
       "Notes[0]=%d 件のノート\nNotes[1]=%d 件のノート\nPlain=こんにちは\n",
       {"x.lng:6: Messages/Notes[1]: stale: not in the base", "2 texts: 2 translated"},
       {"missing"}},
      {"Locale=ru\n",
       "Notes[0]=одна заметка\nNotes[1]=%d заметки\nNotes[2]=%d заметок\nPlain=Привет\n",
       {"x.lng:5: Messages/Notes[0]: placeholders: base has %d, translation none"},
       {"Notes[1]: placeholders"}},
      {"Locale=ru\nPlural-Forms=nplurals=3; plural=(n%10==1 ? 0 : 1;\n",
       "Notes[0]=%d заметка\nNotes[1]=%d заметки\nNotes[2]=%d заметок\nPlain=Привет\n",
       {"x.lng:4: Language/Plural-Forms: plural-forms: column 36: expected ')'; the rule of the "
        "locale is used"},
       {"missing", "stale"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + c.messages);
    TempDir dir;
    dir.Put("english.lng", kBase);
    dir.Put("x.lng", Translation(c.header, c.messages));
    Result r = Lexora("check x.lng --base english.lng", dir.Folder());
    for (const std::string& line : c.reported) EXPECT_TRUE(Contains(r.out, line)) << r.out;
    for (const std::string& text : c.absent) EXPECT_FALSE(Contains(r.out, text)) << r.out;
  }
}

// A plural message is one text in check's and stats' counts, whatever number of forms the
// translation's rule gives it, in the state its forms give it together.
TEST(PluralCheck, APluralMessageCountsAsOneTextInTheStateOfItsForms) {
  struct Case {
    const char* what;
    std::string notes;
    std::string counts;
  };
  // Plain is translated in each case, so the other text in the counts is Notes. Lacking the first
  // form makes the message untranslated even when the others are filled, while lacking a later one
  // makes it outdated; an empty form counts as a lacking one. It is identical only if all its
  // forms equal the base forms they answer to, so one differing form is enough for translated.
  const Case cases[] = {
      {"every form", "Notes[0]=%d заметка\nNotes[1]=%d заметки\nNotes[2]=%d заметок\n",
       "2 texts: 2 translated, 0 outdated, 0 identical, 0 untranslated"},
      {"no form", "", "2 texts: 1 translated, 0 outdated, 0 identical, 1 untranslated"},
      {"empty forms", "Notes[0]=\nNotes[1]=\nNotes[2]=\n",
       "2 texts: 1 translated, 0 outdated, 0 identical, 1 untranslated"},
      {"the first form lacking", "Notes[1]=%d заметки\nNotes[2]=%d заметок\n",
       "2 texts: 1 translated, 0 outdated, 0 identical, 1 untranslated"},
      {"a form lacking", "Notes[0]=%d заметка\nNotes[2]=%d заметок\n",
       "2 texts: 1 translated, 1 outdated, 0 identical, 0 untranslated"},
      {"a form empty", "Notes[0]=%d заметка\nNotes[1]=\nNotes[2]=%d заметок\n",
       "2 texts: 1 translated, 1 outdated, 0 identical, 0 untranslated"},
      {"the base's forms", "Notes[0]=%d note\nNotes[1]=%d notes\nNotes[2]=%d notes\n",
       "2 texts: 1 translated, 0 outdated, 1 identical, 0 untranslated"},
      {"one form the base's", "Notes[0]=%d note\nNotes[1]=%d заметки\nNotes[2]=%d заметок\n",
       "2 texts: 2 translated, 0 outdated, 0 identical, 0 untranslated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Put("english.lng", kBase);
    dir.Put("x.lng", Translation("Locale=ru\n", c.notes + "Plain=Привет\n"));
    Result check = Lexora("check x.lng --base english.lng", dir.Folder());
    EXPECT_TRUE(Contains(check.out, c.counts)) << check.out;
  }
  // The base's two forms are one text, and so is a language's one form.
  TempDir dir;
  dir.Put("english.lng", kBase);
  // Japanese needs Notes[0] alone, so this file is complete and must reach the same two texts as
  // the base with its two forms.
  dir.Put("y.lng", Translation("Locale=ja\n", "Notes[0]=%d 件\nPlain=やあ\n"));
  Result stats = Lexora("stats --json english.lng .", dir.Folder());
  EXPECT_TRUE(Contains(stats.out, "\"file\": \"english.lng\", \"texts\": 2, \"translated\": 2,"))
      << stats.out;
  EXPECT_TRUE(Contains(stats.out, "\"file\": \"y.lng\", \"texts\": 2, \"translated\": 2,"))
      << stats.out;
}

TEST(PluralCheck, AFormWhoseBaseTextChangedMakesTheMessageOutdated) {
  TempDir dir;
  dir.Put("english.lng", kBase);
  dir.Put("x.lng", Translation("Locale=ru\n",
                               "Notes[0]=%d заметка\nNotes[1]=%d заметки\nNotes[2]=%d "
                               "заметок\nPlain=Привет\n"));
  // This run has to come before the base is edited: it records the base text that each form was
  // made from, and the later check needs that record to see a change.
  ASSERT_EQ(Lexora("update english.lng x.lng", dir.Folder()).status, 0);
  std::string base = kBase;
  // The search text ends in "s", so it passes over "%d note" in Notes[0] and changes Notes[1]
  // alone.
  base.replace(base.find("%d notes"), 8, "%d items");
  dir.Put("english.lng", base);
  Result r = Lexora("check x.lng --base english.lng", dir.Folder());
  EXPECT_TRUE(Contains(r.out, "x.lng:6: Messages/Notes[1]: outdated")) << r.out;
  EXPECT_TRUE(Contains(r.out, "x.lng:7: Messages/Notes[2]: outdated")) << r.out;
  EXPECT_TRUE(Contains(r.out, "2 texts: 1 translated, 1 outdated, 0 identical, 0 untranslated"))
      << r.out;
}

TEST(PluralCheck, UpdateAddsTheFormsTheRuleNeedsAndMarksTheOthersObsolete) {
  TempDir dir;
  dir.Put("english.lng", kBase);
  dir.Put("ru.lng", Translation("Locale=ru\n", "Notes[0]=%d заметка\nPlain=Привет\n"));
  dir.Put("ja.lng", Translation("Locale=ja\n", "Notes[0]=%d 件\nNotes[1]=%d 件\nPlain=やあ\n"));
  Result r = Lexora("update english.lng ru.lng ja.lng", dir.Folder());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string ru = ReadWholeFile(dir.File("ru.lng"));
  // The added forms are empty and come after Plain, not beside Notes[0], so the lines already
  // there keep their order.
  EXPECT_TRUE(Contains(ru, "Notes[0]=%d заметка\nPlain=Привет\nNotes[1]=\nNotes[2]=\n")) << ru;
  const std::string ja = ReadWholeFile(dir.File("ja.lng"));
  EXPECT_TRUE(Contains(ja, "Messages/Notes[1]=obsolete")) << ja;
  EXPECT_FALSE(Contains(ja, "Messages/Notes[0]=obsolete")) << ja;
}

// A pseudo-translation has the base's plural rule: each of the base's forms pseudo-translated,
// and the rule named where the pseudo-locale's own (n != 1) differs from it.
TEST(PluralCheck, APseudoTranslationHasEachFormOfTheBasesRule) {
  struct Case {
    std::string base;
    std::string holds;
    bool namesTheRule;
  };
  // The "!" sets the third form apart from the second, so the expected text fails if Notes[2] is
  // made from the wrong base form. The English rule equals the pseudo-locale's own and needs no
  // Plural-Forms line; the Russian one has three forms and does.
  const Case cases[] = {
      {kBase, "Notes[0]=[%d ñöţé··]\nNotes[1]=[%d ñöţéš···]\n", false},
      {"[Language]\nLanguage=Русский\nLocale=ru\n[Messages]\nNotes[0]=%d note\n"
       "Notes[1]=%d notes\nNotes[2]=%d notes!\n",
       "Notes[0]=[%d ñöţé··]\nNotes[1]=[%d ñöţéš···]\nNotes[2]=[%d ñöţéš!···]\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    TempDir dir;
    dir.Put("base.lng", c.base);
    ASSERT_EQ(Lexora("pseudo base.lng -o pseudo.lng", dir.Folder()).status, 0);
    const std::string pseudo = ReadWholeFile(dir.File("pseudo.lng"));
    EXPECT_TRUE(Contains(pseudo, c.holds)) << pseudo;
    // Comparing with the flag tests both directions: the rule must be there for the Russian base
    // and absent for the English one. The leading newline ties the match to the start of a line.
    EXPECT_EQ(Contains(pseudo, "\nPlural-Forms=nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 :"),
              c.namesTheRule)
        << pseudo;
    // The pseudo file must also pass check against its base, which ties the rule it names to the
    // number of forms written.
    Result check = Lexora("check pseudo.lng --base base.lng", dir.Folder());
    EXPECT_EQ(check.status, 0) << check.out;
  }
}

// A new translation starts with the forms its locale's rule needs, each recorded as made from the
// base form it answers to.
TEST(PluralCheck, InitStartsAPluralMessageInTheFormsOfTheNewLanguage) {
  struct Case {
    std::string locale;
    std::string messages;
  };
  // Unlike the forms update adds, these stand together ahead of Plain, in the base's order of
  // messages.
  const Case cases[] = {
      {"ru", "[Messages]\nNotes[0]=\nNotes[1]=\nNotes[2]=\nPlain=\n"},
      {"ja", "[Messages]\nNotes[0]=\nPlain=\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    TempDir dir;
    dir.Put("english.lng", kBase);
    Result init =
        Lexora("init english.lng --locale " + c.locale + " --name X -o x.lng", dir.Folder());
    ASSERT_EQ(init.status, 0) << init.out << init.err;
    const std::string started = ReadWholeFile(dir.File("x.lng"));
    EXPECT_TRUE(Contains(started, c.messages)) << started;
    // The new forms are still empty, but their keys exist, so check must report none as missing,
    // and none as stale even where Russian has a form more than the base.
    Result check = Lexora("check x.lng --base english.lng", dir.Folder());
    EXPECT_FALSE(Contains(check.out, "missing")) << check.out;
    EXPECT_FALSE(Contains(check.out, "stale")) << check.out;
  }
  TempDir dir;
  dir.Put("english.lng", kBase);
  ASSERT_EQ(Lexora("init english.lng --locale ru --name X -o x.lng", dir.Folder()).status, 0);
  // Notes[1] and Notes[2] must both record "%d notes", the base's last form, on adjacent lines.
  // The expected entries are built with the translate functions, so the test doesn't spell out the
  // entry format.
  EXPECT_TRUE(Contains(
      ReadWholeFile(dir.File("x.lng")),
      "Messages/Notes[1]=" +
          std::string(translate::FormatStateEntry(translate::RecordedEntry({}, "%d notes", ""))) +
          "\nMessages/Notes[2]=" +
          std::string(translate::FormatStateEntry(translate::RecordedEntry({}, "%d notes", "")))));
}

}  // namespace
