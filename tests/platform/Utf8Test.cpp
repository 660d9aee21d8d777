// The one UTF-8 rule of the platform and the tools.
#include "vcl/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, TellsWellFormedCharactersFromEverythingElse) {
  struct Case {
    std::string bytes;
    size_t length;  // of the character at the start
  };
  const Case cases[] = {
      {"A", 1},
      {"\xC3\xA9", 2},          // é
      {"\xE2\x82\xAC", 3},      // €
      {"\xF0\x9F\x98\x80", 4},  // U+1F600
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last
      {"\xC2\x80", 2},          // U+0080, the first of two bytes
      {"\x80", 0},              // a continuation byte
      {"\xC0\xAF", 0},          // overlong "/"
      {"\xC1\xBF", 0},          // overlong
      {"\xE0\x80\xAF", 0},      // overlong
      {"\xF0\x80\x80\xAF", 0},  // overlong
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xE2\x82", 0},  // cut short
      {"\xC3", 0},
      {"\xE2\x28\xA1", 0},  // a second byte that continues nothing
      {"\xFF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(lexora::Utf8CharLength(c.bytes, 0), c.length);
    EXPECT_EQ(lexora::IsValidUtf8(c.bytes), c.length == c.bytes.size());
  }
}

// The scan passes over ASCII eight bytes at a time: a character that is not well formed is
// found wherever it lies among them, and one that is well formed passes wherever it lies.
TEST(Utf8, TheFirstByteOfNoWellFormedCharacterIsFoundAtEveryPlaceInALongText) {
  const std::string pieces[] = {"\xD6", "\x80", "\xE2\x82", "\xC3\xA9", "\xF0\x9F\x98\x80"};
  for (const std::string& piece : pieces) {
    const bool wellFormed = lexora::Utf8CharLength(piece, 0) == piece.size();
    for (size_t at = 0; at < 40; ++at) {
      const std::string text = std::string(at, 'a') + piece + std::string(40 - at, 'b');
      SCOPED_TRACE(::testing::PrintToString(text));
      EXPECT_EQ(lexora::FirstInvalidUtf8Byte(text), wellFormed ? std::string::npos : at);
      EXPECT_EQ(lexora::IsValidUtf8(text), wellFormed);
    }
  }
  EXPECT_EQ(lexora::FirstInvalidUtf8Byte("12345678\xC3"), 8u);  // cut short at the very end
  EXPECT_EQ(lexora::FirstInvalidUtf8Byte(""), std::string::npos);
}

}  // namespace
