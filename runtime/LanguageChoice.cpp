/*
 * Turns the locale variables of the environment into a ranked list of codes and matches it against
 * the Locale entries of the "*.lng" files in a folder. PickLanguageFile drives the work:
 * PreferredLocales normalises the wanted names through LocaleCode, and CandidateFiles passes the
 * files' entries through the same function, so that Closeness can compare both sides as plain
 * strings. No state is kept between calls.
 */
#include "LanguageChoice.h"

#include <cstdlib>

#include "LanguageFile.h"
#include "vcl/Classes.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace lexora {

namespace {

AnsiString Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

AnsiString Lower(std::string_view text) {
  AnsiString lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

AnsiString Upper(std::string_view text) {
  AnsiString upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// The language part of a locale code: "de" of "de-AT".
std::string_view LanguageOf(std::string_view code) {
  return code.substr(0, code.find('-'));
}

struct Candidate {
  AnsiString name;
  AnsiString locale;  // as LocaleCode makes it
};

std::vector<Candidate> CandidateFiles(const AnsiString& directory) {
  std::vector<Candidate> files;
  TSearchRec rec;
  if (FindFirst(directory + "*.lng", faAnyFile & ~faDirectory, rec) == 0) {
    do {
      TIniFile file(directory + rec.Name);
      // A file without a Locale entry is listed too, with an empty locale, which Closeness rates
      // 0.
      files.push_back({rec.Name, LocaleCode(file.ReadString(::LanguageFile::kHeaderSection,
                                                            ::LanguageFile::kLocaleKey, ""))});
    } while (FindNext(rec) == 0);
  }
  FindClose(rec);
  return files;
}

// How well a file of locale `locale` answers the wanted locale `wanted`: 3 the same locale, 2 the
// wanted one's language alone, 1 another region of that language, 0 not at all.
int Closeness(const AnsiString& locale, const AnsiString& wanted) {
  if (locale.empty()) return 0;
  if (locale == wanted) return 3;
  if (locale == LanguageOf(wanted)) return 2;
  // For the wanted "de-AT", a "de-DE" file ends here with 1, since both reduce to "de"; a "fr"
  // file gets 0.
  return LanguageOf(locale) == LanguageOf(wanted) ? 1 : 0;
}

}  // namespace

LocaleEnvironment LocaleEnvironment::OfProcess() {
  return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

AnsiString LocaleCode(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));  // codeset and modifier
  const size_t separator = name.find_first_of("_-");
  const std::string_view language = name.substr(0, separator);
  // The cut above has already made "C.UTF-8" into "C", so the codeset does not matter here.
  if (language.empty() || language == "C" || language == "POSIX") return "";
  AnsiString code = Lower(language);
  // A separator with nothing after it adds no region: "de_" gives "de".
  if (separator != std::string_view::npos && separator + 1 < name.size())
    code += "-" + Upper(name.substr(separator + 1));
  return code;
}

std::vector<AnsiString> PreferredLocales(const LocaleEnvironment& environment) {
  AnsiString inForce;
  // The first variable that is not empty decides, even when it names the C locale: LC_ALL=C with
  // LANG=de_DE gives an empty list.
  for (const AnsiString* variable :
       {&environment.lcAll, &environment.lcMessages, &environment.lang})
    if (!variable->empty()) {
      inForce = *variable;
      break;
    }
  std::vector<AnsiString> codes;
  // Drops empty codes and repeats, keeping the first position: LANGUAGE "de_AT:de-at:fr" with LANG
  // "fr_FR" gives de-AT, fr, fr-FR.
  auto add = [&](std::string_view name) {
    AnsiString code = LocaleCode(name);
    if (code.empty()) return;
    for (const AnsiString& known : codes)
      if (known == code) return;
    codes.push_back(code);
  };
  const AnsiString inForceCode = LocaleCode(inForce);
  if (!inForceCode.empty()) {
    std::string_view list = environment.language;
    while (!list.empty()) {
      const size_t colon = list.find(':');
      add(list.substr(0, colon));
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
  }
  add(inForce);
  return codes;
}

AnsiString PickLanguageFile(const AnsiString& directory, const AnsiString& baseFile,
                            const LocaleEnvironment& environment) {
  const std::vector<AnsiString> wanted = PreferredLocales(environment);
  if (wanted.empty()) return baseFile;
  const std::vector<Candidate> files = CandidateFiles(directory);
  // The order of preference outweighs closeness: with de-AT wanted before fr, a de-DE file wins
  // over an exact fr file.
  for (const AnsiString& code : wanted)
    for (int closeness = 3; closeness > 0; --closeness)
      for (const Candidate& file : files)
        if (Closeness(file.locale, code) == closeness) return file.name;
  return baseFile;
}

}  // namespace lexora
