// Lists as lines, the text checks and the PO language helpers.
#include "Catalog.h"

#include <gtest/gtest.h>

#include "PoFormat.h"

namespace {

using namespace exchange;

// Comma text can spell the same items in several ways, so the way back is compared with its own
// expected spelling and not with the input: "a, b" returns as "a,b", and a quoted empty item
// between two others loses its quotes. What must survive unchanged is the lines.
TEST(ListLines, ListsBecomeOneItemPerLineAndBackToTheSameItems) {
  struct Case {
    std::string commaText, lines, reencoded;
  };
  const Case cases[] = {
      {"Red,\"Dark blue\"", "Red\nDark blue", "Red,\"Dark blue\""},
      {"a, b", "a\nb", "a,b"},  // the blank separates, as a comma does
      {"a,", "a\n", "a,"},      // a last, empty item
      {"\"\"", "", "\"\""},     // one empty item
      {"x,\"\",y", "x\n\ny", "x,,y"},
      {"\"say \"\"hi\"\"\",\"a,b\"", "say \"hi\"\na,b", "\"say \"\"hi\"\"\",\"a,b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commaText);
    EXPECT_EQ(ListAsLines(c.commaText), c.lines);
    EXPECT_EQ(LinesAsList(c.lines), c.reencoded);
    EXPECT_EQ(ListAsLines(LinesAsList(c.lines)), c.lines);
  }
  // A line feed separates items and does not end them, so the text after the last one counts as an
  // item even when empty: "a\nb\n" holds a, b and an empty item.
  EXPECT_EQ(LineCount("a\nb\n"), 3u);
  EXPECT_EQ(LineCount("a"), 1u);
}

TEST(TextChecks, OnlyUtf8WithoutControlBytesCanBeExchanged) {
  struct Case {
    std::string text;
    std::string why;  // "" when exchangeable
  };
  // Byte positions count from 1 and name the start of the bad sequence: in the text cut short, the
  // sequence begins at byte 3 although the missing byte would be the fifth. The text with a zero
  // byte needs its length given, since a plain literal would end there.
  const Case cases[] = {
      {"plain", ""},
      {"tab\tLF\nCR\r", ""},
      {"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", ""},  // ü € and an emoji
      {"caf\xE9", "not UTF-8 (byte 4)"},             // Latin-1
      {"\xC0\xAF", "not UTF-8 (byte 1)"},            // overlong "/"
      {"\xED\xA0\x80", "not UTF-8 (byte 1)"},        // a surrogate
      {"\xF4\x90\x80\x80", "not UTF-8 (byte 1)"},    // past U+10FFFF
      {"ab\xE2\x82", "not UTF-8 (byte 3)"},          // cut short
      {std::string("a\0b", 3), "control byte 0 (byte 2)"},
      {"bell\x07", "control byte 7 (byte 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Unexchangeable(c.text), c.why);
  }
}

TEST(TextChecks, HeaderTextsHoldNoLineBreakAndOnlyUtf8) {
  EXPECT_EQ(HeaderText("Deutsch"), "Deutsch");
  EXPECT_EQ(HeaderText("two\nlines\r\tx"), "two lines  x");  // a header field is one line
  // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
  // the "a" of "ais" is one. A text that is not UTF-8 is dropped whole, not repaired.
  EXPECT_EQ(HeaderText("Fran\xE7"
                       "ais"),
            "");  // Latin-1
  EXPECT_EQ(HeaderText("Fran\xC3\xA7"
                       "ais"),
            "Fran\xC3\xA7"
            "ais");
}

TEST(PoLanguage, LocalesBecomeGettextCodesWithTheirPluralRule) {
  struct Case {
    std::string locale, code, plural;
  };
  // The region can decide the rule: "pt-br" takes n > 1 while plain "pt" takes n != 1. Other
  // regions share the rule of their language, as "de-AT" shows, and an empty locale gets the
  // two-form rule with n != 1.
  const Case cases[] = {
      {"de-AT", "de_AT", "nplurals=2; plural=(n != 1);"},
      {"fr", "fr", "nplurals=2; plural=(n > 1);"},
      {"pt-br", "pt_BR", "nplurals=2; plural=(n > 1);"},
      {"pt", "pt", "nplurals=2; plural=(n != 1);"},
      {"ru-RU", "ru_RU",
       "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
       "n%100>=20) ? 1 : 2);"},
      {"ja", "ja", "nplurals=1; plural=0;"},
      {"", "", "nplurals=2; plural=(n != 1);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(PoLanguage(c.locale), c.code);
    EXPECT_EQ(PluralFormsFor(c.locale), c.plural);
  }
}

}  // namespace
