/*
 * Checks how right-to-left display follows from a language file. The first tests call static
 * functions of LanguageFile on bare locale names and on small headers written to disk. The fixture
 * tests then switch real forms through a TQLexora and read the direction and the shown positions
 * back from the forms and their buttons. The fixture writes its language files and builds the main
 * form and its component beforehand, so a test starts with SetLanguage or with a further form. The
 * last test compares stored bounds before and after mirroring.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "LanguageFile.h"
#include "QLexora.h"
#include "TempDir.h"
#include "vcl/FileSystem.h"
#include "vcl/StdCtrls.h"
#include "vcl/StoredForms.h"

namespace {

// A script named in the locale outranks the language: "sd" and "ug" read right to left, but
// "sd-Deva" and "ug-Cyrl" do not. The language is compared as a whole part, so "arn" does not pass
// for "ar", and the modifier of "en@hebrew" has no say.
TEST(LanguageDirection, ALocaleReadsRightToLeftByItsScriptOrElseItsLanguage) {
  struct Case {
    const char* locale;
    bool rightToLeft;
  } cases[] = {
      {"ar", true},         {"ar-EG", true},    {"AR_eg", true},       {"he", true},
      {"he-IL", true},      {"iw", true},       {"fa_IR.UTF-8", true}, {"ur-PK", true},
      {"ps", true},         {"sd", true},       {"yi", true},          {"dv", true},
      {"ckb-IQ", true},     {"ug", true},       {"pa-Arab", true},     {"az-Arab-IR", true},
      {"sd-Deva", false},   {"ug-Cyrl", false}, {"en", false},         {"de-AT", false},
      {"", false},          {"arn", false},     {"hr", false},         {"ku", false},
      {"en@hebrew", false}, {"ru-RU", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(LanguageFile::LocaleReadsRightToLeft(c.locale), c.rightToLeft);
  }
}

// The RightToLeft key wins over the locale in both directions: 1 mirrors an English file and 0
// keeps an Arabic one unmirrored. The locale is asked only when the key is absent or holds neither
// value.
TEST(LanguageDirection, TheHeaderSaysItOrElseTheLocaleDoes) {
  struct Case {
    const char* header;
    bool rightToLeft;
  } cases[] = {
      {"Locale=en\nRightToLeft=1\n", true},
      {"Locale=ar\nRightToLeft=0\n", false},
      {"Locale=he\n", true},
      {"Locale=he\nRightToLeft=yes\n", true},  // not a value of the key: the locale decides
      {"RightToLeft=1\n", true},
      {"", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    WriteWholeFile(dir.File("x.lng"), AnsiString("[Language]\nLanguage=X\n") + c.header);
    EXPECT_EQ(LanguageFile::ReadsRightToLeft(TIniFile(dir.File("x.lng"))), c.rightToLeft);
  }
  // A file that does not exist has neither key nor locale, so it counts as left to right instead
  // of raising.
  EXPECT_FALSE(LanguageFile::ReadsRightToLeft(TIniFile(dir.File("missing.lng"))));
}

// The application's forms for one test, and a folder with an Arabic, an English and a
// left-to-right file whose fallback is Arabic.
class SwitchedDirection : public ::testing::Test {
 protected:
  SwitchedDirection() {
    Lang("arabic.lng", "[Language]\nLanguage=Arabic\nLocale=ar\n[MainForm]\nOk.Caption=موافق\n");
    Lang("english.lng", "[Language]\nLanguage=English\nLocale=en\n");
    Lang("swiss.lng", "[Language]\nLanguage=Swiss\nLocale=de-CH\nFallback=arabic.lng\n");
    Lang("told.lng",
         "[Language]\nLanguage=Told\nLocale=en\nRightToLeft=1\n"
         "Fallback=english.lng\n");
    main = Form("MainForm");
    lexora = new TQLexora(main);
    lexora->SetDirectory(dir.Folder());
  }
  // Only the forms are deleted here: the buttons and the TQLexora were made with a form as their
  // owner and go with it.
  ~SwitchedDirection() override {
    for (TForm* form : forms) delete form;
  }
  void Lang(const char* file, const AnsiString& bytes) { WriteWholeFile(dir.File(file), bytes); }
  // Makes a form with one button and records it for the destructor. The button spans 200 to 280
  // across, and the mirrored position in the tests is worked out from these numbers.
  TForm* Form(const char* name) {
    auto* form = new TForm(Application);
    form->SetName(name);
    form->SetBounds(0, 0, 300, 200);
    auto* ok = new TButton(form);
    ok->SetName("Ok");
    ok->SetParent(form);
    ok->SetBounds(200, 150, 80, 24);
    forms.push_back(form);
    return form;
  }

  TempDir dir;
  std::vector<TForm*> forms;
  TForm* main;
  TQLexora* lexora;
};

TEST_F(SwitchedDirection, ASwitchShowsEveryFormInTheLanguagesDirectionAndBack) {
  TForm* other = Form("OtherForm");
  lexora->SetLanguage("arabic.lng");
  EXPECT_TRUE(lexora->IsRightToLeft());
  // The component belongs to main alone, so finding `other` mirrored as well shows that a switch
  // reaches forms beyond its owner.
  for (TForm* form : {main, other}) {
    SCOPED_TRACE(form->GetName());
    EXPECT_TRUE(form->IsRightToLeft());
    // Mirroring turns the gap on the right into the left position: with 292 as the inner width of
    // the 300 wide form, 292 - 200 - 80 puts the button at 12.
    EXPECT_EQ(form->Controls(0)->GetShownLeft(), 292 - 200 - 80);
  }
  EXPECT_EQ(main->Controls(0)->GetCaption(), "موافق");
  lexora->SetLanguage("english.lng");
  for (TForm* form : {main, other}) {
    EXPECT_FALSE(form->IsRightToLeft());
    EXPECT_EQ(form->Controls(0)->GetShownLeft(), 200);
  }
}

TEST_F(SwitchedDirection, AFormTranslatedLaterComesUpInTheDirectionOfTheLanguageShown) {
  lexora->SetLanguage("arabic.lng");
  TForm* later = Form("LaterForm");
  // Creating a form after the switch does not mirror it; that happens in TranslateForm.
  EXPECT_FALSE(later->IsRightToLeft());
  lexora->TranslateForm(later);
  EXPECT_TRUE(later->IsRightToLeft());
  lexora->SetLanguage("english.lng");
  TForm* english = Form("EnglishForm");
  // The form is mirrored by hand first, so TranslateForm has to turn the direction off here and
  // not merely leave it alone.
  english->SetBiDiMode(TBiDiMode::bdRightToLeft);
  lexora->TranslateForm(english);
  EXPECT_FALSE(english->IsRightToLeft()) << "made mirrored elsewhere, shown in English";
}

TEST_F(SwitchedDirection, TheChosenFilesDirectionDecidesNotItsFallbacks) {
  lexora->SetLanguage("swiss.lng");
  EXPECT_FALSE(main->IsRightToLeft()) << "a left-to-right file building on Arabic";
  lexora->SetLanguage("told.lng");
  EXPECT_TRUE(main->IsRightToLeft()) << "a right-to-left file building on English";
}

// The lines of a stored form that give places and sizes.
std::vector<std::string> BoundsLines(const AnsiString& stored) {
  std::vector<std::string> lines;
  std::istringstream in(stored);
  // The search looks anywhere in a line, so the indentation of nested objects does not matter, and
  // the lines keep their stored order.
  for (std::string line; std::getline(in, line);)
    for (const char* name : {"Left =", "Top =", "Width =", "Height ="})
      if (line.find(name) != std::string::npos) lines.push_back(line);
  return lines;
}

TEST_F(SwitchedDirection, AFormStoredWhileRightToLeftHoldsItsDesignedBounds) {
  const std::vector<std::string> designed = BoundsLines(WriteComponentToText(main));
  // Without this check, two empty lists would compare equal below and nothing would be tested.
  ASSERT_EQ(designed.size(), 6u);
  lexora->SetLanguage("arabic.lng");
  // The form has to be mirrored at the moment it is stored again, or the comparison would prove
  // nothing.
  ASSERT_TRUE(main->IsRightToLeft());
  EXPECT_EQ(BoundsLines(WriteComponentToText(main)), designed);
}

}  // namespace
