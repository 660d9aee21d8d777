// End-to-end tests of the lexora executable on small fixtures and on the shipped example.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "LexoraRun.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kExample = LEXORA_EXAMPLE_DIR;

TEST_F(ExampleCopy, SavingTheExampleReproducesItsBaseLanguageFile) {
  Result r = Lexora("save -o lang/english.lng forms", dir.Folder());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "Saved 4 forms")) << r.out;
  EXPECT_TRUE(Contains(r.out, "display name \"English\"")) << r.out;
  EXPECT_EQ(ReadWholeFile(dir.File("lang/english.lng")),
            ReadWholeFile(kExample + "lang/english.lng"));
}

TEST_F(ExampleCopy, SaveThenLoadCarriesEditedTextsIntoTheForms) {
  ASSERT_EQ(Lexora("save -o new.lng forms/MainForm.form", dir.Folder()).status, 0);
  std::string text = ReadWholeFile(dir.File("new.lng"));
  EXPECT_TRUE(Contains(text, "[Language]\nLanguage=new.lng\n[MainForm]\n")) << text;
  size_t at = text.find("SaveButton.Caption=&Save");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 24, "SaveButton.Caption=&Keep");
  WriteWholeFile(dir.File("new.lng"), text);

  Result load = Lexora("load new.lng --write forms/MainForm.form", dir.Folder());
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out,
            "MainForm/SaveButton.Caption: &Save -> &Keep\n1 text changed, forms written back\n");
  EXPECT_TRUE(Contains(ReadWholeFile(dir.File("forms/MainForm.form")), "Caption = '&Keep'"));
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
  EXPECT_TRUE(Contains(json.out, "\"language\": \"russian.lng\"")) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"value\": \"Заметки Lexora\""));
}

TEST_F(ExampleCopy, CheckReportsFindingsWithExitStatusOne) {
  struct Case {
    std::string file;
    int status;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"russian.lng", 0, {"0 findings"}},
      {"french.lng",
       1,
       {"MainForm/TagList.Items: list-count: base has 3 items, translation 4",
        "Messages/NoteSaved: placeholders: base has %s, translation none",
        "MainForm/PrintButton.Caption: stale", "OptionsForm/OptionsForm.Caption: missing",
        "MainForm/FileOptions.Caption: accelerators"}},
      {"german.lng", 1, {"OptionsForm/OkButton.Caption: untranslated"}},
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
  EXPECT_TRUE(Contains(r.out, "Language/Language: display-name")) << r.out;
}

TEST_F(ExampleCopy, StatsTabulatesEveryLanguageFile) {
  Result r = Lexora("stats lang/english.lng lang", dir.Folder());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "Français  french.lng        17/45      37%       28      1"))
      << r.out;
}

TEST(LexoraTool, LanguagesListsDisplayNamesAndFilesInSearchOrder) {
  TempDir dir;
  WriteWholeFile(dir.File("b.lng"), "[Language]\nLanguage=Deutsch\n");
  WriteWholeFile(dir.File("a.lng"), "[Language]\nLanguage=English\n");
  WriteWholeFile(dir.File("c.lng"), "[Messages]\nX=y\n");
  Result r = Lexora("languages " + dir.Path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "English\ta.lng\nDeutsch\tb.lng\nUnknown\tc.lng\n");
}

TEST(LexoraTool, BadUsageExitsWithTwoAndSaysWhy) {
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"", "usage: lexora COMMAND"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"save forms", "needs -o FILE.lng"},
      {"show --colour x.form", "unknown option --colour"},
      {"check x.lng", "needs --base BASE.lng"},
      {"languages", "expects one folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Lexora(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }
}

TEST(LexoraTool, AMalformedStoredFormNamesFileAndLineAndWritesNothing) {
  TempDir dir;
  WriteWholeFile(dir.File("bad.form"), "object Form1: TForm\n  Caption = 'x'\n  Colour = 3\nend\n");
  Result r = Lexora("save -o out.lng bad.form", dir.Folder());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "lexora: bad.form:3:")) << r.err;
  EXPECT_TRUE(Contains(r.err, "Colour")) << r.err;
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
  }
}

TEST(LexoraTool, PackageDescribesTheDesignPackage) {
  TempDir icons;
  Result r = Lexora("package --icons " + icons.Path().string());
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
  EXPECT_EQ(fs::file_size(icons.File("TQLEXORA.bmp")), 14u + 504u);
}

TEST(ExampleDemo, SwitchesThroughEveryLanguageOfTheMenu) {
  Result r = Lexora("demo");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"  1. English", "  4. Русский", "Chose \"Deutsch\": Language = german.lng",
        "  MainForm/MainForm.Caption = Lexora Notizen",
        "  Message(\"Welcome\") = Bienvenue dans Lexora Notes !"})
    EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.out;
}

TEST(ExampleDemo, TheExampleApplicationTranslatesALaterFormAndSaves) {
  TempDir dir;
  std::string command = "'" NOTES_EXAMPLE "' '" + kExample + "' '" + dir.File("snap.lng") +
                        "' > '" + dir.File("out") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string out = ReadWholeFile(dir.File("out"));
  EXPECT_TRUE(Contains(out, "About form after: Über Lexora Notizen")) << out;
  EXPECT_TRUE(Contains(ReadWholeFile(dir.File("snap.lng")), "MainForm.Caption=Lexora Notizen"));
}

}  // namespace
