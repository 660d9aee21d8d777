// lexora init: a new translation starts from the base, in its own language, and nothing that is
// there already is replaced unasked.
#include <gtest/gtest.h>

#include <filesystem>

#include "LexoraRun.h"

namespace {

// Runs lexora init on small folders and compares the file it writes, its messages and its exit
// status with what is expected. The fixture gives each of its tests a fresh folder with one base
// file, en.lng, of three texts and one empty key, and Run passes that folder along so that plain
// file names mean files in it. The InitVariant tests at the end lay out their own folders, because
// there the files already present decide which fallback the new file names. Some tests then hand
// the new file to check or update, which have to accept it as it stands.
class InitCommand : public ::testing::Test {
 protected:
  InitCommand() {
    dir.Put("en.lng",
            "[Language]\nLanguage=English\nLocale=en\n[Form]\nForm.Caption=Notes\n"
            "Tags.Items=\"a, b\",c\nSpacer.Caption=\n[Messages]\nSaved=Saved %s\n");
  }
  Result Run(const std::string& args) { return Lexora(args, dir.Folder()); }
  TempDir dir;
};

// The file is compared byte for byte. Spacer.Caption has no text in the base, so it is written as
// a key but gets no line under [Translation state] and is not among the 3 texts that check counts.
TEST_F(InitCommand, WritesTheHeaderEveryKeyEmptyAndTheBaseTextsEachStartsFrom) {
  Result r = Run("init en.lng --locale de_DE --name Deutsch -o de.lng");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote de.lng: Deutsch (de-DE), every text of en.lng to translate\n");
  EXPECT_EQ(dir.Get("de.lng"),
            "[Language]\nLanguage=Deutsch\nLocale=de-DE\nFallback=en.lng\n"
            "[Form]\nForm.Caption=\nTags.Items=\nSpacer.Caption=\n[Messages]\nSaved=\n"
            "[Translation state]\n"
            "Form/Form.Caption=811c9dc5 Notes\nForm/Tags.Items=811c9dc5 \"a, b\",c\n"
            "Messages/Saved=811c9dc5 Saved %s\n");
  // The tools see a translation with every text still to do, and update has nothing to add.
  EXPECT_TRUE(Contains(Run("check de.lng --base en.lng").out,
                       "de.lng: 3 findings (3 empty); 3 texts: 0 translated, 0 outdated, 0 "
                       "identical, 3 untranslated\n"));
  EXPECT_EQ(Run("update en.lng de.lng").out,
            "de.lng: 0 added, 0 outdated, 0 obsolete (nothing to write)\n");
}

// A fallback is a file of the translation's own folder: a file made elsewhere names none.
TEST_F(InitCommand, NamesTheBaseAsItsFallbackOnlyInTheBasesFolder) {
  std::filesystem::create_directory(dir / "other");
  ASSERT_EQ(Run("init en.lng --locale de --name Deutsch -o other/de.lng").status, 0);
  // [Form] straight after the Locale line proves that no Fallback line stands between them.
  EXPECT_TRUE(Contains(dir.Get("other/de.lng"), "[Language]\nLanguage=Deutsch\nLocale=de\n[Form]"))
      << dir.Get("other/de.lng");
  // The base is spelled ./en.lng here: the folders still count as the same, and the fallback is
  // written without the ./.
  ASSERT_EQ(Run("init ./en.lng --locale de --name Deutsch -o de.lng").status, 0);
  EXPECT_TRUE(Contains(dir.Get("de.lng"), "Locale=de\nFallback=en.lng\n[Form]"))
      << dir.Get("de.lng");
}

TEST_F(InitCommand, TakesALocaleInEitherFormAndWritesItAsTheLanguageFilesDo) {
  const std::pair<const char*, const char*> cases[] = {
      {"de", "de"},       {"de_DE", "de-DE"},           {"de-DE", "de-DE"},
      {"DE_de", "de-DE"}, {"zh_Hans_CN", "zh-Hans-CN"}, {"es_419", "es-419"},
      {"fil", "fil"},
  };
  for (const auto& [given, written] : cases) {
    SCOPED_TRACE(given);
    // Each round writes x.lng again, which would be refused from the second round on without
    // --force.
    Result r = Run(std::string("init en.lng --force --name X -o x.lng --locale ") + given);
    ASSERT_EQ(r.status, 0) << r.err;
    // The line breaks on both sides make this a whole line; without the last one, Locale=de-DE
    // would also pass for de.
    EXPECT_TRUE(Contains(dir.Get("x.lng"), "\nLocale=" + std::string(written) + "\n"));
  }
}

TEST_F(InitCommand, RefusesWhatItCannotDoWithoutWritingAnything) {
  // A translation with work in it, compared again after the refusals.
  dir.Put("de.lng", "[Language]\nLanguage=Deutsch\n[Form]\nForm.Caption=Notizen\n");
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"en.lng --locale de --name Deutsch -o de.lng",
       "lexora: de.lng: exists already (lexora update brings a translation up to date; --force "
       "replaces it)\n"},
      {"en.lng --locale de --name Deutsch -o en.lng --force",
       "lexora: en.lng: is the base file; a translation needs a file of its own\n"},
      {"en.lng --locale de -o new.lng", "needs --name NAME"},
      {"en.lng --locale de --name= -o new.lng", "--name takes the language's name"},
      {"en.lng --name Deutsch -o new.lng", "needs --locale"},
      {"en.lng --locale de --name Deutsch", "needs -o OUT.lng"},
      {"missing.lng --locale de --name Deutsch -o new.lng", "lexora: missing.lng: "},
  };
  // The other arguments are valid, so the locale alone causes the refusal. The quotes keep the
  // empty one an argument of its own.
  for (const char* locale : {"d", "deutsch", "de_DE.UTF-8", "sr_RS@latin", "de_D", "de__DE", ""})
    EXPECT_TRUE(
        Contains(Run("init en.lng --name X -o new.lng --locale '" + std::string(locale) + "'").err,
                 "--locale takes a language and a region"))
        << locale;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Run("init " + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }
  // Checked once after both loops, which is enough: a run that wrote to either file would have
  // left its trace.
  EXPECT_EQ(dir.Get("de.lng"), "[Language]\nLanguage=Deutsch\n[Form]\nForm.Caption=Notizen\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "new.lng"));
  // Asked for, the file is replaced.
  ASSERT_EQ(Run("init en.lng --locale de --name Deutsch -o de.lng --force").status, 0);
  EXPECT_TRUE(Contains(dir.Get("de.lng"), "\nForm.Caption=\n"));
}

}  // namespace

namespace {

// A regional variant builds on its language's own file, which builds on the base; it inherits
// every text it does not translate.
TEST(InitVariant, ARegionalLocaleBuildsOnItsLanguagesOwnFileOfTheFolder) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;  // name, header body
    const char* locale;
    const char* fallback;
  };
  const char* german = "Locale=de-DE\nFallback=en.lng\n";
  const char* swiss = "Locale=de-CH\nFallback=german.lng\n";
  // For de_AT a file whose locale is plain de comes before one for de-DE, and a variant such as
  // a_swiss.lng is passed over for the german.lng it builds on, though its name sorts first. The
  // base remains the fallback when no other file fits, when the locale has no region, when the
  // language is the base's own, and when the only match is the file about to be replaced.
  const Case cases[] = {
      {"German and its Swiss variant",
       {{"german.lng", german}, {"de_CH.lng", swiss}},
       "de_AT",
       "german.lng"},
      {"a file for the language alone",
       {{"deutsch.lng", "Locale=de\n"}, {"german.lng", german}},
       "de_AT",
       "deutsch.lng"},
      {"a variant first by name",
       {{"a_swiss.lng", swiss}, {"german.lng", german}},
       "de_AT",
       "german.lng"},
      {"no file of the language", {{"french.lng", "Locale=fr\n"}}, "de_AT", "en.lng"},
      {"the language alone asked for", {{"german.lng", german}}, "de", "en.lng"},
      {"the base's own language", {{"german.lng", german}}, "en_GB", "en.lng"},
      {"the file replaced is not its own fallback",
       {{"at.lng", "Locale=de-AT\n"}},
       "de_AT",
       "en.lng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Put("en.lng", "[Language]\nLanguage=English\nLocale=en\n[Form]\nForm.Caption=Notes\n");
    for (const auto& [name, body] : c.files)
      dir.Put(name, std::string("[Language]\nLanguage=") + name + "\n" + body +
                        "[Form]\nForm.Caption=Notizen\n");
    // --force matters only to the last case, where at.lng is there before the run.
    Result r = Lexora(std::string("init en.lng --force --name X -o at.lng --locale ") + c.locale,
                      dir.Folder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(dir.Get("at.lng"), "\nFallback=" + std::string(c.fallback) + "\n"))
        << dir.Get("at.lng");
  }
}

TEST(InitVariant, TheVariantCountsEveryTextItsLanguageGivesAsInherited) {
  TempDir dir;
  dir.Put("en.lng", "[Language]\nLanguage=English\nLocale=en\n[Form]\nForm.Caption=Notes\n");
  dir.Put("german.lng",
          "[Language]\nLanguage=Deutsch\nLocale=de-DE\nFallback=en.lng\n[Form]\n"
          "Form.Caption=Notizen\n");
  Result r = Lexora("init en.lng --locale de_AT --name Österreich -o de_AT.lng", dir.Folder());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Wrote de_AT.lng: Österreich (de-AT), every text of en.lng to translate, each one not "
            "translated shown as german.lng gives it\n");
  // The new file's one key is empty and german.lng has a text for it, so it counts as inherited,
  // not as untranslated.
  EXPECT_TRUE(Contains(Lexora("check de_AT.lng --base en.lng", dir.Folder()).out,
                       "0 untranslated, 1 inherited"));
}

}  // namespace
