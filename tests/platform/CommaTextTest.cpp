/*
 * Checks the comma text format in both directions, first through the free functions
 * EncodeCommaText and DecodeCommaText and then through TStringList. The case tables pin down the
 * exact text and items, and the round trip test confirms that encoded lists decode to themselves.
 * The list tests add copying, index errors and the splitting of plain text into lines.
 */
#include <gtest/gtest.h>

#include "vcl/Classes.h"

namespace {

using Items = std::vector<AnsiString>;

struct EncodeCase {
  Items items;
  AnsiString text;
};

TEST(CommaText, EncodingQuotesOnlyItemsThatNeedIt) {
  // No items and one empty item must differ: the first gives empty text, the second a pair of
  // quotes. Two empty items need no quotes, as the comma alone shows there are two.
  const EncodeCase cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"Red", "Dark blue"}, "Red,\"Dark blue\""},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"line\nbreak"}, "\"line\nbreak\""},
      {{"caf\xc3\xa9", "x"}, "caf\xc3\xa9,x"},
      {{"a", "", "b"}, "a,,b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EncodeCommaText(c.items), c.text);
  }
}

struct DecodeCase {
  AnsiString text;
  Items items;
};

TEST(CommaText, DecodingSplitsAtCommasAndBlanksOutsideQuotes) {
  // A quote opens a quoted item only at its start, so x"y is taken literally. A quoted item that
  // is not closed runs to the end of the text, commas included.
  const DecodeCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"\"\"", {""}},
      {"a, b", {"a", "b"}},
      {"a b", {"a", "b"}},
      {"a,", {"a", ""}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"Red,\"Dark blue\"", {"Red", "Dark blue"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"unclosed, item", {"unclosed, item"}},
      {"x\"y", {"x\"y"}},
      {"  lead,trail  ", {"lead", "trail"}},
      {"a ,b", {"a", "b"}},
      {"a, ", {"a"}},  // the comma is not the last character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeCommaText(c.text), c.items);
  }
}

TEST(CommaText, ListsWithoutLineBreaksRoundTrip) {
  const Items lists[] = {
      {},
      {""},
      {"", ""},
      {"one"},
      {"with blank", "with,comma", "with\"quote", ""},
      {" lead", "trail ", "\t"},
      {"\x01\x7f\xff"},
  };
  for (const auto& list : lists) {
    AnsiString text = EncodeCommaText(list);
    SCOPED_TRACE(text);
    EXPECT_EQ(DecodeCommaText(text), list);
  }
}

TEST(StringList, CommaTextPropertyReplacesAllItems) {
  TStringList list;
  list.Add("old");
  list.SetCommaText("Red,\"Dark blue\"");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "Red");
  EXPECT_EQ(list[1], "Dark blue");
  EXPECT_EQ(list.GetCommaText(), "Red,\"Dark blue\"");
}

TEST(StringList, AssignCopiesAndIndexOutOfRangeRaises) {
  TStringList a, b;
  a.Add("x");
  // Duplicates are kept, and IndexOf below reports the first of them.
  a.Add("x");
  b.Assign(a);
  EXPECT_EQ(b.Items(), a.Items());
  EXPECT_THROW(b.Strings(2), EListError);
  EXPECT_THROW(b.Strings(-1), EListError);
  EXPECT_EQ(b.IndexOf("x"), 0);
  EXPECT_EQ(b.IndexOf("y"), -1);
}

TEST(StringList, TextSplitsLinesAtAnyLineEnding) {
  TStringList list;
  list.SetText("a\r\nb\nc\rd");
  // "\r\n" counts as one ending; taken as two it would put an empty line between "a" and "b".
  EXPECT_EQ(list.Items(), (Items{"a", "b", "c", "d"}));
  // Each line is written with "\n", the last one too, so the text read back differs from the text
  // set.
  EXPECT_EQ(list.GetText(), "a\nb\nc\nd\n");
}

}  // namespace
