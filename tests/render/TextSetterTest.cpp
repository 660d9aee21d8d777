// Text in the pinned font: accelerators, measuring, wrapping and glyph coverage.
#include "TextSetter.h"

#include <gtest/gtest.h>

namespace {

using render::ShowAccelerators;
using render::TextSetter;

// The underline is a range of bytes in the shown text, its end exclusive, and both ends are -1
// when no character is marked.
TEST(ShowAccelerators, MarksTheCharacterAfterTheFirstSingleAmpersand) {
  struct Case {
    std::string caption, shown;
    int underlineStart, underlineEnd;
  };
  // In "&&&Both" the first two ampersands show as one, which takes byte 0, and the third marks the
  // B, giving 1 to 2. A single ampersand at the end is dropped, and so is a second mark, which
  // leaves the underline at the first.
  const Case cases[] = {
      {"&Save", "Save", 0, 1},
      {"E&xit", "Exit", 1, 2},
      {"Fish && Chips", "Fish & Chips", -1, -1},
      {"&&&Both", "&Both", 1, 2},
      {"Trailing&", "Trailing", -1, -1},
      {"&Über", "Über", 0, 2},  // a two-byte character is underlined whole
      {"&One &Two", "One Two", 0, 1},
      {"None", "None", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    render::ShownCaption shown = ShowAccelerators(c.caption);
    EXPECT_EQ(shown.text, c.shown);
    EXPECT_EQ(shown.underlineStart, c.underlineStart);
    EXPECT_EQ(shown.underlineEnd, c.underlineEnd);
  }
}

class TextSetterTest : public ::testing::Test {
 protected:
  TextSetter text;
};

// Widths are compared with each other, not with fixed pixel numbers.
TEST_F(TextSetterTest, LongerTextsAreWiderAndBoldIsWiderStill) {
  int shortWidth = text.Measure("Cancel", {}).width;
  int longWidth = text.Measure("Abbrechen und verwerfen", {}).width;
  EXPECT_GT(shortWidth, 0);
  EXPECT_GT(longWidth, 2 * shortWidth);
  EXPECT_GT(text.Measure("Cancel", {.bold = true}).width, shortWidth);
  EXPECT_EQ(text.Measure("", {}).width, 0);
}

TEST_F(TextSetterTest, CaptionsAreMeasuredWithoutTheirAcceleratorMarks) {
  EXPECT_EQ(text.Measure("&Save", {.accelerators = true}).width, text.Measure("Save", {}).width);
  // Without the accelerators option the ampersand is an ordinary character and takes up width.
  EXPECT_GT(text.Measure("&Save", {}).width, text.Measure("Save", {}).width);
}

TEST_F(TextSetterTest, OneLineIsAboutTheFontSizeHigh) {
  render::TextExtent line = text.Measure("Hxg", {});
  EXPECT_GE(line.height, render::kFontPixels);
  EXPECT_LE(line.height, 2 * render::kFontPixels);
  // Three lines are exactly three times as high as one, so no extra space goes between lines.
  EXPECT_EQ(text.Measure("one\ntwo\nthree", {}).height, 3 * line.height);
}

TEST_F(TextSetterTest, WrappedTextStaysWithinItsWidthAndGrowsDown) {
  const std::string sentence = "Type your note here and keep typing until it wraps";
  render::TextExtent oneLine = text.Measure(sentence, {});
  render::TextExtent wrapped = text.Measure(sentence, {.wrapWidth = 100});
  // Makes sure that the sentence needs wrapping at 100 pixels at all.
  EXPECT_GT(oneLine.width, 100);
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GE(wrapped.height, 3 * oneLine.height);
}

TEST_F(TextSetterTest, ScriptsOfTheFontHaveGlyphsAndAPrivateCharacterHasNone) {
  for (const char* covered : {"Настройки", "Ελληνικά", "Überschrift äöüß", "Ελλάδα «Заметки»"}) {
    SCOPED_TRACE(covered);
    EXPECT_EQ(text.Measure(covered, {}).unknownGlyphs, 0);
  }
  // The two byte sequences are U+E000 and U+E001, both from the private use area; the Latin text
  // between them adds nothing to the count.
  EXPECT_EQ(text.Measure("\xEE\x80\x80 and \xEE\x80\x81", {}).unknownGlyphs, 2);
}

TEST_F(TextSetterTest, InvalidBytesAreShownInsteadOfCuttingTheTextShort) {
  // The literal is split after \xFF because the hex digits of "cdef" would otherwise join the
  // escape. Eight letters surround the bad byte, so the text must be over three times as wide as
  // "ab"; cut short at that byte, it would not be.
  EXPECT_GT(text.Measure("ab\xFF"
                         "cdefgh",
                         {})
                .width,
            text.Measure("ab", {}).width * 3);
}

}  // namespace
