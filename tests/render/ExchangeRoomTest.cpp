// The room of each control text in exported PO and XLIFF files, and import telling which taken
// texts do not fit: measured as `check --forms` measures them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "LexoraRun.h"

namespace {

// Skips a test whose format this build of the tool cannot write.
#define EXPORT_OR_SKIP(result)                                                                 \
  if ((result).status != 0 && Contains((result).err, "install")) GTEST_SKIP() << (result).err; \
  ASSERT_EQ((result).status, 0) << (result).err

// The room `check --forms` reports for the text of `context` ("...has room for N: ..."), or -1.
int CheckedRoom(const std::string& checkOutput, const std::string& context) {
  // The context goes into the pattern unescaped, so its dot matches any character and a context
  // holding other regex signs would change the pattern. "." never crosses a line end, so the
  // number comes from the same report line as the context.
  std::smatch m;
  const std::regex line(": " + context + ": overflow: .* room for ([0-9]+):");
  // A text that fits has no overflow line, so it gives -1 just as an unknown context does.
  return std::regex_search(checkOutput, m, line) ? std::stoi(m[1]) : -1;
}

// The number of the line of `text` where `part` first appears.
int LineOf(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  // Lines count from 1: with no line end before `part` the result is 1, and "b" in "a\nb" gives 1
  // + 1 = 2.
  return at == std::string::npos
             ? -1
             : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// The shell's own lookup decides, by its exit status. The name is pasted into the command
// unquoted, so pass plain program names.
bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(ExampleCopy, ExportWithFormsGivesEachControlTextTheRoomCheckMeasuresIn) {
  Result po = Run("export lang/german.lng --base lang/english.lng -o de.po --forms forms");
  // The macro can return from the function it stands in, by a skip or a failed assertion, so it
  // belongs in the test body and not in a helper.
  EXPORT_OR_SKIP(po);
  Result xlf = Run("export lang/german.lng --base lang/english.lng -o de.xlf --forms forms");
  EXPORT_OR_SKIP(xlf);
  const Result check = Run("check lang/german.lng --base lang/english.lng --forms forms");
  const std::string poText = ReadWholeFile(dir.File("de.po"));
  const std::string xlfText = ReadWholeFile(dir.File("de.xlf"));
  // Each of these texts must overflow in the example, since CheckedRoom reads the room from an
  // overflow line.
  for (const char* context : {"MainForm/CancelButton.Caption", "AuthorFrame/NameLabel.Caption",
                              "DefaultAuthorFrame/SignedCheck.Caption"}) {
    SCOPED_TRACE(context);
    const int room = CheckedRoom(check.out, context);
    ASSERT_GT(room, 0) << check.out;
    const std::string note = "room: " + std::to_string(room) + " px wide in DejaVu Sans 12 px";
    const size_t entry = poText.find("msgctxt \"" + std::string(context) + "\"");
    ASSERT_NE(entry, std::string::npos);
    // Searches backwards from the entry, because another control with the same room would carry
    // the same note earlier in the file.
    const size_t comment = poText.rfind("#. " + note + "\n", entry);
    EXPECT_NE(comment, std::string::npos) << poText.substr(entry - 200, 300);
    // Had the note belonged to an earlier entry, that entry's msgstr would lie in between and be
    // found first, making the two positions differ.
    EXPECT_EQ(poText.find("msgstr", comment), poText.find("msgstr", entry));  // of this entry
    EXPECT_TRUE(Contains(xlfText, "id=\"" + std::string(context) + "\" resname=\"" + context +
                                      "\" xml:space=\"preserve\" approved=\"yes\" maxwidth=\"" +
                                      std::to_string(room) + "\" size-unit=\"pixel\""))
        << xlfText;
    EXPECT_TRUE(Contains(xlfText, "<note from=\"developer\">" + note + "</note>"));
  }
  // A memo's lines wrap: width and height; a form's caption is bold; a hint has no room.
  EXPECT_TRUE(
      Contains(poText, "#. TMemo\n#. room: 352 x 172 px, lines wrap, in DejaVu Sans 12 px\n"))
      << poText;
  // The three lines must follow each other directly, which ties the bold font to the form's own
  // caption.
  EXPECT_TRUE(std::regex_search(poText, std::regex("#\\. room: [0-9]+ px wide in DejaVu Sans Bold "
                                                   "12 px\n#: forms/MainForm.form:1\nmsgctxt "
                                                   "\"MainForm/MainForm.Caption\"")))
      << poText;
  EXPECT_FALSE(
      std::regex_search(poText, std::regex("room: [^\n]*\n#: [^\n]*\nmsgctxt \"[^\"]*\\.Hint\"")));
  if (Installed("xmllint")) {
    EXPECT_EQ(std::system(("xmllint --noout " + dir.File("de.xlf")).c_str()), 0);
  }
  if (Installed("msgfmt")) {
    EXPECT_EQ(std::system(("msgfmt --check -o /dev/null " + dir.File("de.po")).c_str()), 0);
  }
}

// The export here is made without --forms, so the widths can only come from the forms given to the
// import.
TEST_F(ExampleCopy, ImportWithFormsTellsWhichTakenTextsDoNotFitAtTheirLineAndKeepsThem) {
  for (const char* out : {"de.po", "de.xlf"}) {
    SCOPED_TRACE(out);
    const std::string exported = out;
    Result r = Run("export lang/german.lng --base lang/english.lng -o " + exported);
    EXPORT_OR_SKIP(r);
    std::string text = ReadWholeFile(dir.File(exported));
    const bool po = exported == "de.po";
    // The same text is spelled differently in each format: XML needs "&" escaped as "&amp;", PO
    // does not.
    const std::string from = po ? "msgstr \"&Speichern\"" : ">&amp;Speichern</target>";
    const std::string to =
        po ? "msgstr \"&Speichern und schliessen\"" : ">&amp;Speichern und schliessen</target>";
    ASSERT_TRUE(Contains(text, from));
    text.replace(text.find(from), from.size(), to);
    // The temporary stream closes at the end of the statement, so the whole text is on disk before
    // the tool reads it.
    std::ofstream(dir.File("edited")) << text;
    // The expected line is that of the entry's msgid in PO, but of the opening trans-unit tag in
    // XLIFF. The edit adds no line end, so it shifts neither.
    const int line = po ? LineOf(text, "msgid \"&Save\"")
                        : LineOf(text, "<trans-unit id=\"MainForm/SaveButton.Caption\"");
    // The file name has no extension to tell the format by, hence --format.
    Result imported = Run("import edited lang/german.lng --format " +
                          std::string(po ? "po" : "xliff") + " --forms forms");
    // A text that is too wide is reported but does not fail the import.
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(
        Contains(imported.out, "MainForm/SaveButton.Caption\nlang/german.lng: 1 text changed"))
        << imported.out;
    EXPECT_TRUE(Contains(imported.out, "edited:" + std::to_string(line) +
                                           ": MainForm/SaveButton.Caption: overflow: \"&Speichern "
                                           "und schliessen\" is "))
        << imported.out;
    EXPECT_TRUE(Contains(imported.out, "px too wide (base \"&Save\")")) << imported.out;
    EXPECT_TRUE(Contains(ReadWholeFile(dir.File("lang/german.lng")),
                         "SaveButton.Caption=&Speichern und schliessen\n"));
    // The texts that fit are not named; hints never.
    EXPECT_FALSE(Contains(imported.out, "TitleEdit.Text: overflow")) << imported.out;
    EXPECT_FALSE(Contains(imported.out, ".Hint: overflow")) << imported.out;
    // Back to the old text for the next format.
    std::string lng = ReadWholeFile(dir.File("lang/german.lng"));
    // The line end is part of the match, so only a value ending here is replaced. If the long text
    // stayed, the next pass would export it and find nothing left to change.
    const std::string long_ = "&Speichern und schliessen\n";
    lng.replace(lng.find(long_), long_.size(), "&Speichern\n");
    std::ofstream(dir.File("lang/german.lng")) << lng;
  }
}

}  // namespace
