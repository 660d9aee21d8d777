// The gettext format mark of a text, from the placeholders the checks know.
#include "TextMarks.h"

#include <gtest/gtest.h>

using namespace translate;

namespace {

TEST(TextMarks, AFormatMarkChecksPlaceholdersOnlyWhereEveryPercentIsOne) {
  const struct {
    const char* text;
    FormatMark mark;
  } cases[] = {
      {"Save", FormatMark::None},
      {"", FormatMark::None},
      {"100%% sure", FormatMark::None},  // a doubled "%" shows one, and holds no placeholder
      {"Note \"%s\" saved.", FormatMark::ObjectPascalFormat},
      {"%1:s of %0:d, %-8.2f", FormatMark::ObjectPascalFormat},
      {"%d%% done", FormatMark::ObjectPascalFormat},
      {"100% done", FormatMark::NoObjectPascalFormat},
      {"100% done, %d left", FormatMark::NoObjectPascalFormat},  // checked, the "%" would fail
      {"ends in %", FormatMark::NoObjectPascalFormat},
      {"%*d", FormatMark::NoObjectPascalFormat},  // a width from the arguments: not known here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatMarkOf(c.text), c.mark);
  }
  EXPECT_STREQ(FormatFlag(FormatMark::ObjectPascalFormat), "object-pascal-format");
  EXPECT_STREQ(FormatFlag(FormatMark::NoObjectPascalFormat), "no-object-pascal-format");
  EXPECT_STREQ(FormatFlag(FormatMark::None), "");
}

}  // namespace
