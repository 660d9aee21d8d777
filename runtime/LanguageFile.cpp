/*
 * Reads and writes the parts of a language file that need more than plain INI access.
 * PluralFormKey and ReadPluralFormKey are the two directions of one key spelling, so they must
 * change together. SettleDisplayName is the one function here that writes to the file.
 * ReadsRightToLeft takes the header's own word first and otherwise hands the locale text to
 * LocaleReadsRightToLeft.
 */
#include "LanguageFile.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"

namespace LanguageFile {

AnsiString NameKey(std::string_view name) {
  return UpperCase(name);
}

// Forms 0 to 99 read back through ReadPluralFormKey; it refuses the key of a larger or negative
// one.
AnsiString PluralFormKey(std::string_view id, int form) {
  AnsiString key(id);
  key += '[';
  key += std::to_string(form);
  key += ']';
  return key;
}

std::optional<TPluralFormKey> ReadPluralFormKey(std::string_view key) {
  if (key.size() < 4 || key.back() != ']') return std::nullopt;
  // The last bracket counts, so "a[1][2]" reads as id "a[1]" and form 2.
  const size_t open = key.rfind('[');
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  const std::string_view digits = key.substr(open + 1, key.size() - open - 2);
  if (digits.empty() || digits.size() > 2 || (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  int form = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    form = form * 10 + (c - '0');
  }
  // Id is a view into `key`, so it lasts only as long as the caller's text.
  return TPluralFormKey{key.substr(0, open), form};
}

void SettleDisplayName(TIniFile& file, const AnsiString& fileName) {
  AnsiString displayName = file.ReadString(kHeaderSection, kDisplayNameKey, "");
  if (const int error = file.ReadError()) lexora::ThrowInOutError(fileName, error);
  if (displayName.empty()) displayName = ExtractFileName(fileName);
  file.WriteString(kHeaderSection, kDisplayNameKey, displayName);
}

namespace {

// Languages written right to left in their usual script.
constexpr std::array<std::string_view, 26> kRightToLeftLanguages = {
    "ar", "arc", "azb", "bal", "bqi", "ckb", "dv", "fa", "glk", "he",  "iw", "ji", "khw",
    "ks", "lrc", "mzn", "nqo", "pnb", "prs", "ps", "sd", "sdh", "syr", "ug", "ur", "yi"};
// Right-to-left scripts, by their ISO 15924 codes.
constexpr std::array<std::string_view, 12> kRightToLeftScripts = {
    "adlm", "arab", "hebr", "mand", "mend", "nkoo", "rohg", "samr", "syrc", "thaa", "yezi", "hung"};

std::string Lowered(std::string_view part) {
  std::string lowered(part);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

template <size_t N>
bool Holds(const std::array<std::string_view, N>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool LocaleReadsRightToLeft(std::string_view locale) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With <= even an empty locale gives one (empty) part, which parts.front() below relies on.
  while (start <= locale.size()) {
    const size_t end = std::min(locale.find_first_of("-_.@", start), locale.size());
    parts.push_back(Lowered(locale.substr(start, end - start)));
    // A codeset or modifier after "." or "@" must not be taken for a subtag.
    if (end < locale.size() && (locale[end] == '.' || locale[end] == '@')) break;
    start = end + 1;
  }
  // A script outranks the language: "ar-Latn" gives false although "ar" is listed.
  for (size_t i = 1; i < parts.size(); ++i)
    if (parts[i].size() == 4) return Holds(kRightToLeftScripts, parts[i]);
  return Holds(kRightToLeftLanguages, parts.front());
}

bool ReadsRightToLeft(const TIniFile& file) {
  const AnsiString said = file.ReadString(kHeaderSection, kRightToLeftKey, "");
  if (said == "1") return true;
  if (said == "0") return false;
  return LocaleReadsRightToLeft(file.ReadString(kHeaderSection, kLocaleKey, ""));
}

}  // namespace LanguageFile
