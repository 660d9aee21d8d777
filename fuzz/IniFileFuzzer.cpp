// The INI reader and writer: the input is a language file on disk. Every section and key is
// read, a few writes are made and saved, and the file is read again: the written values read
// back exactly, everything else reads as before, and every line not written to is kept byte for
// byte.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "vcl/IniFiles.h"

namespace {

// Values by section and key, both lower-cased: names match without regard to ASCII case.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

using Values = std::map<std::pair<AnsiString, AnsiString>, AnsiString>;

std::pair<AnsiString, AnsiString> Names(AnsiString section, AnsiString key) {
  for (AnsiString* name : {&section, &key})
    for (char& c : *name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return {section, key};
}

[[noreturn]] void Fail(const char* what, const AnsiString& detail = "") {
  std::fprintf(stderr, "ini file: %s %s\n", what, detail.c_str());
  std::abort();
}

void Require(bool holds, const char* what, const AnsiString& detail = "") {
  if (!holds) Fail(what, detail);
}

const AnsiString& FilePath() {
  static const AnsiString folder = [] {
    char name[] = "/dev/shm/lexora-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) Fail("mkdtemp failed");
    return AnsiString(name);
  }();
  static const AnsiString path = folder + "/fuzz.lng";
  // The folder goes with a run that ends normally; a crashed run leaves it for a look.
  static const bool removedAtExit = std::atexit([] {
                                      std::remove(path.c_str());
                                      rmdir(folder.c_str());
                                    }) == 0;
  (void)removedAtExit;
  return path;
}

void Put(const AnsiString& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

AnsiString Get(const AnsiString& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every value of the file, keyed by the names as ReadSections and ReadSection give them, checked
// against the single-key lookups.
Values ReadEverything(const TIniFile& ini) {
  Values values;
  std::vector<AnsiString> sections;
  ini.ReadSections(sections);
  for (const AnsiString& section : sections) {
    Require(ini.SectionExists(section), "listed section does not exist", section);
    std::vector<std::pair<AnsiString, AnsiString>> entries;
    ini.ReadSectionValues(section, entries);
    std::vector<AnsiString> keys;
    ini.ReadSection(section, keys);
    Require(keys.size() == entries.size(), "ReadSection and ReadSectionValues differ", section);
    for (const auto& [key, value] : entries) {
      Require(ini.ValueExists(section, key), "listed key does not exist", key);
      Require(ini.ReadString(section, key,
                             "\x01"
                             "default") == value,
              "lookup differs", key);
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
  const AnsiString& path = FilePath();
  Put(path, bytes);

  Values expected;
  size_t changedLines = 0;
  {
    TIniFile ini(path);
    expected = ReadEverything(ini);
    for (const Write& write : PlanWrites(expected, bytes)) {
      try {
        ini.WriteString(write.section, write.key, write.value);
      } catch (const EIniFileError&) {
        continue;  // a name from the file that could not be read back once written
      }
      Require(ini.ReadString(write.section, write.key, "") == write.value, "write not seen");
      auto [slot, added] = expected.insert_or_assign(Names(write.section, write.key), write.value);
      (void)slot;
      if (!added) ++changedLines;
    }
    ini.UpdateFile();
  }
  const AnsiString savedFile = Get(path);
  std::string_view saved = savedFile;
  std::string_view old = bytes;
  if (old.starts_with(kBom)) {
    Require(saved.starts_with(kBom), "the byte-order mark was lost");
    old.remove_prefix(kBom.size());
    saved.remove_prefix(kBom.size());
  }
  Require(OldLinesKept(old, saved, changedLines), "an untouched line changed");
  TIniFile reread(path);
  const Values actual = ReadEverything(reread);
  for (const auto& [names, value] : expected) {
    auto found = actual.find(names);
    Require(found != actual.end(), "value lost", names.first + "/" + names.second);
    Require(found->second == value, "value differs", names.first + "/" + names.second);
  }
  Require(actual.size() == expected.size(), "values appeared");
  return 0;
}
