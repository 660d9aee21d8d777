// The byte-level units of the INI core, tested directly: a fault in a word-at-a-time scan or in
// the key table shows up here at the byte or the entry that causes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ini/KeyTable.h"
#include "ini/StorableNames.h"
#include "ini/Values.h"
#include "kit/Bytes.h"

namespace {

using namespace lexora::ini;
using namespace lexora::kit;

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ReferenceSameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

TEST(IniBytes, FoldingAWordLowerCasesExactlyTheAsciiCapitalsAtEveryPosition) {
  for (int position = 0; position < 8; ++position) {
    for (int byte = 0; byte < 256; ++byte) {
      char bytes[8] = {'x', 'Y', '0', '@', '[', '\x80', 'z', 'Q'};
      bytes[position] = static_cast<char>(byte);
      char expected[8];
      for (int i = 0; i < 8; ++i) expected[i] = AsciiLower(bytes[i]);
      uint64_t word;
      std::memcpy(&word, bytes, 8);
      const uint64_t folded = FoldWord(word);
      EXPECT_EQ(std::memcmp(&folded, expected, 8), 0) << "byte " << byte << " at " << position;
    }
  }
}

TEST(IniBytes, NamesMatchAndHashAlikeWithoutRegardToAsciiCaseOnly) {
  std::mt19937 random(17);
  // Letters, their neighbours in the ASCII table, and bytes that differ from a letter in the
  // case bit only outside the letters.
  const std::string alphabet = "aAzZ@[`{mM09\xC9\xE9\x80\xFF=\t ";
  for (size_t length = 0; length <= 40; ++length) {
    for (int round = 0; round < 200; ++round) {
      std::string a(length, ' ');
      std::string b(length, ' ');
      for (size_t i = 0; i < length; ++i) {
        a[i] = alphabet[random() % alphabet.size()];
        b[i] = random() % 4 == 0 ? alphabet[random() % alphabet.size()] : a[i];
        if (random() % 2 == 0) b[i] = a[i] >= 'a' && a[i] <= 'z' ? a[i] - 32 : b[i];
      }
      SCOPED_TRACE("\"" + a + "\" and \"" + b + "\"");
      const bool same = ReferenceSameFolded(a, b);
      EXPECT_EQ(SameFolded(a, b), same);
      EXPECT_EQ(SameFoldedWithoutEquals(a, b), same && a.find('=') == std::string::npos);
      EXPECT_EQ(SameBytes(a, b), a == b);
      uint64_t hash = 0;
      EXPECT_EQ(SameFoldedHashing(a, b, hash), same);
      if (same) {
        EXPECT_EQ(FoldedHash(a), FoldedHash(b));
        EXPECT_EQ(QuickFoldedHash(a), QuickFoldedHash(b));
        EXPECT_EQ(hash, FoldedHash(b));
      }
    }
  }
}

TEST(IniBytes, ShorterAndLongerNamesNeverMatch) {
  const std::string name = "Button1.Caption";
  for (size_t length = 0; length < name.size(); ++length) {
    EXPECT_FALSE(SameFolded(name.substr(0, length), name)) << length;
    EXPECT_FALSE(SameBytes(name.substr(0, length), name)) << length;
  }
}

TEST(IniBytes, TheFirstOfAByteAmong64IsFoundAtEveryPositionAndOnlyThere) {
  // Bytes that differ from LF in one bit, or by one.
  const std::string filler = "\x0B\x09\x8A\x1A\x4A\x0E\x08\x2A";
  for (size_t at = 0; at <= 64; ++at) {
    std::string bytes(80, ' ');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = filler[i % filler.size()];
    if (at < 64) bytes[at] = '\n';
    bytes[std::min<size_t>(at + 1 + at % 3, 79)] = '\n';  // a later one does not count
    bytes[70] = '\n';                                     // nor one past the 64
    EXPECT_EQ(FirstOf64<'\n'>(bytes.data()), at) << at;
  }
}

TEST(IniBytes, TheBytesAmong64ThatAreAnyOfSomeAreFoundWhereverTheyLie) {
  std::mt19937 random(64);
  // The two bytes, and bytes that differ from them in one bit or by one.
  const std::string alphabet =
      "=\n<>\x1D\x0B\x0E\x8A\xBD"
      "ab";
  for (int round = 0; round < 500; ++round) {
    std::string bytes(64, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    uint64_t expected = 0;
    for (size_t i = 0; i < 64; ++i)
      if (bytes[i] == '=' || bytes[i] == '\n') expected |= uint64_t{1} << i;
    EXPECT_EQ((MaskOf64<'=', '\n'>(bytes.data())), expected) << bytes;
  }
}

TEST(IniBytes, TrimmingRemovesSpacesAndTabsOnlyAtTheEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {" \t ", ""}, {" a b ", "a b"}, {"\ta\t", "a"}, {"\ra\n", "\ra\n"}, {"a", "a"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(Trim(text), trimmed) << text;
}

// The rules for a key a write may store, and for a value stored escaped, told byte by byte.
bool PlainStorableKey(const std::string& key) {
  if (key.empty() || key.front() == ' ' || key.front() == '\t' || key.back() == ' ' ||
      key.back() == '\t')
    return false;
  if (key.front() == '[' || key.front() == ';' || key.front() == '#') return false;
  return key.find_first_of("=\r\n") == std::string::npos;
}

bool PlainNeedsEscape(const std::string& value) {
  return value.find_first_of("\r\n") != std::string::npos || value.rfind("\\^", 0) == 0;
}

// A write tells a storable key a word or more at a time, and copies its value while it looks for
// what needs escaping: they tell what the plain rules tell, with each byte that matters at every
// position of every length, and the copy writes the value's bytes and no other.
TEST(IniBytes, TheScansOfAWriteTellWhatThePlainRulesTell) {
  const std::string bytes = "=\r\n\t \x01\x0E\x80[;#\\^aZ";
  std::vector<std::string> texts;
  for (size_t length = 0; length <= 50; ++length) {
    for (size_t at = 0; at < std::max<size_t>(length, 1); ++at) {
      for (char byte : bytes) {
        std::string text(length, 'k');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i * 5) % 26);
        if (at < length) text[at] = byte;
        texts.push_back(text);
        if (length >= 2) texts.push_back("\\^" + text.substr(2));
      }
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE("\"" + text + "\"");
    EXPECT_EQ(StorableKey(text), PlainStorableKey(text));
    std::string copy(text.size() + 8, '\xAA');
    const bool mayNeedEscape = CopyTellingEscapes(copy.data(), text);
    EXPECT_EQ(copy, text + std::string(8, '\xAA'));
    if (PlainNeedsEscape(text)) {
      EXPECT_TRUE(mayNeedEscape);
    }
    const bool looksPlain = !text.starts_with('\\') &&
                            std::none_of(text.begin(), text.end(),
                                         [](char c) { return static_cast<uint8_t>(c) <= '\r'; });
    if (looksPlain) {
      EXPECT_FALSE(mayNeedEscape);
    }
  }
}

// Entries 0..n-1 of a table whose hashes are chosen by `hashOf`.
template <class HashOf>
void CheckTableAgainstAMap(size_t n, const HashOf& hashOf) {
  KeyTable table;
  table.Reset(4);
  auto same = [](uint32_t wanted) { return [wanted](uint32_t entry) { return entry == wanted; }; };
  for (uint32_t entry = 0; entry < n; ++entry) {
    size_t vacancy = kNoVacancy;
    ASSERT_EQ(table.Find(hashOf(entry), same(entry), &vacancy), kNone);
    if (!table.HasRoomForOneMore()) {
      table.Grow(2 * (table.Size() + 1), hashOf);
      table.Insert(hashOf(entry), entry);
    } else {
      ASSERT_NE(vacancy, kNoVacancy);
      table.InsertAt(vacancy, hashOf(entry), entry);
    }
  }
  EXPECT_EQ(table.Size(), n);
  for (uint32_t entry = 0; entry < n; ++entry)
    EXPECT_EQ(table.Find(hashOf(entry), same(entry)), entry) << entry;
  EXPECT_EQ(table.Find(hashOf(static_cast<uint32_t>(n)), same(static_cast<uint32_t>(n))), kNone);
}

TEST(IniKeyTable, FindsEveryEntryAfterGrowingWhateverItsHashes) {
  CheckTableAgainstAMap(5000, [](uint32_t e) { return e * 0x9E3779B97F4A7C15ull; });
  CheckTableAgainstAMap(300, [](uint32_t) { return uint64_t{42}; });         // one hash for all
  CheckTableAgainstAMap(2000, [](uint32_t e) { return uint64_t{e % 3}; });   // equal tags
  CheckTableAgainstAMap(2000, [](uint32_t e) { return ~uint64_t{0} - e; });  // the last slots
}

// Names a hostile file may choose: each byte "@" or "`", which differ in the bit that tells a
// letter from its capital but are no letters, so that every two of them are different names.
std::vector<std::string> NamesThatDifferOnlyInTheCaseBit(size_t bits) {
  std::vector<std::string> names;
  for (size_t pattern = 0; pattern < (size_t{1} << bits); ++pattern) {
    std::string name = "K";
    for (size_t bit = 0; bit < bits; ++bit) name += (pattern >> bit & 1) ? '`' : '@';
    names.push_back(name);
  }
  return names;
}

// 4,096 such names in one index, each looked up: every look-up finds its own name, and the
// names the index compares it with are few in all, not one for every other name: no two of the
// names hash alike. The compares are counted, not timed.
TEST(FoldedHash, NamesAHostileFileChoosesToHashAlikeCostEachLookUpAFewComparesOnly) {
  const std::vector<std::string> names = NamesThatDifferOnlyInTheCaseBit(12);
  std::set<uint64_t> hashes;
  for (const std::string& name : names) hashes.insert(FoldedHash(name));
  EXPECT_EQ(hashes.size(), names.size());

  KeyTable table;
  table.Reset(names.size());
  for (uint32_t entry = 0; entry < names.size(); ++entry)
    table.Insert(FoldedHash(names[entry]), entry);
  size_t compares = 0;
  for (uint32_t entry = 0; entry < names.size(); ++entry) {
    const std::string& name = names[entry];
    const uint32_t found = table.Find(FoldedHash(name), [&](uint32_t candidate) {
      ++compares;
      return SameFolded(names[candidate], name);
    });
    ASSERT_EQ(found, entry) << name;
  }
  EXPECT_LE(compares, names.size() + names.size() / 8);
}

// The process's seed is the one every FoldedHash takes; under another seed the same names hash
// otherwise, and names that match without regard to case still hash alike.
TEST(FoldedHash, IsTakenUnderTheSeedOfTheProcess) {
  for (std::string_view name : {"Caption", "Form1.Button1.Caption", "@`@`@`@`@`@`@`@`@"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FoldedHash(name), FoldedHashSeeded(name, gFoldedHashSeed));
    EXPECT_NE(FoldedHashSeeded(name, 1), FoldedHashSeeded(name, 2));
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(FoldedHashSeeded(upper, 3), FoldedHashSeeded(name, 3));
  }
}

}  // namespace
