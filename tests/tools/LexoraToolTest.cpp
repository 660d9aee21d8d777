// End-to-end tests of the lexora executable on small fixtures and on the shipped example.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "LexoraRun.h"
#include "ParsedJson.h"
#include "RegionalVariant.h"
#include "TempDir.h"
#include "TranslationState.h"

namespace {

namespace fs = std::filesystem;

// Runs the lexora executable as a user would and compares its exit status, standard output,
// standard error and the files it leaves behind. Status 0 means done, 1 means that check has
// findings, and 2 means that the command was refused or an input could not be read. The
// ExampleCopy tests change files in a folder of their own, and this constant leads to the shipped
// originals they are compared with; file names are appended to it directly, so it has to end in a
// slash. SmallTranslation and RegionalVariant write tiny files instead, whose line numbers and
// counts the expected findings spell out.
const std::string kExample = LEXORA_EXAMPLE_DIR;

// The target exists already, and saving over it keeps its display name and the texts that the
// forms do not give: the same four forms saved to a new file make 43 texts in 64 keys, here it is
// 47 in 69.
TEST_F(ExampleCopy, SavingTheExampleReproducesItsBaseLanguageFile) {
  Result r = Lexora("save -o lang/english.lng forms", dir.Folder());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Saved 4 forms to lang/english.lng: 47 texts in 69 keys, display name \"English\"\n");
  // check counts the texts of the base the same way.
  EXPECT_TRUE(Contains(Run("check lang/german.lng --base lang/english.lng").out, "; 47 texts: "));
  // Compared byte for byte with the shipped file, so a change to the example's forms or to the way
  // save writes a file needs the shipped english.lng saved again too.
  EXPECT_EQ(ReadWholeFile(dir.File("lang/english.lng")),
            ReadWholeFile(kExample + "lang/english.lng"));
}

// A name without an extension gets .lng, and a new file takes its own file name as its display
// name.
TEST_F(ExampleCopy, SaveSaysWhichFileItWroteAndRefusesStandardOutput) {
  Result r = Run("save -o out/noext forms");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Saved 4 forms to out/noext.lng: 43 texts in 64 keys, display name \"noext.lng\"\n");
  EXPECT_TRUE(fs::exists(dir.File("out/noext.lng")));
  Result dash = Run("save -o - forms");
  EXPECT_EQ(dash.status, 2);
  EXPECT_TRUE(Contains(dash.err, "-o - is refused")) << dash.err;
  EXPECT_EQ(dash.out, "");
  // The name a plain "-" would get by the rule that made noext into noext.lng.
  EXPECT_FALSE(fs::exists(dir.File("-.lng")));
}

TEST_F(ExampleCopy, LongOptionsTakeTheirValueAfterAnEqualsSign) {
  Result spaced = Run("check lang/french.lng --base lang/english.lng");
  Result joined = Run("check lang/french.lng --base=lang/english.lng");
  // french.lng has findings, so status 1 shows that the joined form really ran the check; two runs
  // failing alike would also give equal output.
  EXPECT_EQ(joined.status, 1) << joined.err;
  EXPECT_EQ(joined.out, spaced.out);
  Result show = Run("show --dir=lang --language=german.lng forms/AboutForm.form");
  EXPECT_TRUE(Contains(show.out, "AboutForm/AboutForm.Caption = Über Lexora Notizen\n"))
      << show.out << show.err;
}

// The whole round trip of a text: save takes it out of the form, the test edits it in the language
// file, load --write puts it back into the form, and a second load finds nothing left to change.
TEST_F(ExampleCopy, SaveThenLoadCarriesEditedTextsIntoTheForms) {
  ASSERT_EQ(Lexora("save -o new.lng forms/MainForm.form", dir.Folder()).status, 0);
  std::string text = ReadWholeFile(dir.File("new.lng"));
  EXPECT_TRUE(Contains(text, "[Language]\nLanguage=new.lng\n[MainForm]\n")) << text;
  size_t at = text.find("SaveButton.Caption=&Save");
  ASSERT_NE(at, std::string::npos);
  // 24 is the length of "SaveButton.Caption=&Save", 19 characters up to the equals sign and 5
  // after it, so exactly the old entry is replaced and the rest of the file stays as it was.
  text.replace(at, 24, "SaveButton.Caption=&Keep");
  WriteWholeFile(dir.File("new.lng"), text);

  Result load = Lexora("load new.lng --write forms/MainForm.form", dir.Folder());
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out,
            "MainForm/SaveButton.Caption: &Save -> &Keep\n1 text changed, forms written back\n");
  EXPECT_TRUE(Contains(ReadWholeFile(dir.File("forms/MainForm.form")), "Caption = '&Keep'"));
  // Without --write this run only compares. It reports 0 changes because the first run stored the
  // new caption in the form file, not just in the forms it had loaded.
  Result again = Lexora("load new.lng forms/MainForm.form", dir.Folder());
  EXPECT_EQ(again.out, "0 texts changed\n");
}

TEST_F(ExampleCopy, ShowAppliesTheChosenLanguageToEveryForm) {
  Result r = Lexora("show --dir lang --language german.lng forms", dir.Folder());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "MainForm/MainForm.Caption = Lexora Notizen\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "OptionsForm/OptionsForm.Caption = Einstellungen\n"));
  EXPECT_TRUE(Contains(r.out, "AuthorFrame/NameLabel.Caption = Verfasserin oder Verfasser:\n"));
  // Switching applies the language to forms only; the data module keeps its texts.
  EXPECT_TRUE(Contains(r.out, "NotesData/NotesAuthor.DisplayLabel = Author\n")) << r.out;
  Result json =
      Lexora("show --json --dir lang --language russian.lng forms/MainForm.form", dir.Folder());
  // The JSON names the language by its file, not by its display name.
  EXPECT_TRUE(Contains(json.out, "\"language\": \"russian.lng\"")) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"value\": \"Заметки Lexora\""));
}

TEST_F(ExampleCopy, CheckReportsFindingsWithExitStatusOne) {
  struct Case {
    std::string file;
    int status;
    std::vector<std::string> lines;
  };
  // The expected lines are parts of the output, so they may stop before the end of a finding, as
  // the one with "stale" does. For de_CH.lng the counts add up to the base: 5 translated and 42
  // inherited make 47.
  const Case cases[] = {
      {"russian.lng", 0, {"0 findings"}},
      {"french.lng",
       1,
       {"lang/french.lng:17: MainForm/TagList.Items: list-count: base has 3 items, translation 4",
        "lang/french.lng:25: Messages/NoteSaved: placeholders: base has %s, translation none",
        "lang/french.lng:20: MainForm/PrintButton.Caption: stale",
        // A missing key is placed at its line in the base.
        "lang/english.lng:47: OptionsForm/OptionsForm.Caption: missing",
        "lang/french.lng:10: MainForm/FileOptions.Caption: accelerators"}},
      {"german.lng", 1, {"lang/german.lng:48: OptionsForm/OkButton.Caption: identical"}},
      // The variant's findings are its own: what it inherits from German is neither missing
      // nor German's findings again.
      {"de_CH.lng",
       0,
       {"lang/de_CH.lng: 0 findings; 47 texts: 5 translated, 0 outdated, 0 identical, 0 "
        "untranslated, 42 inherited"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Result r = Lexora("check lang/" + c.file + " --base lang/english.lng", dir.Folder());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(r.out, line)) << r.out;
  }
  WriteWholeFile(dir.File("nameless.lng"), "[Messages]\nWelcome=Hi\n");
  Result r = Lexora("check nameless.lng --base lang/english.lng", dir.Folder());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "nameless.lng:1: Language/Language: display-name")) << r.out;
}

TEST_F(ExampleCopy, StatsTabulatesEveryLanguageFile) {
  Result r = Lexora("stats lang/english.lng lang", dir.Folder());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(
      r.out,
      "language           file         translated  percent  outdated  identical  untranslated  "
      "inherited  stale\n"
      "العربية            arabic.lng        47/47     100%         0          0             0  "
      "        -      0\n"
      "Deutsch (Schweiz)  de_CH.lng          5/47     100%         0          0             0  "
      "       42      0\n"
      "English            english.lng       47/47     100%         0          0             0  "
      "        -      0\n"
      "Français           french.lng        17/47      36%         0          1            29  "
      "        -      1\n"
      "Deutsch            german.lng        45/47      95%         0          2             0  "
      "        -      0\n"
      "עברית              hebrew.lng        47/47     100%         0          0             0  "
      "        -      0\n"
      "Русский            russian.lng       47/47     100%         0          0             0  "
      "        -      0\n"))
      << r.out;
}

// A base with five keys, four of them texts, and a translation that gives one text of its
// own, one the base's letter for letter, one without letters, and none for the fourth.
class SmallTranslation : public ::testing::Test {
 protected:
  SmallTranslation() {
    WriteWholeFile(dir.File("base.lng"),
                   "[Language]\nLanguage=English\n[Form]\nOpen.Caption=Open\nOk.Caption=OK\n"
                   "Dots.Caption=...\nClose.Caption=Close\nOpen.Hint=\n");
    WriteWholeFile(dir.File("de.lng"),
                   "[Language]\nLanguage=Deutsch\n[Form]\nOpen.Caption=Öffnen\nOk.Caption=OK\n"
                   "Dots.Caption=...\nGone.Caption=Weg\n");
  }
  Result Run(const std::string& args) { return Lexora(args, dir.Folder()); }

  TempDir dir;
};

// Of the four texts, "Öffnen" and "..." count as translated. The second equals the base but has no
// letters to translate, while "OK" has letters and counts as identical. Close.Caption is missing,
// so 2 of 4 gives 50 percent. Gone.Caption is stale and belongs to none of the four.
TEST_F(SmallTranslation, CheckAndStatsCountEachTextOnceTheSameWay) {
  Result check = Run("check de.lng --base base.lng");
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(Contains(check.out,
                       "de.lng: 3 findings (1 identical, 1 missing, 1 stale); 4 texts: 2 "
                       "translated, 0 outdated, 1 identical, 1 untranslated\n"))
      << check.out;
  // Columns makes one line of each element of an array, so the single object that check prints is
  // wrapped in one.
  EXPECT_EQ(
      Columns(nlohmann::json::array({ParsedJson(Run("check de.lng --base base.lng --json").out)}),
              {"texts", "translated", "identical", "untranslated", "stale", "percent"}),
      "4 2 1 1 1 50\n");
  // stats counts as check does; the base file itself counts as translated throughout.
  Result stats = Run("stats base.lng .");
  // No file in this folder builds on another translation, so the table has no inherited column.
  EXPECT_TRUE(Contains(
      stats.out,
      "English   base.lng         4/4     100%         0          0             0      0\n"
      "Deutsch   de.lng           2/4      50%         0          1             1      1\n"))
      << stats.out;
  EXPECT_EQ(Columns(ParsedJson(Run("stats base.lng . --json").out),
                    {"file", "base", "texts", "translated", "identical", "untranslated", "stale",
                     "percent"}),
            "base.lng true 4 4 0 0 0 100\nde.lng false 4 2 1 1 1 50\n");
}

// The translation made "Öffnen" from "Open file"; the base now says "Open".
TEST_F(SmallTranslation, AnOutdatedTextIsReportedWithItsOldAndNewBaseTextUntilEdited) {
  // Each entry pairs the hash of a translated value with the base text it was made from. For
  // Open.Caption the hash fits the present value but the recorded "Open file" is no longer the
  // base's text, which makes it outdated. For Dots.Caption both still fit, so that text stays
  // translated.
  const std::string state =
      "[Translation state]\nForm/Open.Caption=" +
      translate::FormatStateEntry(
          {false, translate::BaseRecord{translate::ValueHash("Öffnen"), "Open file"}}) +
      "\nForm/Dots.Caption=" +
      translate::FormatStateEntry(
          {false, translate::BaseRecord{translate::ValueHash("..."), "..."}}) +
      "\n";
  const std::string de = ReadWholeFile(dir.File("de.lng"));
  WriteWholeFile(dir.File("de.lng"), de + state);
  Result check = Run("check de.lng --base base.lng");
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(Contains(check.out,
                       "de.lng:4: Form/Open.Caption: outdated: base changed from "
                       "\"Open file\" to \"Open\"\n"))
      << check.out;
  // The state section holds no texts: its keys are not stale.
  EXPECT_TRUE(Contains(check.out,
                       "de.lng: 4 findings (1 identical, 1 missing, 1 outdated, 1 "
                       "stale); 4 texts: 1 translated, 1 outdated, 1 identical, 1 "
                       "untranslated\n"))
      << check.out;
  // An outdated text no longer counts towards the percentage: 1 translated text of 4 is 25, where
  // the same file without the state section gives 50.
  EXPECT_EQ(
      Columns(nlohmann::json::array({ParsedJson(Run("check de.lng --base base.lng --json").out)}),
              {"translated", "outdated", "percent"}),
      "1 1 25\n");
  EXPECT_TRUE(Contains(
      Run("stats base.lng .").out,
      "Deutsch   de.lng           1/4      25%         1          1             1      1\n"));

  // The translator edits the value: the text is translated again.
  std::string edited = de + state;
  // The length is taken from the string because the "Ö" is two bytes in UTF-8: the word has 6
  // letters but 7 bytes. Only the value changes; the state still holds the hash of the old one,
  // and that mismatch is what tells check that the text was edited.
  edited.replace(edited.find("Öffnen"), std::string("Öffnen").size(), "Öffnen …");
  WriteWholeFile(dir.File("de.lng"), edited);
  check = Run("check de.lng --base base.lng");
  EXPECT_FALSE(Contains(check.out, "outdated:")) << check.out;
  EXPECT_TRUE(Contains(check.out, "4 texts: 2 translated, 0 outdated")) << check.out;
}

// A finding about a key of the translation is placed in the translation. A missing key has no line
// there, so it is placed at its line in the base, and the file name in front changes with it.
TEST_F(SmallTranslation, FindingsNameTheFileAndLineOfTheirKey) {
  Result r = Run("check de.lng --base base.lng");
  EXPECT_TRUE(
      Contains(r.out, "de.lng:5: Form/Ok.Caption: identical: same text as the base: \"OK\"\n"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "base.lng:7: Form/Close.Caption: missing: base: \"Close\"\n"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "de.lng:7: Form/Gone.Caption: stale: not in the base\n")) << r.out;
  // The JSON gives the same three places as the text output, with the parts of each finding as
  // separate fields.
  EXPECT_EQ(Columns(ParsedJson(Run("check de.lng --base base.lng --json").out)["findings"],
                    {"file", "line", "section", "key", "kind"}),
            "de.lng 5 Form Ok.Caption identical\n"
            "base.lng 7 Form Close.Caption missing\n"
            "de.lng 7 Form Gone.Caption stale\n");
}

// check writes each finding as it is made: the file's own, the header's, the texts in the
// base's order of sections and keys whatever the translation's order, then the stale keys in
// the translation's order; the JSON holds the same findings in the same order, after counts
// that agree with the summary.
TEST(CheckOutput, FindingsComeInOneOrderAsTextAndAsJson) {
  TempDir dir;
  // Seven keys but six texts: Notes[0] and Notes[1] are the plural forms of one message and count
  // once.
  dir.Put("base.lng",
          "[Language]\nLanguage=English\n"
          "[Form]\nOpen.Caption=Open\nClose.Caption=Close\n"
          "[Messages]\nNotes[0]=%d note\nNotes[1]=%d notes\nHello=Hello\n"
          "[Other]\nOk=OK\nSave=&Save\n");
  // The sections stand in another order than in the base, so the output shows whose order is
  // followed. Three of the four header lines after [Language] cause a finding, Ok is given twice,
  // and Notes has forms 0 and 2 but not 1.
  dir.Put("de.lng",
          "[Language]\nLanguage=\nLocale=ru\nPlural-Forms=nplurals=3\nFallback=gone.lng\n"
          "[Other]\nSave=Speichern\nOk=OK\nOld=weg\nOk=again\n"
          "[Form]\nClose.Caption=Schließen\nGone.Caption=Weg\n"
          "[Messages]\nNotes[0]=%d заметка\nNotes[2]=%d заметок\n");
  Result text = Lexora("check de.lng --base base.lng", dir.Folder());
  EXPECT_EQ(text.status, 1);
  // The whole output is compared, so a new kind of finding or another order shows up here. The six
  // texts are Close and Save translated, since a lost accelerator does not undo a translation,
  // Notes outdated because one of its forms is missing, Ok identical, and Open and Hello
  // untranslated. That is why there are 3 missing findings but only 2 untranslated texts.
  EXPECT_EQ(text.out,
            "de.lng:10: Other/Ok: duplicate-key: given again; this line is ignored, the key's "
            "line 8 counts\n"
            "de.lng:5: Language/Fallback: fallback: fallback \"gone.lng\" does not exist\n"
            "de.lng:2: Language/Language: display-name: the display name is empty\n"
            "de.lng:4: Language/Plural-Forms: plural-forms: no plural=; the rule of the locale "
            "is used\n"
            "base.lng:4: Form/Open.Caption: missing: base: \"Open\"\n"
            "base.lng:8: Messages/Notes[1]: missing: base: \"%d notes\"\n"
            "base.lng:9: Messages/Hello: missing: base: \"Hello\"\n"
            "de.lng:8: Other/Ok: identical: same text as the base: \"OK\"\n"
            "de.lng:7: Other/Save: accelerators: base has 1 '&', translation 0\n"
            "de.lng:9: Other/Old: stale: not in the base\n"
            "de.lng:13: Form/Gone.Caption: stale: not in the base\n"
            "de.lng: 11 findings (1 accelerators, 1 display-name, 1 duplicate-key, 1 fallback, 1 "
            "identical, 3 missing, 1 plural-forms, 2 stale); 6 texts: 2 translated, 1 outdated, "
            "1 identical, 2 untranslated\n");
  Result json = Lexora("check de.lng --base base.lng --json", dir.Folder());
  EXPECT_EQ(json.status, 1);
  const nlohmann::json parsed = ParsedJson(json.out);
  // The same counts as in the summary line above: 2 translated, 1 outdated, 1 identical and 2
  // untranslated make the 6 texts.
  EXPECT_EQ(Columns(nlohmann::json::array({parsed}),
                    {"texts", "translated", "outdated", "identical", "untranslated", "stale"}),
            "6 2 1 1 2 2\n");
  EXPECT_EQ(Columns(parsed["findings"], {"file", "line", "section", "key", "kind"}),
            "de.lng 10 Other Ok duplicate-key\n"
            "de.lng 5 Language Fallback fallback\n"
            "de.lng 2 Language Language display-name\n"
            "de.lng 4 Language Plural-Forms plural-forms\n"
            "base.lng 4 Form Open.Caption missing\n"
            "base.lng 8 Messages Notes[1] missing\n"
            "base.lng 9 Messages Hello missing\n"
            "de.lng 8 Other Ok identical\n"
            "de.lng 7 Other Save accelerators\n"
            "de.lng 9 Other Old stale\n"
            "de.lng 13 Form Gone.Caption stale\n");
}

TEST_F(SmallTranslation, CheckReportsWhatTheReaderPassesOverAtItsLine) {
  struct Case {
    std::string name, translation, finding;
  };
  const std::string header = "[Language]\nLanguage=Deutsch\n";
  // Blanks around a key's name are dropped, but those after the equals sign belong to the value,
  // hence the finding for " Öffnen". The Latin-1 literal is split after \xD6 because the compiler
  // would read the two f's as more hex digits; the byte is at column 14, after the 13 characters
  // of "Open.Caption=". The UTF-16 samples hold NUL bytes, so they are built with an explicit
  // length of 6 and 4; without it they would end at the first NUL.
  const Case cases[] = {
      {"a section given twice",
       header + "[Form]\nOpen.Caption=Öffnen\n[form]\nClose.Caption=Schließen\n",
       "de.lng:5: form: duplicate-section: [form] given again; the key under this line is "
       "ignored, the section's line 3 counts\n"},
      {"a key given twice", header + "[Form]\nOpen.Caption=Öffnen\nopen.caption=Auf\n",
       "de.lng:5: Form/open.caption: duplicate-key: given again; this line is ignored, the "
       "key's line 4 counts\n"},
      {"a blank after the equals sign", header + "[Form]\nOpen.Caption = Öffnen\n",
       "de.lng:4: Form/Open.Caption: blanks: the text begins with 1 blank, the base's with 0"},
      {"a blank at the end", header + "[Form]\nOpen.Caption=Öffnen \n",
       "de.lng:4: Form/Open.Caption: blanks: the text ends with 1 blank, the base's with 0"},
      {"a key before any section", "Open.Caption=Öffnen\n" + header,
       "de.lng:1: Open.Caption: outside-section: a key line before the first section line is "
       "ignored\n"},
      {"a Latin-1 line",
       header + "[Form]\nOpen.Caption=\xD6"
                "ffnen\n",
       "de.lng:4: encoding: byte 0xD6 at column 14 is not UTF-8"},
      {"UTF-16LE with a byte-order mark", std::string("\xFF\xFE[\0L\0", 6),
       "de.lng:1: encoding: the file is UTF-16LE text"},
      {"UTF-16BE without one", std::string("\0[\0L", 4),
       "de.lng:1: encoding: the file is UTF-16BE text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the fixture's translation in each round, so no case sees the lines of the one
    // before.
    WriteWholeFile(dir.File("de.lng"), c.translation);
    Result r = Run("check de.lng --base base.lng");
    // Even a file in the wrong encoding is a finding with status 1, not an unreadable input with
    // status 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, c.finding)) << r.out;
  }
}

TEST_F(SmallTranslation, AMissingOrUnreadableInputIsAnErrorNamingIt) {
  struct Case {
    std::string args, error;
  };
  std::filesystem::create_directory(dir.File("folder.lng"));
  std::filesystem::create_directory(dir.File("odd"));
  // Opening a pipe for reading waits until somebody writes to it, and nobody does here. A command
  // that opened one without looking at its type first would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(dir.File("odd/pipe.form").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.File("odd/pipe.lng").c_str(), 0600), 0);
  // Sparse: one byte more than a stored form may hold, taking no room on the disk.
  WriteWholeFile(dir.File("odd/huge.form"), "");
  // 64 shifted left by 20 is 67108864 bytes, or 64 MiB; the one byte more is the smallest size
  // that has to be refused.
  fs::resize_file(dir.File("odd/huge.form"), (uint64_t{64} << 20) + 1);
  // The errors name files as the tool opens them: "load nosuch" looks for nosuch.lng, and a folder
  // and a language file are joined with one slash whether or not the folder was given with it.
  // x.form does not exist either, so those two cases also show that load complains about the
  // language file first. /dev/zero and /dev/urandom never end, so reading them to the end would
  // not return.
  const Case cases[] = {
      {"check nosuch.lng --base base.lng", "lexora: nosuch.lng: No such file or directory\n"},
      {"check de.lng --base nosuch.lng", "lexora: nosuch.lng: No such file or directory\n"},
      {"check de.lng --base=nosuch.lng", "lexora: nosuch.lng: No such file or directory\n"},
      {"check folder.lng --base base.lng", "lexora: folder.lng: Is a directory\n"},
      {"stats nosuch.lng .", "lexora: nosuch.lng: No such file or directory\n"},
      {"stats base.lng nosuch", "lexora: nosuch: No such file or directory\n"},
      {"stats base.lng de.lng", "lexora: de.lng: Not a directory\n"},
      {"languages nosuch", "lexora: nosuch: No such file or directory\n"},
      {"load nosuch.lng x.form", "lexora: nosuch.lng: No such file or directory\n"},
      {"load nosuch x.form", "lexora: nosuch.lng: No such file or directory\n"},
      {"show nosuch.form", "lexora: nosuch.form: No such file or directory\n"},
      {"show .", "lexora: .: no stored forms (*.form) in the folder\n"},
      {"load de.lng .", "lexora: .: no stored forms (*.form) in the folder\n"},
      {"show --dir nosuch " LEXORA_EXAMPLE_DIR "forms",
       "lexora: nosuch: No such file or directory\n"},
      {"show --dir . --language nosuch.lng " LEXORA_EXAMPLE_DIR "forms",
       "lexora: ./nosuch.lng: No such file or directory\n"},
      {"show /dev/zero", "lexora: /dev/zero: not a regular file\n"},
      {"show /dev/urandom", "lexora: /dev/urandom: not a regular file\n"},
      {"show odd/pipe.form", "lexora: odd/pipe.form: not a regular file\n"},
      {"save -o out.lng /dev/zero", "lexora: /dev/zero: not a regular file\n"},
      {"check /dev/zero --base base.lng", "lexora: /dev/zero: not a regular file\n"},
      {"check de.lng --base odd/pipe.lng", "lexora: odd/pipe.lng: not a regular file\n"},
      {"update base.lng odd/pipe.lng", "lexora: odd/pipe.lng: not a regular file\n"},
      {"show --dir odd/ --language pipe.lng " LEXORA_EXAMPLE_DIR "forms",
       "lexora: odd/pipe.lng: not a regular file\n"},
      {"show odd/huge.form",
       "lexora: odd/huge.form: larger than 64 MiB, the most a stored form may hold\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    // Compared as a whole: an input error is one line and is not followed by the usage text.
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
  }
  // The save case above failed on its form, and a failed save must not leave a language file
  // behind.
  EXPECT_FALSE(fs::exists(dir.File("out.lng")));
}

// The files are written with b.lng first, so the listing shows the order of the file names and not
// that of their making. A file without a display name is still listed, as Unknown.
TEST(LexoraTool, LanguagesListsDisplayNamesAndFilesInSearchOrder) {
  TempDir dir;
  WriteWholeFile(dir.File("b.lng"), "[Language]\nLanguage=Deutsch\n");
  WriteWholeFile(dir.File("a.lng"), "[Language]\nLanguage=English\n");
  WriteWholeFile(dir.File("c.lng"), "[Messages]\nX=y\n");
  Result r = Lexora("languages " + dir.Path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "English\ta.lng\nDeutsch\tb.lng\nUnknown\tc.lng\n");
  Result json = Lexora("languages --json " + dir.Path().string());
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(Columns(ParsedJson(json.out), {"language", "file"}),
            "English a.lng\nDeutsch b.lng\nUnknown c.lng\n");
}

TEST(LexoraTool, BadUsageExitsWithTwoAndSaysWhy) {
  struct Case {
    std::string args, message;
  };
  // The files named here do not exist. Complaints about the options therefore have to come before
  // any attempt to open a file, or the messages would be about x.lng and x.form. An unknown option
  // given with a value is named without it.
  const Case cases[] = {
      {"", "usage: lexora COMMAND"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"save forms", "needs -o FILE.lng"},
      {"show --colour x.form", "unknown option --colour"},
      {"check x.lng", "needs --base BASE.lng"},
      {"languages", "expects one folder"},
      {"check x.lng --json=yes --base b.lng", "option --json takes no value"},
      {"show --colour=red x.form", "unknown option --colour"},
      {"help frobnicate", "unknown command 'frobnicate'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Lexora(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }
}

// An unknown command once printed the whole usage of every command.
TEST(LexoraTool, AnUnknownCommandIsNamedInOneLineWithAPointerToTheHelp) {
  struct Case {
    std::string args, error;
  };
  // Both forms end in the same pointer to the help; the second also names help as the command that
  // could not find its argument.
  const Case cases[] = {
      {"frobnicate", "lexora: unknown command 'frobnicate'\ntry 'lexora --help'\n"},
      {"help frobnicate", "lexora: help: unknown command 'frobnicate'\ntry 'lexora --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Lexora(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
  }
}

TEST(LexoraTool, AMalformedStoredFormNamesFileAndLineAndWritesNothing) {
  TempDir dir;
  // Colour is on the third line of the form, after two valid ones, so the 3 in the expected error
  // is the line of the fault and not that of the object it belongs to.
  WriteWholeFile(dir.File("bad.form"), "object Form1: TForm\n  Caption = 'x'\n  Colour = 3\nend\n");
  Result r = Lexora("save -o out.lng bad.form", dir.Folder());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "lexora: bad.form:3:")) << r.err;
  EXPECT_TRUE(Contains(r.err, "Colour")) << r.err;
  // The form is refused before anything is written, so no half-made language file remains.
  EXPECT_FALSE(fs::exists(dir.File("out.lng")));
}

TEST(LexoraTool, HelpAndVersionAnswerOnStandardOutput) {
  Result version = Lexora("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(Contains(version.out, "lexora ")) << version.out;
  for (const char* command :
       {"save", "load", "languages", "show", "check", "stats", "package", "demo"}) {
    SCOPED_TRACE(command);
    Result help = Lexora(std::string(command) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Contains(help.out, std::string("usage: lexora ") + command)) << help.out;
    // The two ways to ask have to print the same text, so only one of them needs its content
    // checked.
    Result asked = Lexora(std::string("help ") + command);
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.out, help.out);
  }
  // Both count texts alike and say how.
  for (const char* command : {"check", "stats"})
    EXPECT_TRUE(Contains(Lexora(std::string("help ") + command).out,
                         "  untranslated  the translation lacks the key (missing) or leaves it"))
        << command;
}

TEST(LexoraTool, PackageDescribesTheDesignPackage) {
  TempDir scratch;
  // The folder for the icons is created.
  const std::string icons = scratch.File("new/icons");
  // The folder's parent, new, does not exist either, so more than one level has to be created.
  Result r = Lexora("package --icons " + icons);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out,
                       "LexoraPackageD: LexoraPackage Designtime\n"
                       "  kind: design-only (flags 0x48000003)\n"
                       "  requires: rtl60, vcl60, designide60, LexoraPackageR\n"))
      << r.out;
  EXPECT_TRUE(Contains(r.out,
                       "LexoraPackageR: LexoraPackage Runtime\n"
                       "  kind: run-only (flags 0x48000005)\n"));
  EXPECT_TRUE(Contains(r.out, "  verb 0: Save to .lng\n  verb 1: Load From .lng\n"));
  // The file is checked by its size only, 518 bytes in all, so another icon passes as long as it
  // has the same dimensions and format.
  EXPECT_EQ(fs::file_size(icons + "/TQLEXORA.bmp"), 14u + 504u);
}

TEST(ExampleDemo, InAWindowWithoutADisplaySaysWhatIsMissing) {
  const char* saved = std::getenv("DISPLAY");
  // Copied before the variable is removed, because the pointer from getenv may no longer lead to
  // the old value afterwards. From here on the pointer only tells whether DISPLAY was set.
  const std::string display = saved ? saved : "";
  // The tool is started with the environment of this process, so both variables have to be gone
  // before the run.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Result r = Lexora("demo --window");
  // Put back before the checks, so that a failing one cannot leave later tests without a display.
  // If it was not set before, it stays unset, which is not the same as being empty.
  if (saved) setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_TRUE(Contains(r.err, "notes_example: cannot open a window: ")) << r.err;
  EXPECT_TRUE(Contains(r.err, "`lexora demo` shows it without a window")) << r.err;
}

TEST(ExampleDemo, SwitchesThroughEveryLanguageOfTheMenu) {
  Result r = Lexora("demo");
  ASSERT_EQ(r.status, 0) << r.err;
  // The menu numbers follow the order of the file names, from arabic.lng as 1 to russian.lng as 7.
  // The other lines show one step each: the choice made, a caption after it, and a message text,
  // which comes from the language file and not from a form.
  for (const char* line :
       {"  1. العربية", "  2. Deutsch (Schweiz)", "  3. English", "  6. עברית", "  7. Русский",
        "Chose \"Deutsch\": Language = german.lng", "  MainForm/MainForm.Caption = Lexora Notizen",
        "  Message(\"Welcome\") = Bienvenue dans Lexora Notes !"})
    EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.out;
}

TEST(ExampleDemo, CopiesTheExampleToANewFolderAndNeverOverFilesThere) {
  TempDir dir;
  // Neither made nor tour exists yet, so the copy has to create both.
  const std::string copy = dir.File("made/tour");
  Result r = Lexora("demo --copy " + copy);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Copied the example to " + copy + "/: forms/ (4 files), lang/ (7 files)\n");
  for (const char* file :
       {"forms/MainForm.form", "forms/NotesData.form", "lang/german.lng", "lang/russian.lng"})
    EXPECT_EQ(ReadWholeFile(copy + "/" + file), ReadWholeFile(kExample + file)) << file;

  // Changes one copied file to have something to lose: if the second run overwrote the folder, the
  // display name Mine would be gone.
  WriteWholeFile(copy + "/lang/german.lng", "[Language]\nLanguage=Mine\n");
  Result again = Lexora("demo --copy " + copy);
  EXPECT_EQ(again.status, 2);
  // The forms folder is what the refusal names, though the file changed above is in lang: a folder
  // that exists already is enough, whatever it holds.
  EXPECT_EQ(again.err,
            "lexora: " + copy + "/forms: exists already; the example is copied to a new folder\n");
  EXPECT_EQ(ReadWholeFile(copy + "/lang/german.lng"), "[Language]\nLanguage=Mine\n");
}

// One of them was followed and the other passed over without a word (--watch ran the demo
// without a window and followed nothing).
TEST(ExampleDemo, RefusesModesTogetherAndWatchWithoutAWindow) {
  // The tool is run without a folder of its own here, so the copy is given by its full path.
  TempDir dir;
  const std::string copy = dir.File("tour");
  const struct {
    std::string args, message;
  } cases[] = {
      {"demo --watch", "demo: --watch follows the language folder of --window only"},
      {"demo --interactive --watch", "demo: --watch follows the language folder of --window only"},
      {"demo --interactive --window", "demo: --interactive, --window and --copy are one each"},
      {"demo --window --copy " + copy, "demo: --interactive, --window and --copy are one each"},
      {"demo --interactive --copy " + copy,
       "demo: --interactive, --window and --copy are one each"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Lexora(c.args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(Contains(r.err, "lexora: " + c.message)) << r.err;
    EXPECT_TRUE(Contains(r.err, "usage: lexora demo")) << r.err;
    EXPECT_EQ(r.out, "");
    // A refused combination does nothing at all: --copy must not have run before the other mode
    // was noticed.
    EXPECT_FALSE(fs::exists(copy));
  }
}

TEST(ExampleDemo, TranslatesAFormCreatedLaterInTheLanguageChosenLast) {
  Result r = Lexora("demo");
  ASSERT_EQ(r.status, 0) << r.err;
  // The last language in the menu is Russian, so the form made after the switching has to come out
  // in Russian. The line shows its caption before and after TranslateForm; the line breaks on both
  // sides make sure that it is the complete line.
  EXPECT_TRUE(Contains(r.out,
                       "\nA form created later, forms/AboutForm.form: Caption = About Lexora "
                       "Notes, after TranslateForm: О программе «Заметки Lexora»\n"))
      << r.out;
}

}  // namespace

namespace {

// Three files in a chain, de_CH.lng on german.lng on english.lng. Of the four texts the variant
// gives Street and Help itself, takes Size and Close from German, and German lacks Help. Each test
// starts from fresh files and may replace one link. The tests in the later unnamed namespace can
// use this fixture too, since all unnamed namespaces of one source file are the same one.
class RegionalVariant : public ::testing::Test {
 protected:
  RegionalVariant() { PutRegionalVariant(dir); }
  Result Run(const std::string& args) { return Lexora(args, dir.Folder()); }

  TempDir dir;
};

TEST_F(RegionalVariant, CheckAndStatsCountWhatAVariantInheritsAsInherited) {
  Result check = Run("check de_CH.lng --base english.lng");
  EXPECT_EQ(check.status, 0) << check.out;
  // Two texts of its own and two inherited cover all four, so there are no findings and the status
  // is 0, although the file holds only two keys.
  EXPECT_EQ(check.out,
            "de_CH.lng: 0 findings; 4 texts: 2 translated, 0 outdated, 0 identical, 0 "
            "untranslated, 2 inherited\n");
  EXPECT_EQ(Columns(nlohmann::json::array(
                        {ParsedJson(Run("check de_CH.lng --base english.lng --json").out)}),
                    {"translated", "inherited", "untranslated", "percent"}),
            "2 2 0 100\n");
  // The language builds on the base itself: nothing is inherited, and its output is a plain
  // file's.
  Result german = Run("check german.lng --base english.lng");
  // Help is missing here even though de_CH.lng has it: texts pass from a fallback to the file that
  // names it, not the other way.
  EXPECT_EQ(german.status, 1);
  EXPECT_TRUE(Contains(german.out,
                       "english.lng:7: Form/Help.Caption: missing: base: \"Help\"\n"
                       "german.lng: 1 finding (1 missing); 4 texts: 3 translated, 0 outdated, 0 "
                       "identical, 1 untranslated\n"))
      << german.out;
  // For a file that builds on the base the field is left out, not written as 0, so a reader of the
  // JSON can tell the two cases apart.
  EXPECT_FALSE(
      ParsedJson(Run("check german.lng --base english.lng --json").out).contains("inherited"));

  Result stats = Run("stats english.lng .");
  // One variant in the folder is enough for the inherited column to appear for every row. Both of
  // its counts go into the percentage, 2 and 2 of 4 for 100, while German has 3 of 4 for 75.
  EXPECT_EQ(stats.out,
            "language           file         translated  percent  outdated  identical  "
            "untranslated  inherited  stale\n"
            "Deutsch (Schweiz)  de_CH.lng           2/4     100%         0          0  "
            "           0          2      0\n"
            "English            english.lng         4/4     100%         0          0  "
            "           0          -      0\n"
            "Deutsch            german.lng          3/4      75%         0          0  "
            "           1          -      0\n");
  std::string inherited;
  // Writes "-" for a row without the field, so that an absent count and a count of 0 would give
  // different strings.
  for (const nlohmann::json& row : ParsedJson(Run("stats english.lng . --json").out))
    inherited += row["file"].get<std::string>() + " " +
                 (row.contains("inherited") ? row["inherited"].dump() : "-") + "\n";
  EXPECT_EQ(inherited, "de_CH.lng 2\nenglish.lng -\ngerman.lng -\n");
}

TEST_F(RegionalVariant, AVariantLeavesToItsLanguageOnlyWhatTheLanguageGives) {
  // German now has Street alone. Size and Close can still be reached through the chain, but only
  // in english.lng, and a text shown in the base's own language does not count as inherited. So
  // the variant has 2 untranslated texts, and its inherited count is printed as 0.
  dir.Put("german.lng",
          "[Language]\nLanguage=Deutsch\nFallback=english.lng\n[Form]\nStreet.Caption=Straße\n");
  Result check = Run("check de_CH.lng --base english.lng");
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(Contains(check.out, "english.lng:5: Form/Size.Caption: missing")) << check.out;
  EXPECT_TRUE(Contains(check.out,
                       "4 texts: 2 translated, 0 outdated, 0 identical, 2 "
                       "untranslated, 0 inherited\n"))
      << check.out;
}

TEST_F(RegionalVariant, CheckReportsALoopingOrBrokenChainAtTheHeadersLine) {
  struct Case {
    const char* what;
    const char* german;
    const char* finding;
    int status;
  };
  // The file checked is de_CH.lng, but the finding belongs to german.lng, whose Fallback line
  // closes the loop or names a file that is not there. The comment line at the top of the second
  // case moves that line from 3 to 4, which shows that the number is looked up and not assumed.
  const Case cases[] = {
      {"a loop", "[Language]\nLanguage=Deutsch\nFallback=de_CH.lng\n[Form]\nSize.Caption=Größe\n",
       "german.lng:3: Language/Fallback: fallback: fallback \"de_CH.lng\" is already in the "
       "chain (de_CH.lng -> german.lng -> de_CH.lng)\n",
       1},
      {"a missing file",
       "; German\n[Language]\nLanguage=Deutsch\nFallback=deutsch.lng\n[Form]\n"
       "Size.Caption=Größe\n",
       "german.lng:4: Language/Fallback: fallback: fallback \"deutsch.lng\" does not exist\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Put("german.lng", c.german);
    Result check = Run("check de_CH.lng --base english.lng");
    EXPECT_EQ(check.status, c.status);
    EXPECT_TRUE(Contains(check.out, c.finding)) << check.out;
    // What the chain gives up to there is inherited.
    EXPECT_TRUE(Contains(check.out, "1 inherited\n")) << check.out;
  }
  dir.Put("german.lng", "[Language]\nFallback=german.lng\n");
  Result self = Run("check german.lng --base english.lng");
  EXPECT_TRUE(Contains(self.out,
                       "german.lng:2: Language/Fallback: fallback: fallback "
                       "\"german.lng\" is already in the chain"))
      << self.out;
}

}  // namespace

namespace {

TEST_F(RegionalVariant, UpdateAddsToAVariantOnlyWhatNoFallbackGives) {
  // The base gains a fifth text, New, which no other file has yet.
  dir.Put("english.lng",
          "[Language]\nLanguage=English\n[Form]\nStreet.Caption=Street\nSize.Caption=Size\n"
          "Close.Caption=Close\nHelp.Caption=Help\nNew.Caption=New\n");
  Result r = Run("update english.lng de_CH.lng german.lng");
  EXPECT_EQ(r.status, 0) << r.err;
  // For the variant only New is added. Size and Close are the 2 inherited ones, and the 2 recorded
  // base texts are those of Street and Help, which it translates itself.
  EXPECT_TRUE(Contains(r.out,
                       "de_CH.lng: 1 added, 0 outdated, 0 obsolete, 2 inherited (not "
                       "added), 2 base texts recorded\n"))
      << r.out;
  // German lacks Help and New, and it gets both: its only fallback is the base, from which nothing
  // is inherited.
  EXPECT_TRUE(Contains(r.out, "german.lng: 2 added,")) << r.out;
  const std::string variant = dir.Get("de_CH.lng");
  EXPECT_TRUE(Contains(variant, "New.Caption=\n")) << variant;
  // Searched for in the whole file, so the inherited keys must not turn up in its state section
  // either.
  EXPECT_FALSE(Contains(variant, "Size.Caption")) << variant;
  EXPECT_FALSE(Contains(variant, "Close.Caption")) << variant;
  // Until the language has the new text too: then the variant's empty key defers to it.
  Result check = Run("check de_CH.lng --base english.lng");
  // New is still empty in German as well, so nothing in the chain gives a text for it and the
  // variant's own empty key is reported.
  EXPECT_TRUE(Contains(check.out, "de_CH.lng:7: Form/New.Caption: empty")) << check.out;
  std::string german = dir.Get("german.lng");
  // 13 is the length of "New.Caption=" with its line break. Searching for the break too makes sure
  // that the empty key is found, and not a line where something follows the equals sign.
  german.replace(german.find("New.Caption=\n"), 13, "New.Caption=Neu\n");
  dir.Put("german.lng", german);
  // The variant's file has not changed since the last check. Its empty New key now finds a text in
  // German and moves from untranslated to inherited, which makes 3 with Size and Close; with
  // Street and Help that is all 5 texts.
  check = Run("check de_CH.lng --base english.lng");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_TRUE(Contains(check.out,
                       "5 texts: 2 translated, 0 outdated, 0 identical, 0 "
                       "untranslated, 3 inherited\n"))
      << check.out;
}

}  // namespace

namespace {}  // namespace
