// Choosing the language file to start in from the locale settings of the environment.
#include "LanguageChoice.h"

#include <gtest/gtest.h>

#include "TempDir.h"

using lexora::LocaleEnvironment;

namespace {

// The encoding after "." and the modifier after "@" are dropped, the language is put in lower case
// and the region in upper case, joined by "-". "C" and "POSIX" name no language and give an empty
// code, and a dangling "_" as in "de_" disappears.
TEST(LocaleCodeTest, TurnsLocaleNamesIntoCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"de_AT.UTF-8", "de-AT"},
      {"de_AT.UTF-8@euro", "de-AT"},
      {"de_AT@euro", "de-AT"},
      {"pt_BR", "pt-BR"},
      {"DE-at", "de-AT"},
      {"de", "de"},
      {"sr_RS@latin", "sr-RS"},
      {"de_", "de"},
      {"C", ""},
      {"C.UTF-8", ""},
      {"POSIX", ""},
      {"", ""},
      {".UTF-8", ""},
  };
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lexora::LocaleCode(name), code);
  }
}

TEST(PreferredLocalesTest, ListsLanguageThenTheLocaleInForce) {
  struct Case {
    const char* what;
    // Filled in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
    LocaleEnvironment environment;
    std::vector<AnsiString> codes;
  };
  // The first of LC_ALL, LC_MESSAGES and LANG that is set is the locale in force, and LANGUAGE
  // counts only if that names a language. "de_AT:fr::de_AT" with LANG "en_US.UTF-8" gives de-AT
  // and fr, skips the empty entry and the repeat, and ends with en-US.
  const Case cases[] = {
      {"nothing set", {}, {}},
      {"LANG alone", {"", "", "", "de_AT.UTF-8"}, {"de-AT"}},
      {"LC_MESSAGES before LANG", {"", "", "fr_FR.UTF-8", "de_AT.UTF-8"}, {"fr-FR"}},
      {"LC_ALL before both", {"", "ru_RU.UTF-8", "fr_FR.UTF-8", "de_AT.UTF-8"}, {"ru-RU"}},
      {"LANGUAGE first, each once",
       {"de_AT:fr::de_AT", "", "", "en_US.UTF-8"},
       {"de-AT", "fr", "en-US"}},
      {"LANGUAGE ignored under the C locale", {"de_AT:fr", "C", "", "en_US.UTF-8"}, {}},
      {"LANGUAGE ignored without any locale", {"de_AT", "", "", ""}, {}},
      {"C.UTF-8 is the C locale", {"de", "", "", "C.UTF-8"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lexora::PreferredLocales(c.environment), c.codes);
  }
}

class PickLanguageFileTest : public ::testing::Test {
 protected:
  // German is present in three regions but has no file for "de" alone. unnamed.lng has no locale
  // to match, and notes.txt has one but not the extension, so neither may be picked.
  PickLanguageFileTest() {
    Put("english.lng", "en");
    Put("german.lng", "de-DE");
    Put("austrian.lng", "de_at");
    Put("swiss.lng", "de-CH");
    Put("french.lng", "fr");
    Put("brazilian.lng", "pt-BR");
    dir.Put("unnamed.lng", "[Language]\nLanguage=Unnamed\n");
    dir.Put("notes.txt", "[Language]\nLocale=ru\n");
  }
  void Put(const std::string& name, const std::string& locale) {
    dir.Put(name, "[Language]\nLanguage=" + name + "\nLocale=" + locale + "\n");
  }
  // `lang` stands for LANG and `language` for LANGUAGE. LC_ALL and LC_MESSAGES stay empty, so
  // `lang` is the locale in force.
  AnsiString Pick(const char* lang, const char* language = "") {
    return lexora::PickLanguageFile(dir.Folder(), "english.lng", {language, "", "", lang});
  }
  TempDir dir;
};

TEST_F(PickLanguageFileTest, FallsBackFromTheRegionToTheLanguageToTheBase) {
  const std::pair<const char*, const char*> cases[] = {
      {"de_AT.UTF-8", "austrian.lng"},  // the locale itself (letter case and "_" ignored)
      {"de_CH.UTF-8", "swiss.lng"},
      {"de_LU.UTF-8", "austrian.lng"},  // another region of German: the first by name
      {"de", "austrian.lng"},
      {"fr_CA.UTF-8", "french.lng"},  // the language alone
      {"pt_PT.UTF-8", "brazilian.lng"},
      {"ru_RU.UTF-8", "english.lng"},  // nothing answers: the base ("notes.txt" is no .lng)
      {"C.UTF-8", "english.lng"},
      {"", "english.lng"},
  };
  for (const auto& [lang, file] : cases) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(Pick(lang), file);
  }
}

TEST_F(PickLanguageFileTest, TakesTheLanguageFileOfTheFirstPreferenceThatHasOne) {
  // No file answers "ru", so the next entry is tried. fr_BE settles for french.lng before "de"
  // gets its turn: a loose match for an earlier preference beats a match for a later one.
  EXPECT_EQ(Pick("de_DE.UTF-8", "ru:fr_BE:de"), "french.lng");
  // Once LANGUAGE is used up, the locale in force decides, and de-DE matches german.lng exactly.
  EXPECT_EQ(Pick("de_DE.UTF-8", "ru"), "german.lng");
  // A file for the language alone beats another region of it.
  Put("deutsch.lng", "de");
  // Until deutsch.lng was added, de_LU got austrian.lng, the first German file by name.
  EXPECT_EQ(Pick("de_LU.UTF-8"), "deutsch.lng");
  // A folder that does not exist offers no candidates. The base name is handed back as given,
  // without a check that such a file exists.
  EXPECT_EQ(lexora::PickLanguageFile(dir / "missing/", "base.lng", {"", "", "", "de_AT"}),
            "base.lng");
}

}  // namespace

namespace {

// A regional variant builds on its language's file: a user of another region of that language
// starts in the language's own file, not in someone else's regional variant.
TEST(PickLanguageFileChainTest, AnotherRegionGetsTheLanguagesOwnFileBeforeAVariantOfIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;  // name, header body
    const char* lang;
    const char* picked;
  };
  const char* english = "Locale=en\n";
  // german.lng carries a region itself but falls back to another language, which makes it the file
  // of its own language. swiss falls back to a German file and so counts as a variant.
  const char* german = "Locale=de-DE\nFallback=english.lng\n";
  const char* swiss = "Locale=de-CH\nFallback=german.lng\n";
  // In "a variant built on a variant", a_zurich.lng comes first by name but builds on de_CH.lng,
  // which builds on german.lng. Both are variants, so de_LU gets german.lng. With only de_CH.lng
  // present, a variant is still better than the English base.
  const Case cases[] = {
      {"the Swiss variant and German",
       {{"english.lng", english}, {"german.lng", german}, {"de_CH.lng", swiss}},
       "de_AT.UTF-8",
       "german.lng"},
      {"the variant asked for",
       {{"english.lng", english}, {"german.lng", german}, {"de_CH.lng", swiss}},
       "de_CH.UTF-8",
       "de_CH.lng"},
      {"the language alone asked for",
       {{"english.lng", english}, {"german.lng", german}, {"de_CH.lng", swiss}},
       "de",
       "german.lng"},
      {"a file for the region itself",
       {{"english.lng", english},
        {"german.lng", german},
        {"de_CH.lng", swiss},
        {"de_AT.lng", "Locale=de-AT\nFallback=german.lng\n"}},
       "de_AT.UTF-8",
       "de_AT.lng"},
      {"only the variant",
       {{"english.lng", english}, {"de_CH.lng", swiss}},
       "de_AT.UTF-8",
       "de_CH.lng"},
      {"a variant built on a variant",
       {{"english.lng", english},
        {"a_zurich.lng", "Locale=de-CH\nFallback=de_CH.lng\n"},
        {"de_CH.lng", swiss},
        {"german.lng", german}},
       "de_LU.UTF-8",
       "german.lng"},
      {"a file building on another language is that language's own",
       {{"english.lng", "Locale=en\nFallback=german.lng\n"}, {"german.lng", german}},
       "en_GB.UTF-8",
       "english.lng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The file's name serves as its display name, and the body adds the Locale and Fallback lines.
    for (const auto& [name, body] : c.files)
      dir.Put(name, std::string("[Language]\nLanguage=") + name + "\n" + body);
    EXPECT_EQ(lexora::PickLanguageFile(dir.Folder(), "english.lng", {"", "", "", c.lang}),
              c.picked);
  }
}

}  // namespace
