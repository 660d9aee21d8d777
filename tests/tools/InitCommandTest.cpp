// lexora init: a new translation starts from the base, in its own language, and nothing that is
// there already is replaced unasked.
#include <gtest/gtest.h>

#include <filesystem>

#include "LexoraRun.h"

namespace {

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
  EXPECT_TRUE(Contains(dir.Get("other/de.lng"), "[Language]\nLanguage=Deutsch\nLocale=de\n[Form]"))
      << dir.Get("other/de.lng");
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
    Result r = Run(std::string("init en.lng --force --name X -o x.lng --locale ") + given);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(dir.Get("x.lng"), "\nLocale=" + std::string(written) + "\n"));
  }
}

TEST_F(InitCommand, RefusesWhatItCannotDoWithoutWritingAnything) {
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
  EXPECT_EQ(dir.Get("de.lng"), "[Language]\nLanguage=Deutsch\n[Form]\nForm.Caption=Notizen\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "new.lng"));
  // Asked for, the file is replaced.
  ASSERT_EQ(Run("init en.lng --locale de --name Deutsch -o de.lng --force").status, 0);
  EXPECT_TRUE(Contains(dir.Get("de.lng"), "\nForm.Caption=\n"));
}

}  // namespace
