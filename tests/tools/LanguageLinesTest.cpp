// The scan that places the findings of `check`: it must find every key the INI reader reads, at
// the line the reader takes it from, and nothing else.
#include "LanguageLines.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "TempDir.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace {

// Every key TIniFile reads from `path`, as "SECTION\nKEY" ids.
std::set<std::string> KeysTheReaderReads(const std::string& path) {
  TIniFile file(path);
  std::vector<AnsiString> sections;
  file.ReadSections(sections);
  std::set<std::string> ids;
  std::vector<AnsiString> keys;
  for (const AnsiString& section : sections) {
    file.ReadSection(section, keys);
    for (const AnsiString& key : keys) ids.insert(cli::EntryId(section, key));
  }
  return ids;
}

// The lines of `bytes` as the reader splits them (CR before LF belongs to the break).
std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    std::string line(bytes.substr(start, end == std::string_view::npos ? end : end - start));
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Lines that put the rules to the test: blanks around names, brackets, comments, empty keys,
// repeated sections and keys in other letter cases, CRs, a byte-order mark.
const char* const kPieces[] = {
    "[Form]",
    "[ form ] ; note",
    "[Other",
    "[Two]x]",
    "[]",
    "Key=v",
    " key = v ",
    "KEY=",
    "=value",
    "Other.Caption=x",
    "; Key=no",
    "# Key=no",
    "  ;x=y",
    "no equals",
    "",
    "\tTabbed\t=t",
    "a=b=c",
    "Key=\\^x\\ny",
    "k\r",
    "[FORM]",
    "x=1\r",
    "[Other]",
    "Last=\xC3\xA9",
    "\xEF\xBB\xBF[Bom]",
};

// A file of up to 13 lines drawn from kPieces.
std::string RandomFile(std::mt19937& random) {
  std::string bytes;
  int lineCount = static_cast<int>(random() % 14);
  for (int i = 0; i < lineCount; ++i) {
    bytes += kPieces[random() % std::size(kPieces)];
    bytes += random() % 5 == 0 ? "\r\n" : "\n";
  }
  if (random() % 3 == 0 && !bytes.empty()) bytes.pop_back();  // no final line break
  return bytes;
}

std::string Described(const std::vector<cli::LanguageEntries::Entry>& keys) {
  std::string out;
  for (const auto& e : keys)
    out += std::string(e.section) + "/" + std::string(e.key) + "=" + std::string(e.value) + ":" +
           std::to_string(e.line) + "\n";
  return out;
}

std::string Described(const std::vector<cli::Finding>& findings) {
  std::string out;
  for (const cli::Finding& f : findings) out += cli::FormatFinding(f) + "\n";
  return out;
}

TEST(LanguageLines, FindEveryKeyTheReaderReadsAtTheLineItReadsItFrom) {
  std::mt19937 random(7);
  TempDir dir;
  for (int round = 0; round < 600; ++round) {
    const std::string bytes = RandomFile(random);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const std::string path = dir.File("f" + std::to_string(round) + ".lng");
    WriteWholeFile(path, bytes);
    cli::LanguageLines lines = cli::ScanLanguageLines(path, bytes);
    std::set<std::string> scanned;
    for (const auto& entry : lines.keys) scanned.insert(cli::EntryId(entry.section, entry.key));
    EXPECT_EQ(scanned, KeysTheReaderReads(path));
    // The line given for a key holds that key.
    std::vector<std::string> fileLines = Lines(bytes);
    for (const auto& entry : lines.keys) {
      ASSERT_GE(entry.line, 1);
      ASSERT_LE(entry.line, static_cast<int>(fileLines.size()));
      EXPECT_NE(
          UpperCase(fileLines[static_cast<size_t>(entry.line - 1)]).find(UpperCase(entry.key)),
          std::string::npos)
          << "line " << entry.line << " for " << entry.key;
    }
  }
}

// Passed a section at a time, the keys are those of the whole scan in the same order, each
// section's in one call and each section once, with the same findings.
TEST(LanguageLines, ASectionAtATimePassesTheKeysOfTheWholeScanInOrder) {
  std::mt19937 random(11);
  for (int round = 0; round < 600; ++round) {
    const std::string bytes = RandomFile(random);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const cli::LanguageLines whole = cli::ScanLanguageLines("f.lng", bytes);
    std::vector<cli::LanguageEntries::Entry> passed;
    std::set<std::string> sections;
    const std::vector<cli::Finding> findings = cli::ScanLanguageSections(
        "f.lng", bytes, [&](std::vector<cli::LanguageEntries::Entry>& keys) {
          ASSERT_FALSE(keys.empty());
          EXPECT_TRUE(sections.insert(UpperCase(AnsiString(keys.front().section))).second);
          for (const auto& e : keys) EXPECT_EQ(e.section, keys.front().section);
          passed.insert(passed.end(), keys.begin(), keys.end());
        });
    EXPECT_EQ(Described(passed), Described(whole.keys));
    EXPECT_EQ(Described(findings), Described(whole.findings));
  }
}

}  // namespace
