// The INI document: the input is a language file, read from memory. Every section and key is
// read and checked against the line rule (vcl/IniLines.h), a few writes are made and the document
// is rendered as a save would write it, and the rendering is read again: the written values read
// back exactly, everything else reads as before, and every line not written to is kept byte for
// byte. The document's invariants are checked after every operation. Nothing touches the disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "LanguageFile.h"
#include "ini/Document.h"
#include "ini/DocumentChecks.h"
#include "ini/StorableNames.h"
#include "ini/Values.h"
#include "vcl/IniFiles.h"
#include "vcl/IniLines.h"

namespace {

// Values by section and key, both as LanguageFile::NameKey folds them: names match without
// regard to ASCII case.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

using Values = std::map<std::pair<AnsiString, AnsiString>, AnsiString>;

std::pair<AnsiString, AnsiString> Names(const AnsiString& section, const AnsiString& key) {
  return {LanguageFile::NameKey(section), LanguageFile::NameKey(key)};
}

[[noreturn]] void Fail(const char* what, const AnsiString& detail = "") {
  std::fprintf(stderr, "ini file: %s %s\n", what, detail.c_str());
  std::abort();
}

void Require(bool holds, const char* what, const AnsiString& detail = "") {
  if (!holds) Fail(what, detail);
}

using lexora::ini::IniDocument;

// Checks the invariants of `document` after an operation.
void CheckState(const IniDocument& document) {
  try {
    document.CheckInvariants();
  } catch (const lexora::ini::InvariantBroken& broken) {
    Fail(broken.what());
  }
}

// A document reading `bytes` from memory.
std::unique_ptr<IniDocument> DocumentOf(std::string_view bytes) {
  return std::make_unique<IniDocument>("fuzz.lng", lexora::ini::MemoryBytes(bytes));
}

// The value `document` holds for `key` in `section`, decoded.
std::optional<AnsiString> Lookup(IniDocument& document, std::string_view section,
                                 std::string_view key) {
  const std::optional<std::string_view> stored = document.Find(section, key);
  const std::optional<AnsiString> value =
      stored ? std::optional<AnsiString>(DecodeIniValue(*stored)) : std::nullopt;
  CheckState(document);
  return value;
}

// Every value of the file, keyed by the names as ReadSections and ReadSection give them, checked
// against the single-key lookups.
Values ReadEverything(IniDocument& document) {
  Values values;
  const std::vector<AnsiString> sections = document.SectionNames();
  CheckState(document);
  for (const AnsiString& section : sections) {
    Require(document.HasSection(section), "listed section does not exist", section);
    CheckState(document);
    std::vector<std::pair<AnsiString, AnsiString>> visited;  // before Entries indexes the section
    document.VisitEntries(
        section,
        [](const void* to, std::string_view key, std::string_view value) {
          static_cast<decltype(visited)*>(const_cast<void*>(to))->emplace_back(key, value);
        },
        &visited);
    CheckState(document);
    const auto entries = document.Entries(section, true);
    CheckState(document);
    Require(visited == entries, "the visit of the entries differs from them", section);
    const auto keys = document.Entries(section, false);
    CheckState(document);
    Require(keys.size() == entries.size(), "the keys with and without values differ", section);
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& [key, value] = entries[i];
      Require(keys[i].first == key, "the keys with and without values differ", key);
      Require(Lookup(document, section, key) == value, "lookup differs", key);
      Require(values.emplace(Names(section, key), value).second, "key twice", key);
    }
  }
  return values;
}

// The lines of `bytes` without their LF.
std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    lines.push_back(bytes.substr(0, lf));
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
  }
  return lines;
}

// A last line without a line break may get one ("\r\n" counts) when a line follows.
bool SameLine(std::string_view before, std::string_view after, bool lastWithoutBreak) {
  if (before == after) return true;
  return lastWithoutBreak && after.size() == before.size() + 1 && after.starts_with(before) &&
         after.back() == '\r';
}

// True when `old` with at most `changed` of its lines left out is a subsequence of `fresh`: the
// lines written to are the only ones that may differ. reach[k] is the least position in `fresh`
// after matching the lines so far with k of them left out (greedy matching is optimal).
bool OldLinesKept(std::string_view oldBytes, std::string_view freshBytes, size_t changed) {
  const auto old = Lines(oldBytes);
  const auto fresh = Lines(freshBytes);
  const bool openEnd = !oldBytes.empty() && oldBytes.back() != '\n';
  constexpr size_t kNever = SIZE_MAX;
  std::vector<size_t> reach(changed + 1, 0);
  for (size_t i = 0; i < old.size(); ++i) {
    const bool last = openEnd && i + 1 == old.size();
    std::vector<size_t> next(changed + 1, kNever);
    for (size_t k = 0; k <= changed; ++k) {
      if (reach[k] != kNever) {
        size_t j = reach[k];
        while (j < fresh.size() && !SameLine(old[i], fresh[j], last)) ++j;
        if (j < fresh.size()) next[k] = j + 1;
      }
      if (k > 0) next[k] = std::min(next[k], reach[k - 1]);
    }
    reach = std::move(next);
  }
  return reach[changed] != kNever;
}

// The lines of `bytes` as TIniFile reads them: after the byte-order mark, each without its line
// break (LF, or CR LF: a CR at the end of the last line, with no LF after it, is its own).
std::vector<std::string_view> TextLines(std::string_view bytes) {
  if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
  std::vector<std::string_view> lines = Lines(bytes);
  const bool openEnd = !bytes.empty() && bytes.back() != '\n';
  for (size_t i = 0; i + (openEnd ? 1 : 0) < lines.size(); ++i)
    if (lines[i].ends_with('\r')) lines[i].remove_suffix(1);
  return lines;
}

// What the file holds by the line rule (ReadIniLine) and the file's rules of vcl/IniFiles.h:
// keys before the first section line and keys with an empty name are ignored; only the first
// line of a section name counts, and in it only the first line of each key. The reference the
// document's own reading of lines must agree with.
Values ValuesByTheLineRule(std::string_view bytes) {
  Values values;
  std::set<AnsiString> sections;
  std::optional<AnsiString> section;  // none before the first section line and under a repeat
  for (std::string_view line : TextLines(bytes)) {
    const TIniLine read = ReadIniLine(line);
    if (read.Kind == TIniLine::TKind::Section) {
      section = AnsiString(read.Name);
      if (!sections.insert(LanguageFile::NameKey(read.Name)).second) section.reset();
    } else if (read.Kind == TIniLine::TKind::Key && section && !read.Name.empty()) {
      values.emplace(Names(*section, AnsiString(read.Name)), DecodeIniValue(read.Value));
    }
  }
  return values;
}

void RequireSameValues(const Values& actual, const Values& expected, const char* what) {
  for (const auto& [names, value] : expected) {
    auto found = actual.find(names);
    Require(found != actual.end(), what, "lost " + names.first + "/" + names.second);
    Require(found->second == value, what, "differs " + names.first + "/" + names.second);
  }
  Require(actual.size() == expected.size(), what, "more values");
}

// The key of every key line of `bytes`, in file order, looked up in a document of those bytes
// that has made no index of its keys yet, as an application reading every key does: each finds
// what the listings found for its names, duplicates and all.
void LookUpEveryLineInFileOrder(std::string_view bytes, const Values& listed) {
  const std::unique_ptr<IniDocument> fresh = DocumentOf(bytes);
  std::optional<AnsiString> section;
  for (std::string_view line : TextLines(bytes)) {
    const TIniLine read = ReadIniLine(line);
    if (read.Kind == TIniLine::TKind::Section) section = AnsiString(read.Name);
    if (!section || read.Kind != TIniLine::TKind::Key) continue;
    const AnsiString key(read.Name);
    const auto value = listed.find(Names(*section, key));
    const auto expected =
        value == listed.end() ? std::nullopt : std::optional<AnsiString>(value->second);
    Require(Lookup(*fresh, *section, key) == expected, "lookup in file order differs", key);
  }
}

struct Write {
  AnsiString section, key, value;
};

// A value to write, taken from the input so that line breaks, NUL and "\^" come up.
AnsiString ValueFrom(std::string_view bytes, size_t salt) {
  if (bytes.empty()) return "\\^";
  const size_t begin = salt % bytes.size();
  return AnsiString(bytes.substr(begin, 1 + salt % 23));
}

std::vector<Write> PlanWrites(const Values& values, std::string_view bytes) {
  std::vector<Write> writes;
  if (!values.empty()) {
    const auto& [names, value] = *values.begin();  // names match in any case
    writes.push_back({names.first, names.second, value + ValueFrom(bytes, bytes.size())});
    writes.push_back({names.first, "FuzzAddedKey", ValueFrom(bytes, 7)});
  }
  writes.push_back({"Fuzz Added Section", "Key", ValueFrom(bytes, 3)});
  writes.push_back({"Fuzz Added Section", "Other", "\r\n\\^\\r\\"});
  return writes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Values expected;
  size_t changedLines = 0;
  AnsiString rendered;
  {
    std::unique_ptr<IniDocument> document = DocumentOf(bytes);
    std::unique_ptr<IniDocument> valued = DocumentOf(bytes);  // given the values to escape
    expected = ReadEverything(*document);
    RequireSameValues(expected, ValuesByTheLineRule(bytes),
                      "the listing disagrees with the line rule");
    LookUpEveryLineInFileOrder(bytes, expected);
    for (const Write& write : PlanWrites(expected, bytes)) {
      // A name from the file that could not be read back once written is not written.
      if (lexora::ini::UnstorableSection(write.section) || lexora::ini::UnstorableKey(write.key))
        continue;
      document->WriteStored(write.section, write.key, EncodeIniValue(write.value));
      CheckState(*document);
      valued->WriteValue(write.section, write.key, write.value);
      CheckState(*valued);
      Require(Lookup(*document, write.section, write.key) == write.value, "write not seen");
      auto [slot, added] = expected.insert_or_assign(Names(write.section, write.key), write.value);
      (void)slot;
      if (!added) ++changedLines;
    }
    rendered = document->Rendered();
    CheckState(*document);
    Require(valued->Rendered() == rendered, "a write of a value renders otherwise");
    CheckState(*valued);
    // Read afresh with the pending writes made again, it renders the same.
    const std::unique_ptr<IniDocument> replayed = valued->Restarted(false);
    CheckState(*replayed);
    Require(replayed->Rendered() == rendered, "the pending writes made again render otherwise");
    CheckState(*replayed);
  }
  std::string_view saved = rendered;
  std::string_view old = bytes;
  if (old.starts_with(kBom)) {
    Require(saved.starts_with(kBom), "the byte-order mark was lost");
    old.remove_prefix(kBom.size());
    saved.remove_prefix(kBom.size());
  }
  Require(OldLinesKept(old, saved, changedLines), "an untouched line changed");
  const Values actual = ReadEverything(*DocumentOf(rendered));
  RequireSameValues(actual, expected, "the saved file reads otherwise");
  RequireSameValues(actual, ValuesByTheLineRule(rendered),
                    "the saved file disagrees with the line rule");
  return 0;
}
