#include "vcl/Captions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A mark underlines one well-formed character, or else the one byte after it: the bytes of a
// sequence that is not UTF-8 (a lead of five or six bytes, an overlong form, a surrogate, one cut
// short) are never taken together, and a "&" cut into such a sequence is still a mark. The text
// shown keeps every byte of the caption that is not a mark.
TEST(ShowCaption, AMarkUnderlinesOneWellFormedCharacterOrElseOneByte) {
  struct Case {
    std::string caption, shown;
    int start, end, marks;
  };
  const Case cases[] = {
      {"&\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 0, 2, 1},
      {"&\xF8\x88\x80\x80\x80x", "\xF8\x88\x80\x80\x80x", 0, 1, 1},          // five bytes
      {"&\xFC\x84\x80\x80\x80\x80x", "\xFC\x84\x80\x80\x80\x80x", 0, 1, 1},  // six
      {"&\xC0\xAFx", "\xC0\xAFx", 0, 1, 1},                                  // overlong
      {"&\xED\xA0\x80x", "\xED\xA0\x80x", 0, 1, 1},                          // a surrogate
      {"&\xF5\x80\x80\x80", "\xF5\x80\x80\x80", 0, 1, 1},                    // past U+10FFFF
      {"&\xC3"
       "Ab",
       "\xC3"
       "Ab",
       0, 1, 1},                                // cut short
      {"&\xE2\x82&Xy", "\xE2\x82Xy", 0, 1, 2},  // the "&" is a mark, not a continuation
      {"a&\x80"
       "b",
       "a\x80"
       "b",
       1, 2, 1},
      {"&\xC3", "\xC3", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.caption));
    const TShownCaption shown = ShowCaption(c.caption);
    EXPECT_EQ(shown.Text, c.shown);
    EXPECT_EQ(shown.AcceleratorStart, c.start);
    EXPECT_EQ(shown.AcceleratorEnd, c.end);
    EXPECT_EQ(shown.Marks, c.marks);
  }
}

}  // namespace
