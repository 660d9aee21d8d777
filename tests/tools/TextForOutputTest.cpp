// Texts from language files on their way out: how JSON and a terminal are given the bytes that
// are not UTF-8.
#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
#include "vcl/JsonWriter.h"

namespace {

TEST(TextForOutput, JsonAndTerminalsGetEveryByteInAFormTheyTake) {
  struct Case {
    std::string text, json, terminal;
  };
  const Case cases[] = {
      {"plain", "\"plain\"", "plain"},
      {"Fran\xC3\xA7"
       "ais",
       "\"Fran\xC3\xA7"
       "ais\"",
       "Fran\xC3\xA7"
       "ais"},
      {"Fran\xE7"
       "ais",
       "\"Fran\\u00e7ais\"", "Fran\\xe7ais"},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"line\nnext\ttab", "\"line\\nnext\\ttab\"", "line\nnext\ttab"},
      {"\x1B[31mred\x07\r", "\"\\u001b[31mred\\u0007\\r\"", "\\x1b[31mred\\x07\\x0d"},
      {"del\x7F", "\"del\x7F\"", "del\\x7f"},
      {"c1\xC2\x9B"
       "2J",
       "\"c1\xC2\x9B"
       "2J\"",
       "c1\\xc2\\x9b2J"},
      {"cut\xE2\x82", "\"cut\\u00e2\\u0082\"", "cut\\xe2\\x82"},
      {std::string("nul\0!", 5), "\"nul\\u0000!\"", "nul\\x00!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    std::ostringstream json;
    lexora::JsonWriter(json).String(c.text);
    EXPECT_EQ(json.str(), c.json + "\n");
    EXPECT_EQ(cli::EscapedForTerminal(c.text), c.terminal);
  }
}

}  // namespace
