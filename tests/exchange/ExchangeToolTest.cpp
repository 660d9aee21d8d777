// lexora export and import end to end, with the files checked and edited by tools nobody here
// wrote: gettext (msgfmt, msgattrib, msgmerge, msgfilter, msgcat), xmllint and translate-toolkit.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "LexoraRun.h"
#include "ParsedJson.h"
#include "PoFormat.h"
#include "RegionalVariant.h"
#include "TempDir.h"
#include "TranslationState.h"
#include "XliffFormat.h"
#include "vcl/IniFiles.h"

namespace {

// The shell's `command -v` looks the name up without running the program, so even a tool that
// would wait for input can be asked for. The name goes into the command unquoted and must be one
// plain word.
bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the helper and the test would run on.
#define REQUIRE_TOOL(program, package) \
  if (!Installed(program))             \
  GTEST_SKIP() << program << " is not installed (apt-get install " << package << ")"

// The question is put at run time, so these tests compile with and without the library and show up
// as skipped, with the reason, where it is missing.
#define REQUIRE_PO() \
  if (!exchange::PoSupported()) GTEST_SKIP() << "built without libgettextpo (libgettextpo-dev)"

#define REQUIRE_XLIFF() \
  if (!exchange::XliffSupported()) GTEST_SKIP() << "built without libxml2 (libxml2-dev)"

// Runs a shell command in `folder`; its standard output and error, and its status.
Result Shell(const std::string& command, const std::string& folder) {
  // The captured output goes to a directory apart from `folder`, so the command does not find its
  // own output files among those it works on.
  TempDir capture;
  // The parentheses make the redirections hold for the whole command. Without them, in "a | b" or
  // "a && b", the output of `a` would escape the capture. Input from /dev/null keeps a tool from
  // waiting at a terminal. Both paths stand in single quotes, so neither may contain one.
  std::string line = "cd '" + folder + "' && (" + command + ") >'" + capture.File("out") + "' 2>'" +
                     capture.File("err") + "' </dev/null";
  int raw = std::system(line.c_str());
  // std::system returns a wait status and not the exit code, hence the two macros; -1 stands for a
  // shell that did not exit normally. For a pipeline the shell gives the status of its last
  // program.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(capture.File("out")),
          ReadWholeFile(capture.File("err"))};
}

struct Counts {
  int translated = 0, fuzzy = 0, untranslated = 0;
  // Comparing all three numbers at once lets one EXPECT_EQ check a file's counts.
  bool operator==(const Counts&) const = default;
};

// googletest prints a Counts with this operator when a comparison fails. It finds it by argument
// type, so the operator must stay in the namespace of Counts.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.translated << " translated, " << c.fuzzy << " fuzzy, " << c.untranslated
             << " untranslated";
}

// The number written right before `at` in `text` (digits, then one blank), or -1.
int NumberBefore(const std::string& text, size_t at) {
  // `at` is the index just after the blank, so at least two characters, a digit and the blank,
  // must come before it. The npos test comes first because text[at - 1] would otherwise read far
  // outside the text.
  if (at == std::string::npos || at < 2 || text[at - 1] != ' ') return -1;
  // `start` begins on the blank and moves left over the digits. For "12 fuzzy" with `at` 3, it
  // goes from 2 to 0, and the two characters "12" are converted. If it has not moved, there was no
  // digit.
  size_t start = at - 1;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
  return start == at - 1 ? -1 : std::stoi(text.substr(start, at - 1 - start));
}

// The number written right after `at` in `text`, or -1.
int NumberAfter(const std::string& text, size_t at) {
  // With npos the loop ends at once, since npos is not below the size, and the test further down
  // turns it into -1. Callers may therefore pass on the result of a failed find.
  size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return at == std::string::npos || end == at ? -1 : std::stoi(text.substr(at, end - at));
}

// The counts of "msgfmt --statistics": "3 translated messages, 1 fuzzy translation, 2
// untranslated messages." (a count of 0 is left out).
Counts MsgfmtCounts(const std::string& statistics) {
  auto count = [&](const std::string& what) {  // " translated" is not part of " untranslated"
    // The blank in front is part of the search, so the place found is the one before the word; at
    // + 1 below is the word's first letter, as NumberBefore expects. npos is handed on unchanged,
    // because npos + 1 would wrap round to 0.
    size_t at = statistics.find(" " + what);
    // A count that msgfmt leaves out comes back as -1 and is raised to 0 here.
    return std::max(0, NumberBefore(statistics, at == std::string::npos ? at : at + 1));
  };
  // The words are given without a plural "s", so that "1 translated message" and "3 translated
  // messages" both match.
  return {count("translated message"), count("fuzzy translation"), count("untranslated message")};
}

// The counts of "lexora stats --json" for `file`: outdated texts are fuzzy, and so are texts
// the same as the base, for the translator to confirm.
Counts StatsCounts(const std::string& json, const std::string& file) {
  size_t row = json.find("\"file\": \"" + file + "\"");
  if (row == std::string::npos) return {-1, -1, -1};
  const std::string line = json.substr(row, json.find('\n', row) - row);
  auto field = [&](const std::string& name) {
    size_t at = line.find("\"" + name + "\": ");
    return at == std::string::npos ? -1 : NumberAfter(line, at + name.size() + 4);
  };
  return {field("translated"), field("outdated") + field("identical"), field("untranslated")};
}

// `text` with the first `from` replaced by `to`; a text saying what is missing when there is none.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? "(no " + from + ")" : text.replace(at, from.size(), to);
}

// The number of the line of `text` where `part` first appears.
std::string LineOf(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  if (at == std::string::npos) return "(no " + part + ")";
  return std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
}

// googletest makes a new object of this class for each test. `dir` and Run come from the base
// class, and the paths given to Run and to dir.Get name the same files.
class ExchangeTool : public ExampleCopy {
 protected:
  // The example's language files, with the file name and the base.
  const std::vector<std::string> languages = {"german.lng", "french.lng", "russian.lng"};
  // `more` is appended as it is, so it must begin with a blank, as " --forms forms" does. No
  // format is passed: the command takes it from the ending of `out`, .po or .xlf.
  Result Export(const std::string& language, const std::string& out, const std::string& more = "") {
    return Run("export lang/" + language + " --base lang/english.lng -o " + out + more);
  }
};

TEST_F(ExchangeTool, MsgfmtAcceptsEveryExportedPoFileAndCountsAsStatsDoes) {
  REQUIRE_PO();
  REQUIRE_TOOL("msgfmt", "gettext");
  // Two base texts change after the translations recorded theirs: outdated, and so fuzzy.
  ASSERT_EQ(Run("update lang/english.lng lang/german.lng lang/french.lng lang/russian.lng").status,
            0);
  std::string base = dir.Get("lang/english.lng");
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"=Cancel\n", "=Discard draft\n"},
        {"=Save the note\n", "=Keep the note\n"}})
    base.replace(base.find(from), from.size(), to);
  dir.Put("lang/english.lng", base);
  Result stats = Run("stats --json lang/english.lng lang");
  ASSERT_EQ(stats.status, 0) << stats.err;
  // Two outdated German texts, and two the same as the base.
  EXPECT_EQ(StatsCounts(stats.out, "german.lng").fuzzy, 4) << stats.out;
  for (const std::string& language : languages) {
    SCOPED_TRACE(language);
    for (const char* forms : {"", " --forms forms"}) {
      Result r = Export(language, "out.po", forms);
      ASSERT_EQ(r.status, 0) << r.err;
      Result check = Shell("msgfmt --check --statistics -o /dev/null out.po", dir.Folder());
      if (language == "french.lng") {
        // The French message that lost its "%s" (which `lexora check` reports) is the one fault
        // msgfmt finds, through its format flag; the counts are those of the rest.
        const std::string po = dir.Get("out.po");
        EXPECT_EQ(check.status, 1);
        // msgfmt's words: "OUT.po:LINE: a format ... for argument 0 doesn't exist in 'msgstr'".
        const std::string at =
            "out.po:" + LineOf(po, "msgstr \"Note enregistrée.\"") + ": a format ";
        EXPECT_EQ(check.err.find(at), 0u) << check.err;
        EXPECT_NE(check.err.find(" for argument 0 doesn't exist in 'msgstr'\nmsgfmt: found 1 fatal "
                                 "error"),
                  std::string::npos)
            << check.err;
        check = Shell("msgfmt --statistics -o /dev/null out.po", dir.Folder());
      }
      EXPECT_EQ(check.status, 0) << check.err;
      EXPECT_EQ(check.err.find("error"), std::string::npos) << check.err;
      EXPECT_EQ(MsgfmtCounts(check.err), StatsCounts(stats.out, language)) << check.err;
    }
  }
}

// Each state a plural message can be in counts alike in stats and in msgfmt --statistics of its
// export: a plural message is one message for both.
TEST(PluralStatistics, MsgfmtCountsEachPluralMessageAsStatsDoes) {
  REQUIRE_PO();
  REQUIRE_TOOL("msgfmt", "gettext");
  TempDir dir;
  std::string base = "[Language]\nLanguage=English\nLocale=en\n[Messages]\n";
  std::string ru = "[Language]\nLanguage=Русский\nLocale=ru\n[Messages]\n";
  const char* forms[][3] = {
      {"%d a", "%d b", "%d c"},             // translated
      {"%d a", "", "%d c"},                 // a form empty: outdated, fuzzy
      {"", "%d b", "%d c"},                 // the first form empty: untranslated
      {"", "", ""},                         // untranslated
      {"%d note", "%d notes", "%d notes"},  // the base's: identical, fuzzy
  };
  for (size_t i = 0; i < std::size(forms); ++i) {
    const std::string id = "M" + std::to_string(i);
    base += id + "[0]=%d note\n" + id + "[1]=%d notes\n";
    for (int k = 0; k < 3; ++k) ru += id + "[" + std::to_string(k) + "]=" + forms[i][k] + "\n";
  }
  dir.Put("en.lng", base);
  dir.Put("ru.lng", ru);
  Result stats = Lexora("stats --json en.lng .", dir.Folder());
  ASSERT_EQ(stats.status, 0) << stats.err;
  EXPECT_EQ(StatsCounts(stats.out, "ru.lng"), (Counts{1, 2, 2})) << stats.out;
  ASSERT_EQ(Lexora("export ru.lng --base en.lng -o ru.po", dir.Folder()).status, 0);
  Result check = Shell("msgfmt --check --statistics -o /dev/null ru.po", dir.Folder());
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(MsgfmtCounts(check.err), StatsCounts(stats.out, "ru.lng")) << check.err;
}

// A base and a German translation of `count` texts in sections of 100, of every kind an export
// writes: translated, untranslated, identical, outdated, long enough to wrap, with a note, with
// a line break, UTF-8, quotes and backslashes; a plural message; and obsolete keys after them.
// `last`, when given, is the translation of the last text.
void PutLargeTranslation(TempDir& dir, int count, const std::string& last = "") {
  std::string base =
      "[Language]\nLanguage=English\nLocale=en\n[Messages]\n"
      "Notes[0]=%d note\nNotes[1]=%d notes\n";
  std::string de =
      "[Language]\nLanguage=Deutsch\nLocale=de\n[Messages]\n"
      "Notes[0]=%d Notiz\nNotes[1]=%d Notizen\n";
  std::string state = "[Translation state]\n";
  for (int i = 0; i < count; ++i) {
    const std::string section = "Form" + std::to_string(i / 100), key = std::to_string(i);
    if (i % 100 == 0) {
      base += "[" + section + "]\n";
      de += "[" + section + "]\n";
    }
    std::string text = "Text " + key + " \"quoted\" C:\\temp";
    if (i % 7 == 0) text += " which goes on long enough for gettext to wrap it onto more lines";
    if (i % 9 == 0) text += "\nand a second line";
    if (i % 17 == 0) base += "; a note for translators on text " + key + "\n";
    base += "L" + key + ".Caption=" + EncodeIniValue(text) + "\n";
    std::string value = i % 11 == 0 ? text : "Übersetzung " + key + " \u00ABzitiert\u00BB";
    if (i == count - 1 && !last.empty()) value = last;
    if (i % 5 == 0) continue;  // untranslated
    de += "L" + key + ".Caption=" + EncodeIniValue(value) + "\n";
    if (i % 13 == 0)  // made from another base text
      state += section + "/L" + key + ".Caption=" +
               translate::FormatStateEntry(
                   {false, translate::BaseRecord{translate::ValueHash(value), "Earlier " + key}}) +
               "\n";
  }
  de += "[Gone]\n";
  for (int i = 0; i < 10; ++i) de += "Old" + std::to_string(i) + ".Caption=Alt\n";
  dir.Put("en.lng", base);
  dir.Put("de.lng", de + state);
}

// An export of more texts than its writers hold at once is the file gettext writes of them all:
// msgcat, which reads a PO file and writes it again whole, gives it back byte for byte.
TEST(LargeExport, IsOneWholeFileThatGettextAndXmllintAcceptAndImportsBackUnchanged) {
  REQUIRE_PO();
  REQUIRE_XLIFF();
  REQUIRE_TOOL("msgcat", "gettext");
  REQUIRE_TOOL("xmllint", "libxml2-utils");
  TempDir dir;
  const int count = 10000;
  PutLargeTranslation(dir, count);
  const std::string before = dir.Get("de.lng");
  Result po = Lexora("export de.lng --base en.lng -o de.po", dir.Folder());
  ASSERT_EQ(po.status, 0) << po.err;
  Result cat = Shell("msgcat de.po -o again.po && msgfmt --check -o /dev/null de.po", dir.Folder());
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_TRUE(dir.Get("again.po") == dir.Get("de.po")) << "msgcat rewrote the file otherwise";
  const std::string text = dir.Get("de.po");
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), count * 3);
  EXPECT_NE(text.find("#~ msgctxt \"Gone/Old9.Caption\""), std::string::npos);

  Result xlf = Lexora("export de.lng --base en.lng -o de.xlf", dir.Folder());
  ASSERT_EQ(xlf.status, 0) << xlf.err;
  Result lint = Shell("xmllint --noout de.xlf", dir.Folder());
  EXPECT_EQ(lint.status, 0) << lint.err;
  const std::string units = dir.Get("de.xlf");
  size_t found = 0;
  for (size_t at = 0; (at = units.find("<trans-unit ", at)) != std::string::npos; ++at) ++found;
  EXPECT_EQ(found, count + 2u);  // the plural message's two forms

  for (const char* file : {"de.po", "de.xlf"}) {
    SCOPED_TRACE(file);
    Result r = Lexora(std::string("import ") + file + " de.lng", dir.Folder());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("de.lng: 0 texts changed", 0), 0u) << r.out;
    EXPECT_TRUE(dir.Get("de.lng") == before);
  }
}

// Export writes the file as it reads the translation: a text it cannot write found after many
// others were written leaves the old file as it was, and no temporary file beside it.
TEST(LargeExport, ATextItCannotWriteLeavesTheOldFileAsItWas) {
  REQUIRE_PO();
  REQUIRE_XLIFF();
  for (const char* out : {"de.po", "de.xlf"}) {
    SCOPED_TRACE(out);
    TempDir dir;
    PutLargeTranslation(dir, 10000, "Steuer\x01zeichen");
    dir.Put(out, "the old file\n");
    Result r = Lexora(std::string("export de.lng --base en.lng -o ") + out, dir.Folder());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("de.lng: [Form99] L9999.Caption: the value is control byte 1"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.Get(out), "the old file\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Folder()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"de.lng", out, "en.lng"}));
  }
}

TEST_F(ExchangeTool, ExportThenImportWithoutChangesLeavesEveryFileByteForByte) {
  for (const std::string& language : languages)
    for (const char* out : {"out.po", "out.xlf"}) {
      SCOPED_TRACE(language + " " + out);
      if (std::string(out) == "out.po" ? !exchange::PoSupported() : !exchange::XliffSupported())
        continue;
      const std::string before = dir.Get("lang/" + language);
      ASSERT_EQ(Export(language, out).status, 0);
      Result r = Run(std::string("import ") + out + " lang/" + language);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "lang/" + language + ": 0 texts changed" +
                           // German keeps two texts of the base unconfirmed, French its plural
                           // message in the base's forms: fuzzy
                           (language == "german.lng"   ? ", 2 fuzzy entries left out"
                            : language == "french.lng" ? ", 1 fuzzy entry left out"
                                                       : "") +
                           "\n");
      EXPECT_EQ(dir.Get("lang/" + language), before);
    }
}

// The example's base has a note above AboutForm/VersionLabel.Caption, and its German translation
// a translator's comment above DefaultAuthorFrame/NameLabel.Caption.
const char kNote[] = "The program's version as the About box shows it: keep the number";
const char kComment[] = "Beide Formen, wie im Rahmen des Hauptfensters";

TEST_F(ExchangeTool, NotesOfTheBaseAndTranslatorsCommentsGoToPoAndComeBack) {
  REQUIRE_PO();
  REQUIRE_TOOL("msgfmt", "gettext");
  ASSERT_EQ(Export("german.lng", "de.po", " --forms forms").status, 0);
  const std::string po = dir.Get("de.po");
  EXPECT_NE(po.find("#. TLabel\n#. room: 280 px wide in DejaVu Sans 12 px\n#. " +
                    std::string(kNote) + "\n#: forms/AboutForm.form:"),
            std::string::npos)
      << po;
  EXPECT_NE(po.find("# " + std::string(kComment) +
                    "\n#. TLabel\n#. room: 80 px wide in DejaVu Sans 12 px\n"
                    "#: forms/OptionsForm.form:45\n"
                    "msgctxt \"DefaultAuthorFrame/NameLabel.Caption\""),
            std::string::npos)
      << po;
  // The translator rewrites the comment in two lines and adds one to another entry.
  std::string edited =
      Replaced(po, "# " + std::string(kComment) + "\n", "# Beide Formen\n# wie im Hauptfenster\n");
  edited = Replaced(edited, "msgctxt \"MainForm/SaveButton.Caption\"",
                    "# Der Knopf ist schmal\nmsgctxt \"MainForm/SaveButton.Caption\"");
  dir.Put("edited.po", edited);
  Result check = Shell("msgfmt --check -o /dev/null edited.po", dir.Folder());
  ASSERT_EQ(check.status, 0) << check.err;
  const std::string before = dir.Get("lang/german.lng");
  Result r = Run("import edited.po lang/german.lng");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "MainForm/SaveButton.Caption: translator's comment changed\n"
            "DefaultAuthorFrame/NameLabel.Caption: translator's comment changed\n"
            "lang/german.lng: 0 texts changed, 2 comments changed, 2 fuzzy entries left out\n");
  const std::string expected =
      Replaced(Replaced(before, "; " + std::string(kComment) + "\n",
                        "; Beide Formen\n; wie im Hauptfenster\n"),
               "SaveButton.Caption=", "; Der Knopf ist schmal\nSaveButton.Caption=");
  EXPECT_EQ(dir.Get("lang/german.lng"), expected);
  // Exported again, the comments are the translator's; a second import changes nothing.
  ASSERT_EQ(Export("german.lng", "again.po").status, 0);
  EXPECT_NE(dir.Get("again.po").find("# Beide Formen\n# wie im Hauptfenster\n"), std::string::npos);
  EXPECT_EQ(Run("import again.po lang/german.lng").out,
            "lang/german.lng: 0 texts changed, 2 fuzzy entries left out\n");
  EXPECT_EQ(dir.Get("lang/german.lng"), expected);
  // A comment deleted in the editor goes from the file.
  dir.Put("deleted.po", Replaced(dir.Get("again.po"), "# Der Knopf ist schmal\n", ""));
  ASSERT_EQ(Run("import deleted.po lang/german.lng").status, 0);
  EXPECT_EQ(dir.Get("lang/german.lng"), Replaced(expected, "; Der Knopf ist schmal\n", ""));
}

TEST_F(ExchangeTool, NotesAndCommentsInXliffAreNotesByWhomTheyAreFrom) {
  REQUIRE_XLIFF();
  REQUIRE_TOOL("xmllint", "libxml2-utils");
  ASSERT_EQ(Export("german.lng", "de.xlf").status, 0);
  ASSERT_EQ(Shell("xmllint --noout de.xlf", dir.Folder()).status, 0);
  auto xpath = [&](const std::string& file, const std::string& unit, const std::string& test) {
    return Shell("xmllint --xpath \"string(//*[local-name()='trans-unit'][@id='" + unit +
                     "']/*[local-name()='note']" + test + ")\" " + file,
                 dir.Folder())
        .out;
  };
  EXPECT_EQ(xpath("de.xlf", "AboutForm/VersionLabel.Caption", "[@from='developer']"),
            std::string(kNote) + "\n");
  EXPECT_EQ(xpath("de.xlf", "DefaultAuthorFrame/NameLabel.Caption", "[not(@from='developer')]"),
            std::string(kComment) + "\n");
  const std::string before = dir.Get("lang/german.lng");
  // Another tool's translator note (po2xliff writes from="po-translator") is a comment too.
  dir.Put("edited.xlf",
          Replaced(dir.Get("de.xlf"), "<note from=\"translator\">" + std::string(kComment),
                   "<note from=\"po-translator\">Beide Formen"));
  Result r = Run("import edited.xlf lang/german.lng");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Get("lang/german.lng"),
            Replaced(before, "; " + std::string(kComment) + "\n", "; Beide Formen\n"));
  // A comment a language file cannot keep as written is refused at its line; nothing changes.
  const std::string xlf = dir.Get("de.xlf");
  dir.Put("cr.xlf", Replaced(xlf, std::string(kComment) + "</note>", "a&#13;b</note>"));
  Result refused = Run("import cr.xlf lang/german.lng");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(
      refused.err.find("cr.xlf:" + LineOf(xlf, "id=\"DefaultAuthorFrame/NameLabel.Caption\"") +
                       ": the comment of \"DefaultAuthorFrame/NameLabel.Caption\" cannot be "
                       "kept: a comment line holds a CR"),
      std::string::npos)
      << refused.err;
  EXPECT_EQ(dir.Get("lang/german.lng"),
            Replaced(before, "; " + std::string(kComment) + "\n", "; Beide Formen\n"));
}

// A message's placeholders reach gettext's checks through its format flag: a translation that
// loses one is caught by msgfmt --check, and a "%" that is no placeholder is checked as none.
TEST_F(ExchangeTool, FormatFlagsLetMsgfmtCatchALostPlaceholder) {
  REQUIRE_PO();
  REQUIRE_TOOL("msgfmt", "gettext");
  dir.Put("lang/english.lng",
          Replaced(dir.Get("lang/english.lng"), "[Messages]\n",
                   "[Messages]\nProgress=100% done, %d left\nFull=100% full\n"));
  dir.Put("lang/german.lng", Replaced(dir.Get("lang/german.lng"), "[Messages]\n",
                                      "[Messages]\nProgress=100 % fertig, %d\nFull=voll\n"));
  ASSERT_EQ(Export("german.lng", "good.po").status, 0);
  const std::string po = dir.Get("good.po");
  EXPECT_NE(po.find("#, object-pascal-format\nmsgctxt \"Messages/NoteSaved\""), std::string::npos)
      << po;
  EXPECT_NE(po.find("#, no-object-pascal-format\nmsgctxt \"Messages/Progress\""),
            std::string::npos);
  EXPECT_NE(po.find("#, no-object-pascal-format\nmsgctxt \"Messages/Full\""), std::string::npos);
  EXPECT_EQ(po.find("format\nmsgctxt \"MainForm/"), std::string::npos);  // no "%": no flag
  Result good = Shell("msgfmt --check -o /dev/null good.po", dir.Folder());
  EXPECT_EQ(good.status, 0) << good.err;
  // The German message loses its "%s".
  dir.Put("lang/german.lng",
          Replaced(dir.Get("lang/german.lng"), "NoteSaved=Notiz „%s“ gespeichert.",
                   "NoteSaved=Notiz gespeichert."));
  ASSERT_EQ(Export("german.lng", "bad.po").status, 0);
  Result bad = Shell("msgfmt --check -o /dev/null bad.po", dir.Folder());
  EXPECT_NE(bad.status, 0);
  const std::string badPo = dir.Get("bad.po");
  EXPECT_NE(bad.err.find("bad.po:" + LineOf(badPo, "msgstr \"Notiz gespeichert.\"") + ": "),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.err.find("'msgstr'"), std::string::npos) << bad.err;
}

TEST_F(ExchangeTool, ExportSaysWhenTheTranslationLacksKeysOfTheBase) {
  REQUIRE_PO();
  // No update has been run here, so french.lng still lacks keys of the base. The note goes to
  // standard output and the export succeeds all the same.
  Result french = Export("french.lng", "fr.po");
  ASSERT_EQ(french.status, 0) << french.err;
  EXPECT_NE(french.out.find("Note: lang/french.lng lacks the keys of "), std::string::npos)
      << french.out;
  // Once updated, the same file is exported again without the note, so it is the update that fills
  // in the missing keys.
  ASSERT_EQ(Run("update lang/english.lng lang/french.lng").status, 0);
  Result updated = Export("french.lng", "fr.po");
  EXPECT_EQ(updated.out.find("Note:"), std::string::npos) << updated.out;
}

TEST_F(ExchangeTool, ExportedPoEntriesNameTheirComponentAndItsLine) {
  REQUIRE_PO();
  ASSERT_EQ(Export("german.lng", "de.po", " --forms forms").status, 0);
  const std::string po = dir.Get("de.po");
  // The search stops after the colon because the line number depends on the form file; it is
  // checked further down against the form itself.
  EXPECT_NE(po.find("#. TButton\n#: forms/MainForm.form:"), std::string::npos) << po;
  // A header field ends in a backslash and an "n" written out, followed by the closing quote,
  // hence the doubled backslash in this literal.
  EXPECT_NE(po.find("\"Content-Type: text/plain; charset=UTF-8\\n\""), std::string::npos);
  EXPECT_NE(po.find("\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\""), std::string::npos);
  // The line named is the one that defines the component.
  const size_t entry = po.find("\nmsgctxt \"MainForm/SaveButton.Caption\"");
  const std::string reference = "#: forms/MainForm.form:";
  // Searching backwards from the entry gives the nearest reference above it; a forward search
  // would find that of the first component in the file.
  const size_t at = po.rfind(reference, entry);
  ASSERT_NE(at, std::string::npos);
  const int number = NumberAfter(po, at + reference.size());
  ASSERT_GT(number, 0);
  // `entry` is the index of the line break before msgctxt. If the first line break after the
  // reference is that same one, no other line stands between the two.
  EXPECT_EQ(po.find('\n', at), entry);  // the reference belongs to that entry
  std::istringstream form(dir.Get("forms/MainForm.form"));
  std::string line;
  // Lines count from 1, so after `number` reads `line` holds the line named. The check above that
  // the number is positive makes sure at least one line is read.
  for (int i = number; i > 0; --i) std::getline(form, line);
  EXPECT_NE(line.find("object SaveButton: "), std::string::npos) << line;
}

TEST_F(ExchangeTool, APoFileEditedWithGettextToolsImportsBack) {
  REQUIRE_PO();
  REQUIRE_TOOL("msgfilter", "gettext");
  ASSERT_EQ(Export("german.lng", "de.po").status, 0);
  // msgcat rewraps the long lines; msgfilter changes one translation.
  Result edit = Shell(
      "msgcat --width=30 de.po | msgfilter --keep-header -o edited.po sed -e "
      "'s/^Die Notiz speichern$/Die Notiz sichern/'",
      dir.Folder());
  ASSERT_EQ(edit.status, 0) << edit.err;
  const std::string before = dir.Get("lang/german.lng");
  Result r = Run("import edited.po lang/german.lng");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "MainForm/SaveButton.Hint\nlang/german.lng: 1 text changed, 2 fuzzy entries left out\n");
  std::string expected = before;
  expected.replace(expected.find("SaveButton.Hint=Die Notiz speichern"), 35,
                   "SaveButton.Hint=Die Notiz sichern");
  // ... and the state section records the base text the new translation was made from.
  expected += "[Translation state]\nMainForm/SaveButton.Hint=" +
              translate::FormatStateEntry(
                  translate::RecordedEntry({}, "Save the note", "Die Notiz sichern")) +
              "\n";
  EXPECT_EQ(dir.Get("lang/german.lng"), expected);
}

// A hint of two lines, stored escaped in the language files, is two lines in the PO file; gettext
// may wrap and split its strings as it likes.
TEST_F(ExchangeTool, LineBreaksSurviveGettextsRewrappingExactly) {
  REQUIRE_PO();
  REQUIRE_TOOL("msgcat", "gettext");
  auto replace = [&](const std::string& file, const std::string& from, const std::string& to) {
    std::string text = dir.Get(file);
    text.replace(text.find(from), from.size(), to);
    dir.Put(file, text);
  };
  replace("lang/english.lng", "BodyMemo.Hint=The text of the note",
          "BodyMemo.Hint=\\^The text\\nof the note\\n");
  replace("lang/german.lng", "BodyMemo.Hint=Der Text der Notiz",
          "BodyMemo.Hint=\\^Der Text\\nder Notiz\\n");
  const std::string before = dir.Get("lang/german.lng");
  ASSERT_EQ(Export("german.lng", "de.po").status, 0);
  ASSERT_EQ(Shell("msgcat --width=12 -o narrow.po de.po", dir.Folder()).status, 0);
  Result same = Run("import narrow.po lang/german.lng");
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "lang/german.lng: 0 texts changed, 2 fuzzy entries left out\n");
  EXPECT_EQ(dir.Get("lang/german.lng"), before);

  // msgfilter hands sed the translation with its real line breaks.
  ASSERT_EQ(Shell("msgfilter --keep-header -i narrow.po -o edited.po sed -e 's/^der Notiz$/des "
                  "Eintrags/'",
                  dir.Folder())
                .status,
            0);
  Result edited = Run("import edited.po lang/german.lng");
  ASSERT_EQ(edited.status, 0) << edited.err;
  EXPECT_EQ(edited.out,
            "MainForm/BodyMemo.Hint\nlang/german.lng: 1 text changed, 2 fuzzy entries left out\n");
  EXPECT_NE(dir.Get("lang/german.lng").find("BodyMemo.Hint=\\^Der Text\\ndes Eintrags\\n\n"),
            std::string::npos)
      << dir.Get("lang/german.lng");
}

TEST_F(ExchangeTool, FuzzyEntriesFromMsgmergeWaitUntilTheMarkIsCleared) {
  REQUIRE_PO();
  REQUIRE_TOOL("msgmerge", "gettext");
  ASSERT_EQ(Export("german.lng", "de.po").status, 0);
  // The developer changes a base text; a template of the new base is merged into de.po.
  std::string base = dir.Get("lang/english.lng");
  base.replace(base.find("FileNew.Hint=Start an empty note"), 32,
               "FileNew.Hint=Start an empty note now");
  dir.Put("new-english.lng", base);
  ASSERT_EQ(Run("export new-english.lng --base new-english.lng -o new.po").status, 0);
  Result merge = Shell(
      "msgmerge --quiet --previous -o merged.po de.po new.po && msgfilter "
      "--keep-header -i merged.po -o edited.po sed -e "
      "'s/^Eine leere Notiz beginnen$/Jetzt eine leere Notiz beginnen/'",
      dir.Folder());
  ASSERT_EQ(merge.status, 0) << merge.err;
  const std::string merged = dir.Get("edited.po");
  ASSERT_NE(merged.find("#, fuzzy\n#| msgctxt \"MainForm/FileNew.Hint\"\n#| msgid \"Start an "
                        "empty note\"\nmsgctxt \"MainForm/FileNew.Hint\""),
            std::string::npos)
      << merged;
  const std::string before = dir.Get("lang/german.lng");
  Result fuzzy = Run("import edited.po lang/german.lng");
  ASSERT_EQ(fuzzy.status, 0) << fuzzy.err;
  EXPECT_EQ(fuzzy.out, "lang/german.lng: 0 texts changed, 3 fuzzy entries left out\n");
  EXPECT_EQ(dir.Get("lang/german.lng"), before);

  ASSERT_EQ(Shell("msgattrib --clear-fuzzy -o cleared.po edited.po", dir.Folder()).status, 0);
  Result cleared = Run("import cleared.po lang/german.lng");
  ASSERT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_EQ(cleared.out,
            "MainForm/FileNew.Hint\n"
            "OptionsForm/OkButton.Caption: confirmed the same as the base, no longer "
            "identical\n"
            "AboutForm/VersionLabel.Caption: confirmed the same as the base, no longer "
            "identical\n"
            "lang/german.lng: 1 text changed, 2 identical texts confirmed\n");
  EXPECT_NE(dir.Get("lang/german.lng").find("FileNew.Hint=Jetzt eine leere Notiz beginnen\n"),
            std::string::npos);
}

TEST_F(ExchangeTool, XliffIsWellFormedAndHasOneUnitPerText) {
  REQUIRE_XLIFF();
  REQUIRE_TOOL("xmllint", "libxml2-utils");
  ASSERT_EQ(Export("french.lng", "fr.xlf", " --forms forms").status, 0);
  Result lint = Shell("xmllint --noout fr.xlf", dir.Folder());
  EXPECT_EQ(lint.status, 0) << lint.err;
  // 47 texts of the base: 46 units, and a group of a unit per form for its plural message; the
  // key only the translation has is left out.
  auto count = [&](const std::string& xpath) {
    std::string out = Shell("xmllint --xpath \"" + xpath + "\" fr.xlf", dir.Folder()).out;
    return out.empty() || out.back() != '\n' ? out : out.substr(0, out.size() - 1);
  };
  const std::string ns = "*[local-name()='";
  EXPECT_EQ(count("count(//" + ns + "trans-unit'])"), "48");
  EXPECT_EQ(
      count("count(//" + ns + "group'][@restype='x-gettext-plurals']/" + ns + "trans-unit'])"),
      "2");
  EXPECT_EQ(count("count(//" + ns + "trans-unit'][" + ns + "target'][@state='translated']])"),
            "17");
  EXPECT_EQ(count("count(//" + ns + "trans-unit'][*[1][local-name()!='source']])"), "0");
  EXPECT_EQ(count("string(/" + ns + "xliff']/@version)"), "1.2");
  EXPECT_EQ(
      count("string(//" + ns + "trans-unit'][@id='MainForm/TagList.Items']/" + ns + "source'])"),
      "Urgent\nLater\nSomeday maybe");
}

// xmllint --format indents the elements anew; the texts of units kept with xml:space="preserve"
// stay as they are.
TEST_F(ExchangeTool, XliffReformattedByXmllintImportsWithoutChange) {
  REQUIRE_XLIFF();
  REQUIRE_TOOL("xmllint", "libxml2-utils");
  ASSERT_EQ(Export("german.lng", "de.xlf").status, 0);
  ASSERT_EQ(Shell("xmllint --format -o formatted.xlf de.xlf", dir.Folder()).status, 0);
  ASSERT_NE(dir.Get("formatted.xlf"), dir.Get("de.xlf"));
  const std::string before = dir.Get("lang/german.lng");
  Result r = Run("import formatted.xlf lang/german.lng");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "lang/german.lng: 0 texts changed, 2 fuzzy entries left out\n");
  EXPECT_EQ(dir.Get("lang/german.lng"), before);
}

// xliff2po turns each unit's id into a "#:" reference, which gives the context back. It reads a
// plural group as such only in an XLIFF file made from a PO file (datatype "po"); of ours it
// makes one entry per unit, whose reference names the key of the form: they import form by form.
TEST_F(ExchangeTool, XliffConvertedToPoByTranslateToolkitImportsBack) {
  REQUIRE_XLIFF();
  REQUIRE_PO();
  REQUIRE_TOOL("xliff2po", "translate-toolkit");
  REQUIRE_TOOL("msgfilter", "gettext");
  struct Case {
    std::string language, edit, out, written;
  };
  const Case cases[] = {
      {"german.lng", "s/^Die Notiz speichern$/Die Notiz sichern/",
       "MainForm/SaveButton.Hint\nlang/german.lng: 1 text changed, 2 fuzzy entries left out\n",
       "SaveButton.Hint=Die Notiz sichern\n"},
      {"russian.lng", "s/^%d заметок$/%d штук/",
       "Messages/NoteCount[2]\nlang/russian.lng: 1 text changed\n",
       "NoteCount[1]=%d заметки\nNoteCount[2]=%d штук\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_EQ(Export(c.language, "out.xlf").status, 0);
    Result convert = Shell(
        "xliff2po --progress=none out.xlf tk.po && msgfilter --keep-header -i "
        "tk.po -o edited.po sed -e '" +
            c.edit + "'",
        dir.Folder());
    ASSERT_EQ(convert.status, 0) << convert.err;
    Result r = Run("import edited.po lang/" + c.language);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(dir.Get("lang/" + c.language).find(c.written), std::string::npos);
  }
}

// po2xliff writes a plural entry as a group of restype x-gettext-plurals: import reads it as
// one plural entry (whose context po2xliff has lost, as it loses every msgctxt).
TEST_F(ExchangeTool, APluralGroupOfTranslateToolkitIsReadAsOnePluralEntry) {
  REQUIRE_XLIFF();
  REQUIRE_PO();
  REQUIRE_TOOL("po2xliff", "translate-toolkit");
  ASSERT_EQ(Export("russian.lng", "ru.po").status, 0);
  ASSERT_EQ(Shell("po2xliff --progress=none ru.po tk.xlf", dir.Folder()).status, 0);
  const exchange::Catalog read = exchange::ReadXliffFile(dir.File("tk.xlf"));
  const auto plural = std::find_if(read.entries.begin(), read.entries.end(),
                                   [](const exchange::CatalogEntry& e) { return e.plural; });
  ASSERT_NE(plural, read.entries.end());
  EXPECT_EQ(plural->source, "%d note");
  EXPECT_EQ(plural->sourcePlural, "%d notes");
  ASSERT_EQ(plural->forms.size(), 3u);
  EXPECT_EQ(plural->forms[2].target, "%d заметок");
  EXPECT_EQ(std::count_if(read.entries.begin(), read.entries.end(),
                          [](const exchange::CatalogEntry& e) { return e.plural; }),
            1);
}

// Qt's lconvert reads the exported PO file: a plural message becomes a message with numerus
// forms, one per form of the translation's rule; and its PO file made of that imports back.
TEST_F(ExchangeTool, LconvertTurnsAPluralMessageIntoNumerusFormsAndBack) {
  REQUIRE_PO();
  REQUIRE_TOOL("lconvert", "qttools5-dev-tools");
  REQUIRE_TOOL("xmllint", "libxml2-utils");
  ASSERT_EQ(Export("russian.lng", "ru.po").status, 0);
  ASSERT_EQ(Shell("lconvert -i ru.po -o ru.ts", dir.Folder()).status, 0);
  Result message =
      Shell("xmllint --xpath '//message[comment=\"Messages/NoteCount\"]' ru.ts", dir.Folder());
  ASSERT_EQ(message.status, 0) << message.err;
  for (const char* part :
       {"<message numerus=\"yes\">", "<source>%d note</source>",
        "<numerusform>%d заметка</numerusform>", "<numerusform>%d заметки</numerusform>",
        "<numerusform>%d заметок</numerusform>"})
    EXPECT_NE(message.out.find(part), std::string::npos) << part << "\n" << message.out;
  EXPECT_EQ(
      Shell("xmllint --xpath 'count(//message[@numerus=\"yes\"]//numerusform)' ru.ts", dir.Folder())
          .out,
      "3\n");
  const std::string before = dir.Get("lang/russian.lng");
  ASSERT_EQ(Shell("sed -i 's|<numerusform>%d заметок<|<numerusform>%d штук<|' ru.ts && "
                  "lconvert -i ru.ts -o back.po",
                  dir.Folder())
                .status,
            0);
  Result r = Run("import back.po lang/russian.lng");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Messages/NoteCount[2]\nlang/russian.lng: 1 text changed\n");
  // The one form changed, and the base text it was made from recorded.
  EXPECT_EQ(dir.Get("lang/russian.lng"),
            Replaced(before, "=%d заметок\n", "=%d штук\n") +
                "[Translation state]\nMessages/NoteCount[2]=" +
                translate::FormatStateEntry(translate::RecordedEntry({}, "%d notes", "%d штук")) +
                "\n");
}

TEST_F(ExchangeTool, PoConvertedToXliffByTranslateToolkitIsRefusedForItsLostContexts) {
  REQUIRE_XLIFF();
  REQUIRE_PO();
  REQUIRE_TOOL("po2xliff", "translate-toolkit");
  ASSERT_EQ(Export("german.lng", "de.po").status, 0);
  // po2xliff drops msgctxt: its units carry numbers for ids, which name no text.
  ASSERT_EQ(Shell("po2xliff --progress=none de.po tk.xlf", dir.Folder()).status, 0);
  const std::string before = dir.Get("lang/german.lng");
  Result r = Run("import tk.xlf lang/german.lng");
  EXPECT_EQ(r.status, 2);
  // The message expected has the form `lexora: tk.xlf:LINE: unknown context "ID"`. LINE starts 15
  // characters after `at`, the length of "lexora: tk.xlf:", and ID starts 19 after `context`, the
  // length of `: unknown context "`.
  const size_t at = r.err.find("lexora: tk.xlf:");
  ASSERT_NE(at, std::string::npos) << r.err;
  const size_t context = r.err.find(": unknown context \"", at);
  ASSERT_NE(context, std::string::npos) << r.err;
  EXPECT_GT(NumberAfter(r.err, at + 15), 0) << r.err;       // the line of the unit
  EXPECT_GT(NumberAfter(r.err, context + 19), 0) << r.err;  // a number for an id
  EXPECT_EQ(dir.Get("lang/german.lng"), before);
}

TEST_F(ExchangeTool, BadInputIsReportedWithItsLineAndNothingIsWritten) {
  REQUIRE_PO();
  REQUIRE_XLIFF();
  ASSERT_EQ(Export("german.lng", "de.po").status, 0);
  ASSERT_EQ(Export("german.lng", "de.xlf").status, 0);
  const std::string po = dir.Get("de.po"), xlf = dir.Get("de.xlf");
  const std::string saveEntry =
      "msgctxt \"MainForm/SaveButton.Caption\"\nmsgid \"&Save\"\nmsgstr \"&Speichern\"\n";
  const std::string duplicated =
      po + "\n" + Replaced(saveEntry, "msgid \"&Save\"", "msgid \"Save\"");
  struct Case {
    const char* name;
    std::string file, text, message;
  };
  const Case cases[] = {
      {"unknown context", "in.po",
       Replaced(po, "MainForm/SaveButton.Caption", "MainForm/KeepButton.Caption"),
       "in.po:" + LineOf(po, "msgid \"&Save\"") +
           ": unknown context \"MainForm/KeepButton.Caption\""},
      {"duplicate entry", "in.po", duplicated,
       "in.po:" + std::to_string(std::count(duplicated.begin(), duplicated.end(), '\n') - 1) +
           ": duplicate entry for \"MainForm/SaveButton.Caption\" (first at line " +
           LineOf(po, "msgid \"&Save\"") + ")"},
      {"list item count", "in.po", Replaced(po, "\"Dringend\\n\"", "\"Dringend\\n\"\n\"Eilig\\n\""),
       ": the list \"MainForm/TagList.Items\" has 3 items, its translation 4"},
      {"malformed PO", "in.po", Replaced(po, "msgstr \"&Speichern\"", "msgstr &Speichern"),
       "in.po:" + LineOf(po, "msgstr \"&Speichern\"") + ": "},
      {"a plural entry with too few forms", "in.po", Replaced(po, "msgstr[1] \"%d Notizen\"\n", ""),
       "in.po:" + LineOf(po, "msgid \"%d note\"") +
           ": the plural entry \"Messages/NoteCount\" has 1 form; lang/german.lng has 2 by its "
           "plural rule, nplurals=2; plural=(n != 1);"},
      {"a plural entry with too many forms", "in.po",
       Replaced(po, "msgstr[1] \"%d Notizen\"\n", "msgstr[1] \"%d Notizen\"\nmsgstr[2] \"x\"\n"),
       "in.po:" + LineOf(po, "msgid \"%d note\"") +
           ": the plural entry \"Messages/NoteCount\" has 3 forms; lang/german.lng has 2"},
      {"a plural group with too many units", "in.xlf",
       Replaced(xlf, "</group>",
                "<trans-unit id=\"Messages/NoteCount[2]\"><source>%d notes</source>"
                "<target>x</target></trans-unit></group>"),
       "in.xlf:" + LineOf(xlf, "<group id=\"Messages/NoteCount\"") +
           ": the plural entry \"Messages/NoteCount\" has 3 forms; lang/german.lng has 2"},
      {"malformed XML", "in.xlf", Replaced(xlf, "</body>", "</bdy>"),
       "in.xlf:" + LineOf(xlf, "</body>") + ": Opening and ending tag mismatch: body"},
      {"missing file", "none.po", "", "lexora: none.po: No such file or directory"},
  };
  const std::string before = dir.Get("lang/german.lng");
  const TempDir& folder = dir;
  auto langFiles = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("lang")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> files = langFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.text.empty()) dir.Put(c.file, c.text);
    Result r = Run("import " + c.file + " lang/german.lng");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(dir.Get("lang/german.lng"), before);
    EXPECT_EQ(langFiles(), files);  // no temporary file left beside it
  }
}

// Each of these files says something the .lng file cannot take as it stands: taken, it changed a
// text without a word (an entity or an inline element dropped, a text cut at a NUL) or wrote one
// that no export could write back.
TEST_F(ExchangeTool, ImportRefusesWhatItWouldChangeWithoutAWord) {
  REQUIRE_PO();
  REQUIRE_XLIFF();
  ASSERT_EQ(Export("german.lng", "de.po").status, 0);
  ASSERT_EQ(Export("german.lng", "de.xlf").status, 0);
  const std::string po = dir.Get("de.po"), xlf = dir.Get("de.xlf");
  // Files an entity or a DTD could name; none of them is read.
  dir.Put("secret.txt", "secret");
  dir.Put("entities.dtd", "<!ENTITY x \"QQ\">\n");
  const std::string target = "<target state=\"translated\">&amp;Speichern</target>";
  auto withTarget = [&](const std::string& text, const std::string& doctype = "") {
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    return Replaced(Replaced(xlf, declaration, declaration + doctype), target,
                    "<target state=\"translated\">" + text + "</target>");
  };
  const std::string saveMsgstr = "msgstr \"&Speichern\"";
  auto withMsgstr = [&](const std::string& text) {
    return Replaced(po, saveMsgstr, "msgstr \"" + text + "\"");
  };
  const std::string saveEntry = LineOf(po, "msgid \"&Save\"");
  const std::string ofSave = "the <target> of \"MainForm/SaveButton.Caption\" ";
  struct Case {
    std::string name, file, text, line, message;
  };
  std::vector<Case> cases = {
      {"external entity", "in.xlf",
       withTarget("A&x;B", "<!DOCTYPE xliff [<!ENTITY x SYSTEM \"secret.txt\">]>\n"), "A&x;B",
       ofSave + "refers to the external entity &x;, which is not read"},
      {"entity of an external DTD", "in.xlf",
       withTarget("A&x;B", "<!DOCTYPE xliff SYSTEM \"entities.dtd\">\n"), "A&x;B",
       ofSave + "refers to the entity &x;, which the file does not declare (a DTD outside the "
                "file is not read)"},
      {"undefined entity beside an external DTD", "in.xlf",
       withTarget("A\n&x;B", "<!DOCTYPE xliff SYSTEM \"none.dtd\">\n"), "&x;B",
       ofSave + "refers to the entity &x;, which the file does not declare (a DTD outside the "
                "file is not read)"},
      {"undefined entity", "in.xlf", withTarget("A&x;B"), "A&x;B", "Entity 'x' not defined"},
      // The parser leaves no trace of it in the value, which named another key.
      {"undefined entity in an attribute", "in.xlf",
       Replaced(withTarget("Sichern", "<!DOCTYPE xliff SYSTEM \"none.dtd\">\n"),
                "resname=\"MainForm/SaveButton.Caption\"",
                "resname=\"MainForm/Save&x;Button.Caption\""),
       "Save&x;",
       "Entity 'x' not defined: its text is not in the file (a DTD outside the file is "
       "not read)"},
      {"inline element in the source", "in.xlf",
       Replaced(xlf, "<source>&amp;Save</source>", "<source><g id=\"1\">&amp;Save</g></source>"),
       "<g id", "the <source> of \"MainForm/SaveButton.Caption\" holds the inline element <g>"},
      {"an escaped NUL", "in.po", withMsgstr("Haupt\\0fenster"), "Haupt\\0",
       "a string holds an escaped NUL (such as \\0), at which the text would be cut"},
      {"a raw NUL", "in.po", withMsgstr(std::string("Haupt\0fenster", 14)), "Haupt",
       "a NUL byte, at which the text would be cut: a PO file is text"},
      {"an escape sequence", "in.po", withMsgstr("\\033[31mRot\\033[0m"), saveEntry,
       "the translation of \"MainForm/SaveButton.Caption\" holds what export could not write "
       "back: control byte 27 (byte 1)"},
      {"a raw control byte", "in.po",
       withMsgstr("Sp\a"
                  "eichern"),
       saveEntry,
       "the translation of \"MainForm/SaveButton.Caption\" holds what export could not write "
       "back: control byte 7 (byte 3)"},
      {"a control byte in the source", "in.po",
       Replaced(po, "msgid \"&Save\"", "msgid \"&Save\\b\""), saveEntry,
       "the source of \"MainForm/SaveButton.Caption\" holds what export could not write back: "
       "control byte 8 (byte 6)"},
      {"an entry without context", "in.po", po + "\nmsgid \"Untitled\"\nmsgstr \"Unbenannt\"\n",
       "msgid \"Untitled\"", "the entry has no context, so the key it translates is unknown"},
      // A unit has at most one of each: the second was left out without a word.
      {"a second target", "in.xlf", withTarget("Sichern</target><target>&amp;Speichern"),
       "Sichern</target><target>",
       "the unit \"MainForm/SaveButton.Caption\" has a second <target>"},
      {"a second source", "in.xlf",
       Replaced(xlf, "<source>&amp;Save</source>", "<source>&amp;Save</source><source>x</source>"),
       "<source>x", "the unit \"MainForm/SaveButton.Caption\" has a second <source>"},
      {"a unit without context", "in.xlf",
       Replaced(xlf, "resname=\"MainForm/SaveButton.Caption\"", "resname=\"\""), "resname=\"\"",
       "the entry has no context, so the key it translates is unknown"},
  };
  // XLIFF's inline elements, each one row; a text with them is no text of a language file.
  for (const char* inline_ :
       {"<g id=\"1\">Noti</g>zen<x id=\"2\"/>!", "<x id=\"2\"/>!",
        "<bx id=\"1\"/>Notizen<ex id=\"1\"/>", "<ph id=\"1\">{0}</ph>",
        "<bpt id=\"1\">&lt;b&gt;</bpt>Notizen", "<ept id=\"1\">&lt;/b&gt;</ept>",
        "<it id=\"1\" pos=\"open\">&lt;i&gt;</it>", "<mrk mtype=\"x\">N</mrk>",
        "<sub>Notizen</sub>"}) {
    const std::string text = std::string("Lexora ") + inline_;
    const std::string element = text.substr(
        text.find('<') + 1, text.find_first_of(" >/", text.find('<')) - text.find('<') - 1);
    cases.push_back({"inline <" + element + ">", "in.xlf", withTarget(text), "Lexora <",
                     ofSave + "holds the inline element <" + element +
                         ">, whose markup a language file's text cannot hold"});
  }
  // An inline element on a later line of its target is told at its own line.
  cases.push_back({"inline element on a later line", "in.xlf", withTarget("Lexora\n<x id=\"2\"/>"),
                   "<x id", ofSave + "holds the inline element <x>"});
  const std::string before = dir.Get("lang/german.lng");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Put(c.file, c.text);
    Result r = Run("import " + c.file + " lang/german.lng");
    EXPECT_EQ(r.status, 2) << r.out;
    const std::string line = c.line.find_first_not_of("0123456789") == std::string::npos
                                 ? c.line
                                 : LineOf(c.text, c.line);
    EXPECT_NE(r.err.find("lexora: " + c.file + ":" + line + ": " + c.message), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Get("lang/german.lng"), before);
  }
}

TEST_F(ExchangeTool, UsageErrorsSayWhatIsMissing) {
  struct Case {
    std::string args, message;
  };
  // Cases that don't ask for PoSupported or XliffSupported expect the same message in each build,
  // so a missing input file must be reported before a missing library. With --format given, "lang"
  // gets past the check of the ending and fails later, when it turns out to be a directory.
  const Case cases[] = {
      {"export lang/german.lng -o x.po", "needs --base BASE.lng"},
      {"export lang/german.lng --base lang/english.lng", "needs -o OUT.po or -o OUT.xlf"},
      {"export lang/german.lng --base lang/english.lng -o x.txt",
       "cannot tell the format of 'x.txt'"},
      {"export lang/german.lng --base lang/english.lng -o x.po --format mo",
       "--format must be po or xliff"},
      {"export lang/none.lng --base lang/english.lng -o x.po",
       "lexora: lang/none.lng: No such file or directory"},
      {"import x.po", "expects an exchange file and a translation file"},
      {"export lang/german.lng --base lang/english.lng -o lang/",
       "cannot tell the format of 'lang/'"},
      // A build without gettext's library says what to install instead.
      {"export lang/german.lng --base lang/english.lng -o lang --format po",
       exchange::PoSupported() ? "lexora: lang: Is a directory" : "install libgettextpo-dev"},
      {"export lang/german.lng --base lang/english.lng -o lang --format xliff",
       exchange::XliffSupported() ? "lexora: lang: Is a directory" : "install libxml2-dev"},
      {"import lang/none.po lang/german.lng", "lexora: lang/none.po: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A translation file that is not there is not made up by an import.
  if (exchange::PoSupported()) {
    // The exchange file is a good one, so the missing translation file is the one thing left to
    // complain about.
    ASSERT_EQ(Export("german.lng", "de.po").status, 0);
    Result r = Run("import de.po lang/none.lng");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("lexora: lang/none.lng: No such file or directory"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("lang/none.lng")));
  }
}

// A text rightly the same as the base ("OK" in German) was reported as identical for ever, so
// check never passed the file. It comes fuzzy for the translator to confirm; once confirmed it
// counts as translated, until the base or the value changes.
TEST(ExchangeConfirmation, ATextConfirmedTheSameAsTheBaseIsNoLongerAFinding) {
  REQUIRE_PO();
  REQUIRE_TOOL("msgattrib", "gettext");
  TempDir dir;
  auto run = [&](const std::string& args) { return Lexora(args, dir.Folder()); };
  dir.Put("en.lng",
          "[Language]\nLanguage=English\nLocale=en\n[Form]\nOk.Caption=OK\n"
          "Open.Caption=Open\n");
  const std::string de =
      "[Language]\nLanguage=Deutsch\nLocale=de\n[Form]\nOk.Caption=OK\nOpen.Caption=\xC3\x96"
      "ffnen\n";
  dir.Put("de.lng", de);
  ASSERT_EQ(run("update en.lng de.lng").status, 0);
  const std::string updated = dir.Get("de.lng");
  EXPECT_EQ(run("check de.lng --base en.lng").status, 1);

  ASSERT_EQ(run("export de.lng --base en.lng -o de.po").out,
            "Wrote de.po: 1 translated, 1 fuzzy, 0 untranslated\n");
  EXPECT_TRUE(Contains(dir.Get("de.po"),
                       "#, fuzzy\nmsgctxt \"Form/Ok.Caption\"\nmsgid \"OK\"\n"
                       "msgstr \"OK\"\n"))
      << dir.Get("de.po");
  // Brought back as it went, nothing is confirmed and nothing changes.
  EXPECT_EQ(run("import de.po de.lng").out, "de.lng: 0 texts changed, 1 fuzzy entry left out\n");
  EXPECT_EQ(dir.Get("de.lng"), updated);

  ASSERT_EQ(Shell("msgattrib --clear-fuzzy -o de.po de.po", dir.Folder()).status, 0);
  Result confirmed = run("import de.po de.lng");
  ASSERT_EQ(confirmed.status, 0) << confirmed.err;
  EXPECT_EQ(confirmed.out,
            "Form/Ok.Caption: confirmed the same as the base, no longer identical\n"
            "de.lng: 0 texts changed, 1 identical text confirmed\n");
  Result check = run("check de.lng --base en.lng");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out,
            "de.lng: 0 findings; 2 texts: 2 translated, 0 outdated, 0 identical, 0 untranslated\n");
  // update keeps the confirmation; a change of the base text makes the text outdated.
  EXPECT_EQ(run("update en.lng de.lng").out,
            "de.lng: 0 added, 0 outdated, 0 obsolete (nothing to write)\n");
  EXPECT_EQ(run("check de.lng --base en.lng").status, 0);
  std::string base = dir.Get("en.lng");
  base.replace(base.find("=OK"), 3, "=Okay");
  dir.Put("en.lng", base);
  EXPECT_TRUE(Contains(run("check de.lng --base en.lng").out,
                       "Form/Ok.Caption: outdated: base changed from \"OK\" to \"Okay\"\n"));
}

TEST_F(ExchangeTool, ExportAndImportSayWhatTheyDidInJson) {
  REQUIRE_PO();
  REQUIRE_TOOL("msgattrib", "gettext");
  Result exported = Export("german.lng", "de.po", " --json");
  ASSERT_EQ(exported.status, 0) << exported.err;
  const nlohmann::json wrote = ParsedJson(exported.out);
  EXPECT_EQ(Columns(nlohmann::json::array({wrote}), {"file", "format", "translated", "fuzzy",
                                                     "untranslated", "obsolete", "missing_keys"}),
            "de.po po 45 2 0 0 0\n");
  ASSERT_EQ(Shell("msgattrib --clear-fuzzy -o de.po de.po", dir.Folder()).status, 0);
  Result imported = Run("import de.po lang/german.lng --json");
  ASSERT_EQ(imported.status, 0) << imported.err;
  const nlohmann::json took = ParsedJson(imported.out);
  EXPECT_EQ(took["file"], "lang/german.lng");
  EXPECT_EQ(took["from"], "de.po");
  EXPECT_TRUE(took["changed"].empty());
  EXPECT_TRUE(took["reviewed"].empty());
  EXPECT_EQ(took["confirmed"],
            (nlohmann::json{"OptionsForm/OkButton.Caption", "AboutForm/VersionLabel.Caption"}));
  EXPECT_EQ(took["fuzzy_left_out"], 0);
  EXPECT_EQ(took["unchanged"], 46);
}

// The README's old way (a copy of the base with its name changed) kept Locale=en: the PO was
// in English and the translator's German PO was refused.
TEST(ExchangeOfANewTranslation, ThePoOfAFileInitMadeIsInItsLanguageAndComesBack) {
  REQUIRE_PO();
  TempDir dir;
  auto run = [&](const std::string& args) { return Lexora(args, dir.Folder()); };
  dir.Put("en.lng", "[Language]\nLanguage=English\nLocale=en\n[Form]\nForm.Caption=Notes\n");
  ASSERT_EQ(run("init en.lng --locale de-DE --name Deutsch -o de.lng").status, 0);
  ASSERT_EQ(run("export de.lng --base en.lng -o de.po").status, 0);
  std::string po = dir.Get("de.po");
  EXPECT_TRUE(Contains(po, "\"Language: de_DE\\n\"")) << po;
  const std::string entry = "msgid \"Notes\"\nmsgstr \"\"";
  ASSERT_TRUE(Contains(po, entry)) << po;
  po.replace(po.find(entry), entry.size(), "msgid \"Notes\"\nmsgstr \"Notizen\"");
  dir.Put("de.po", po);
  Result imported = run("import de.po de.lng");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_TRUE(Contains(dir.Get("de.lng"), "\nForm.Caption=Notizen\n"));
}

// A regional variant builds on its language (tests/support/RegionalVariant.h).
class RegionalVariant : public ::testing::Test {
 protected:
  RegionalVariant() { PutRegionalVariant(dir); }
  Result Run(const std::string& args) { return Lexora(args, dir.Folder()); }

  TempDir dir;
};

TEST_F(RegionalVariant, ExportListsEveryTextAndImportWritesOnlyWhatDiffersFromTheFallback) {
  REQUIRE_PO();
  REQUIRE_XLIFF();
  REQUIRE_TOOL("msgfmt", "gettext");
  REQUIRE_TOOL("xmllint", "libxml2-utils");
  Result exported = Run("export de_CH.lng --base english.lng -o ch.po");
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "Wrote ch.po: 2 translated, 0 fuzzy, 0 untranslated, 2 inherited\n");
  EXPECT_EQ(std::system(("msgfmt --check -o /dev/null '" + (dir / "ch.po") + "'").c_str()), 0);
  const std::string po = dir.Get("ch.po");
  EXPECT_TRUE(Contains(po,
                       "#. inherited from german.lng:\n#. Größe\nmsgctxt \"Form/Size.Caption\"\n"
                       "msgid \"Size\"\nmsgstr \"\"\n"))
      << po;
  EXPECT_TRUE(
      Contains(po, "msgctxt \"Form/Street.Caption\"\nmsgid \"Street\"\nmsgstr \"Strasse\"\n"))
      << po;
  ASSERT_EQ(Run("export de_CH.lng --base english.lng -o ch.xlf").status, 0);
  EXPECT_EQ(std::system(("xmllint --noout '" + (dir / "ch.xlf") + "'").c_str()), 0);
  EXPECT_TRUE(Contains(dir.Get("ch.xlf"),
                       "<note from=\"lexora\">inherited from german.lng:\nSchließen</note>"));
  // What a fallback gives is the tool's note, not the translator's comment: taken back
  // unchanged, neither export leaves a byte of the variant changed.
  const std::string unchanged = dir.Get("de_CH.lng");
  for (const char* exportedFile : {"ch.po", "ch.xlf"}) {
    SCOPED_TRACE(exportedFile);
    Result back = Run(std::string("import ") + exportedFile + " de_CH.lng");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(dir.Get("de_CH.lng"), unchanged);
  }

  // The translator gives the inherited size a text of its own and copies the inherited close.
  dir.Put("in.po",
          "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
          "msgctxt \"Form/Size.Caption\"\nmsgid \"Size\"\nmsgstr \"Grösse\"\n\n"
          "msgctxt \"Form/Close.Caption\"\nmsgid \"Close\"\nmsgstr \"Schließen\"\n\n"
          "msgctxt \"Form/Street.Caption\"\nmsgid \"Street\"\nmsgstr \"Strasse\"\n");
  Result imported = Run("import in.po de_CH.lng");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "Form/Size.Caption\nde_CH.lng: 1 text changed, 1 text left to the fallback\n");
  const std::string variant = dir.Get("de_CH.lng");
  EXPECT_TRUE(Contains(variant, "Size.Caption=Grösse\n")) << variant;
  EXPECT_FALSE(Contains(variant, "Close.Caption")) << variant;
  Result check = Run("check de_CH.lng --base english.lng");
  EXPECT_TRUE(Contains(check.out,
                       "4 texts: 3 translated, 0 outdated, 0 identical, 0 "
                       "untranslated, 1 inherited\n"))
      << check.out;
}

}  // namespace
