// JsonWriter: where its scopes put commas, line breaks and blanks, what its escaper makes of any
// byte, that it writes as it goes, and that misuse is refused.
#include "vcl/JsonWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ParsedJson.h"

namespace {

using lexora::JsonWriter;

// The text is taken while the writer still exists, so a case sees what its calls and closing
// scopes wrote, and nothing the writer might add on its own destruction. Scopes are locals of the
// callback, so they have all closed by the time it returns.
std::string Written(const std::function<void(JsonWriter&)>& write,
                    JsonWriter::Spacing spacing = JsonWriter::Readable) {
  std::ostringstream out;
  JsonWriter json(out, spacing);
  write(json);
  return out.str();
}

TEST(JsonWriter, ScopesPlaceCommasLineBreaksAndIndentation) {
  struct Case {
    const char* name;
    std::function<void(JsonWriter&)> write;
    std::string expected;
  };
  // A scope closes when the object returned for it is destroyed, which is why each one is held in
  // a named variable, even where nothing uses it: a discarded result would close at once. Scopes
  // still open at the end of a callback close in reverse order, innermost first.
  const Case cases[] = {
      {"an empty array of lines", [](JsonWriter& j) { auto a = j.Array(); }, "[\n]\n"},
      {"an empty object on one line", [](JsonWriter& j) { auto o = j.Object(JsonWriter::OneLine); },
       "{}\n"},
      {"lines of one-line objects",
       [](JsonWriter& j) {
         auto a = j.Array();
         for (int i = 1; i <= 2; ++i) {
           auto o = j.Object(JsonWriter::OneLine);
           j.Number("n", i);
           // The remainder becomes a bool, so item 1 gives true and item 2 gives false.
           j.Bool("odd", i % 2);
         }
       },
       "[\n  {\"n\": 1, \"odd\": true},\n  {\"n\": 2, \"odd\": false}\n]\n"},
      {"a row of members among lines",
       [](JsonWriter& j) {
         auto o = j.Object();
         j.String("file", "x");
         {
           // The inner block ends the row before the last member. That puts "c" on a line of its
           // own, while "a" and "b" share one.
           auto row = j.Row();
           j.Number("a", 1);
           j.Number("b", -2);
         }
         j.Null("c");
       },
       "{\n  \"file\": \"x\",\n  \"a\": 1, \"b\": -2,\n  \"c\": null\n}\n"},
      {"a row inside one line changes nothing",
       [](JsonWriter& j) {
         auto o = j.Object(JsonWriter::OneLine);
         j.Number("a", 1);
         // The row opens after "a" is already on the line, so "b" must still follow a comma and a
         // blank, not a line break.
         auto row = j.Row();
         j.Number("b", 2);
         j.Number("c", 3);
       },
       "{\"a\": 1, \"b\": 2, \"c\": 3}\n"},
      {"lines inside one line inside lines indent from the line they open on",
       [](JsonWriter& j) {
         auto top = j.Object();
         j.Key("forms");
         auto forms = j.Array();
         // This object adds no indentation, since it opens no line. It stands at four blanks, so
         // the text inside its array stands at six, and the array's bracket returns to four with
         // the object's brace right behind it.
         auto form = j.Object(JsonWriter::OneLine);
         j.String("name", "F");
         j.Key("texts");
         auto texts = j.Array();
         j.String("t");
       },
       "{\n  \"forms\": [\n    {\"name\": \"F\", \"texts\": [\n      \"t\"\n    ]}\n  ]\n}\n"},
      {"an empty array of lines inside lines",
       [](JsonWriter& j) {
         auto o = j.Object();
         j.Key("findings");
         // An array of lines breaks after its opening bracket even with no items, and its closing
         // bracket goes back to the two blanks of the member that holds it.
         auto a = j.Array();
       },
       "{\n  \"findings\": [\n  ]\n}\n"},
      {"an outermost scalar", [](JsonWriter& j) { j.Number(18446744073709551615ull); },
       "18446744073709551615\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = Written(c.write);
    EXPECT_EQ(written, c.expected);
    ParsedJson(written);
  }
}

TEST(JsonWriter, CompactSpacingWritesNoBlanksAndNoLineBreaksButTheLast) {
  const std::string written = Written(
      [](JsonWriter& j) {
        auto a = j.Array();
        {
          auto o = j.Object();
          j.String("type", "GtkWindow");
          j.Key("children");
          auto children = j.Array();
          auto child = j.Object();
          j.Number("w", 10);
          auto row = j.Row();
          j.Bool("a", true);
          j.Bool("b", false);
        }
        j.Null();
      },
      JsonWriter::Compact);
  EXPECT_EQ(written,
            "[{\"type\":\"GtkWindow\",\"children\":[{\"w\":10,\"a\":true,\"b\":false}]},null]\n");
}

// Whatever bytes a text holds, the document parses, and each byte that is not part of a UTF-8
// character reads as the character of its number.
TEST(JsonWriter, EveryTextParsesBackAndForeignBytesReadAsLatin1) {
  struct Case {
    std::string text, read;  // `read` as UTF-8
  };
  // Some literals are split because a hex escape takes in every hex digit after it, and the "a" of
  // "ais" is one. The text with a zero byte is given its length, as it would otherwise end at that
  // byte. A lone E7 shows the rule for stray bytes: it reads as U+00E7, which is C3 A7 in UTF-8.
  const Case cases[] = {
      {"plain", "plain"},
      {"Fran\xC3\xA7"
       "ais",
       "Fran\xC3\xA7"
       "ais"},
      {"Fran\xE7"
       "ais",
       "Fran\xC3\xA7"
       "ais"},
      {"a\"b\\c/d", "a\"b\\c/d"},
      {"\x1B[31m\x07\r\n\t\x7F", "\x1B[31m\x07\r\n\t\x7F"},
      {std::string("nul\0!", 5), std::string("nul\0!", 5)},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                      // overlong: two bytes, each alone
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},          // a surrogate
      {"cut\xF0\x9F\x98", "cut\xC3\xB0\xC2\x9F\xC2\x98"},    // a character cut short
      {"\xF0\x9F\x98\x80\xFF", "\xF0\x9F\x98\x80\xC3\xBF"},  // U+1F600, then a stray byte
  };
  for (const Case& c : cases) {
    // Some texts hold control characters, a zero byte or broken UTF-8, so the trace shows them in
    // printable form.
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const std::string written = Written([&](JsonWriter& j) {
      auto o = j.Object(JsonWriter::OneLine);
      j.String(c.text, c.text);  // names are escaped as texts are
    });
    nlohmann::json parsed = ParsedJson(written);
    // These two checks stop the test on failure, because the key and value below are read through
    // begin(), which needs an object with a member in it.
    ASSERT_TRUE(parsed.is_object()) << written;
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed.begin().key(), c.read);
    EXPECT_EQ(parsed.begin().value(), c.read);
  }
}

// A stream that keeps no bytes, only their count.
class CountingBuffer : public std::streambuf {
 public:
  size_t count = 0;

 protected:
  // No buffer area is ever set, so each character put singly arrives here. Returning anything but
  // end-of-file tells the stream that the character was taken.
  int_type overflow(int_type c) override {
    ++count;
    return traits_type::not_eof(c);
  }
  // Runs of characters arrive here. Reporting fewer than n would make the stream count the write
  // as failed.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<size_t>(n);
    return n;
  }
};

// A list of any length is written item by item: each item has reached the stream before the
// next one is given, and the writer holds none of them.
TEST(JsonWriter, WritesEachItemAsItGoes) {
  CountingBuffer buffer;
  std::ostream out(&buffer);
  JsonWriter json(out);
  auto list = json.Array();
  // Taken once the array is open, so its bracket is not charged to the first item.
  size_t before = buffer.count;
  for (int i = 0; i < 100000; ++i) {
    {
      // The object has to close before the count is read, or its brace would fall to the next
      // item.
      auto item = json.Object(JsonWriter::OneLine);
      json.String("text", "some text");
    }
    // An item is a line break, two blanks and the 21 characters of {"text": "some text"}, 24 in
    // all. From the second item on there is one more, the comma, which is written with the item
    // after it because only then is it known that another follows.
    ASSERT_EQ(buffer.count - before, 24u + (i ? 1 : 0)) << "item " << i;
    before = buffer.count;
  }
}

TEST(JsonWriter, MisuseIsRefusedBeforeAnythingOfItIsWritten) {
  struct Case {
    const char* name;
    std::function<void(JsonWriter&)> write;
    std::string written;  // the scopes still close on the way out
  };
  // In the case of two keys, the first is already out with its colon and blank when the second is
  // refused, so the brace closes right after them. That output is not valid JSON, hence the plain
  // comparison of text.
  const Case cases[] = {
      {"a value in an object without its key",
       [](JsonWriter& j) {
         auto o = j.Object(JsonWriter::OneLine);
         j.Number(1);
       },
       "{}\n"},
      {"a key in an array",
       [](JsonWriter& j) {
         auto a = j.Array(JsonWriter::OneLine);
         j.Key("k");
       },
       "[]\n"},
      {"a key after a key",
       [](JsonWriter& j) {
         auto o = j.Object(JsonWriter::OneLine);
         j.Key("a");
         j.Key("b");
       },
       "{\"a\": }\n"},
      {"a key outside any object", [](JsonWriter& j) { j.Key("k"); }, ""},
      {"a second outermost value",
       [](JsonWriter& j) {
         j.Null();
         j.Null();
       },
       "null\n"},
      {"a row outside any scope", [](JsonWriter& j) { auto row = j.Row(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream is made here and not through Written, whose result would be lost when the
    // callback throws.
    std::ostringstream out;
    JsonWriter json(out);
    // The exception unwinds the callback before it is caught, so the closing brackets of its
    // scopes are in the stream when the text is compared.
    EXPECT_THROW(c.write(json), std::logic_error);
    EXPECT_EQ(out.str(), c.written);
  }
}

}  // namespace
