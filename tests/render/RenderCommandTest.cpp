// The lexora tool's previews: `render` and `check --forms` on the shipped example.
#include <gtest/gtest.h>
#include <filesystem>

#include "FormLook.h"
#include "LexoraRun.h"
#include "PreviewFixture.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// The tests run the tool's command line on a copy of the example, with relative paths that resolve
// inside the test's folder, and then check the exit status, the messages and the written pictures.
// Status 0 means success, 1 that check has findings, and 2 that the command was refused.
// Overflowing texts do not make render fail: it still writes the picture and only counts them.
// Many expected texts, sizes and line numbers come from the example's own forms and language
// files, so editing those files can require changes here.
TEST_F(ExampleCopy, RenderDrawsTheFormInTheLanguageAtItsSize) {
  Result r = Run("render forms/MainForm.form --language lang/german.lng -o main.png");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "Wrote main.png: Deutsch (german.lng), 520 x 380 pixels")) << r.out;
  EXPECT_TRUE(Contains(r.out, "texts do not fit their controls")) << r.out;
  PngHeader header = ReadPngHeader(ReadWholeFile(dir.File("main.png")));
  EXPECT_EQ(header.width, 520u);
  EXPECT_EQ(header.height, 380u);
}

TEST_F(ExampleCopy, SideBySideDrawsTheBaseAndTheTranslation) {
  Result r =
      Run("render forms/AboutForm.form --language lang/russian.lng --side-by-side "
          "lang/english.lng -o about.svg");
  ASSERT_EQ(r.status, 0) << r.err;
  // The language given to --side-by-side is the base and is named first, before the translation.
  EXPECT_TRUE(Contains(r.out, "English (english.lng) and Русский (russian.lng)")) << r.out;
  // Missing glyphs would be reported on the error stream while the status stays 0, so the status
  // alone does not show them.
  EXPECT_EQ(r.err, "") << "no missing glyphs";
  std::string svg = ReadWholeFile(dir.File("about.svg"));
  EXPECT_TRUE(Contains(svg, "<svg")) << svg.substr(0, 200);
}

// The shipped right-to-left translations: drawn with every glyph, mirrored by their locale.
TEST_F(ExampleCopy, ArabicAndHebrewAreDrawnMirroredWithEveryGlyph) {
  for (const char* language : {"arabic", "hebrew"}) {
    SCOPED_TRACE(language);
    Result r = Run(std::string("render forms/MainForm.form --language lang/") + language +
                   ".lng -o " + language + ".png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no missing glyphs";
    PngPixels png(dir.File(std::string(language) + ".png"));
    ASSERT_TRUE(png.Ok());
    // TitleEdit (Left 100, Width 240: 172 to 412 mirrored in a client area 512 wide) and
    // CategoryCombo (Left 350, Width 150: 12 to 162 mirrored), both from Top 10, over their
    // top border: what stood in the gaps between them now lies inside them and back.
    const render::Box client = render::ClientArea(520, 380, true);
    // Column 345 is in the gap between the two controls as designed, 340 to 350, but inside the
    // mirrored TitleEdit. Column 166 is the reverse: inside TitleEdit as designed, and in the
    // mirrored gap from 162 to 172.
    EXPECT_EQ(png.At(client.x + 345, client.y + 12), render::colour::kWindow) << "TitleEdit";
    EXPECT_EQ(png.At(client.x + 166, client.y + 12), render::colour::kFace) << "the gap";
  }
}

// Counts the pixels that have exactly the mark colour. The size is read from the file's header
// because PngPixels does not give one.
int RedPixels(const std::string& path) {
  PngHeader header = ReadPngHeader(ReadWholeFile(path));
  PngPixels png(path);
  int red = 0;
  for (unsigned y = 0; y < header.height; ++y)
    for (unsigned x = 0; x < header.width; ++x)
      red += png.At(static_cast<int>(x), static_cast<int>(y)) == render::colour::kOverflowMark;
  return red;
}

TEST_F(ExampleCopy, RenderOutlinesOverflowsUnlessToldNotTo) {
  Result marked = Run("render forms/MainForm.form --language lang/german.lng -o marked.png");
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_GT(RedPixels(dir.File("marked.png")), 0);
  Result plain =
      Run("render forms/MainForm.form --language lang/german.lng --no-marks -o plain.png");
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Zero also shows that nothing else in this form is drawn in the mark colour, so the count above
  // comes from outlines alone.
  EXPECT_EQ(RedPixels(dir.File("plain.png")), 0);
}

TEST_F(ExampleCopy, RenderRefusesWhatItCannotDraw) {
  struct Case {
    std::string args, error;
  };
  // One case for each kind of refusal: a file type it cannot write, a stored component that is not
  // visual, a language file that does not exist, and a missing required option.
  const Case cases[] = {
      {"forms/MainForm.form --language lang/german.lng -o main.jpg", "must end in .png or .svg"},
      {"forms/NotesData.form --language lang/german.lng -o data.png", "not a form or frame"},
      {"forms/MainForm.form --language lang/klingon.lng -o main.png", "lang/klingon.lng: "},
      {"forms/MainForm.form -o main.png", "needs --language"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Run("render " + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
  }
  // Two of the refused commands name main.png as their output, and neither may leave a file
  // behind.
  EXPECT_FALSE(fs::exists(dir.File("main.png")));
}

TEST_F(ExampleCopy, CheckWithFormsReportsTheLongTranslationsOverflows) {
  Result r = Run("check lang/german.lng --base lang/english.lng --forms forms");
  // Findings give status 1, unlike the 2 of a refused command.
  EXPECT_EQ(r.status, 1) << r.err;
  // The finding points to the line of the translation where the text stands, so lines added above
  // it in german.lng change the 30.
  EXPECT_TRUE(Contains(r.out,
                       "lang/german.lng:30: MainForm/CancelButton.Caption: overflow: "
                       "\"Abbrechen und verwerfen\" is "))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "px too wide (base \"Cancel\")")) << r.out;
  EXPECT_TRUE(Contains(r.out, "MainForm/TagList.Items: overflow: item 3 \"Irgendwann vielleicht\""))
      << r.out;
  EXPECT_FALSE(Contains(r.out, "SaveButton.Caption: overflow")) << r.out;
  EXPECT_FALSE(Contains(r.out, ".Hint: overflow")) << r.out;
  // The totals cover the whole German file against all the forms, so a changed translation or
  // control width can alter them.
  EXPECT_TRUE(Contains(r.out, "(2 identical, 7 overflow)")) << r.out;
}

TEST_F(ExampleCopy, CheckWithFormsListsWhatRenderCountsUntranslatedTextsMarked) {
  // French leaves the options form untranslated: a form's own text that overflows there (its
  // check box made too narrow for "Sign the note") is counted by render and listed by check, at
  // its line in the base.
  const std::string options = dir.File("forms/OptionsForm.form");
  std::string form = ReadWholeFile(options);
  const std::string wide = "Left = 264\n      Top = 6\n      Width = 104";
  // The replacement below needs this exact text, line breaks and indentation included. Stopping
  // here gives a clear failure if the form's layout has changed.
  ASSERT_NE(form.find(wide), std::string::npos);
  // Narrows the check box from 104 to 60 pixels, in the test's copy only.
  form.replace(form.find(wide), wide.size(), "Left = 264\n      Top = 6\n      Width = 60");
  WriteWholeFile(options, form);
  Result render = Run("render forms/OptionsForm.form --language lang/french.lng -o options.png");
  ASSERT_EQ(render.status, 0) << render.err;
  // With a single overflow the message is in the singular.
  EXPECT_TRUE(Contains(render.out, "1 text does not fit its control")) << render.out;
  Result french =
      Run("check lang/french.lng --base lang/english.lng --forms forms/OptionsForm.form "
          "forms/AboutForm.form");
  EXPECT_EQ(french.status, 1);
  // The section is that of the frame, DefaultAuthorFrame, not of the options form that contains
  // it.
  EXPECT_TRUE(Contains(french.out,
                       "lang/english.lng:66: DefaultAuthorFrame/SignedCheck.Caption: overflow: "
                       "untranslated: \"Sign the note\" is "))
      << french.out;
  // The narrowed check box is too small for the German text as well, which shows the same kind of
  // finding in the JSON output.
  Result german =
      Run("check lang/german.lng --base lang/english.lng --json --forms forms/OptionsForm.form");
  EXPECT_TRUE(Contains(german.out,
                       "\"section\": \"DefaultAuthorFrame\", \"key\": \"SignedCheck.Caption\", "
                       "\"kind\": \"overflow\""))
      << german.out;
  // Without --forms there are no controls to measure against, so check reports no overflows.
  Result plain = Run("check lang/german.lng --base lang/english.lng");
  EXPECT_FALSE(Contains(plain.out, "overflow")) << plain.out;
}

}  // namespace
