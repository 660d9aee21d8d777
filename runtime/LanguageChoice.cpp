/*
 * Chooses the language file that best fits the locales a user asked for. The environment variables
 * become an ordered list of normalised codes, the "*.lng" files of the folder become candidates
 * with their own codes, and a score from 0 to 4 compares the two. Both pickers try the scores from
 * the highest down and take the first file that reaches one, so equal files are decided by the
 * order of the directory search.
 */
#include "LanguageChoice.h"

#include <cstdlib>

#include "LanguageChain.h"
#include "LanguageFile.h"
#include "vcl/Classes.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace lexora {

namespace {

AnsiString Variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one come out alike, and PreferredLocales passes over both.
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
  // The file builds on another file of its own language (its fallback chain reaches one): a
  // regional variant, such as de-CH on german.lng.
  bool variant = false;
};

AnsiString LocaleOf(const AnsiString& path) {
  return LocaleCode(
      TIniFile(path).ReadString(::LanguageFile::kHeaderSection, ::LanguageFile::kLocaleKey, ""));
}

bool BuildsOnItsOwnLanguage(const AnsiString& directory, const AnsiString& name,
                            const AnsiString& locale) {
  const LanguageChain chain = ResolveLanguageChain(directory, name);
  // Starts at 1 because entry 0 is the file itself, which would always match its own language. The
  // whole chain counts, not just the direct fallback; a file without a locale code is skipped.
  for (size_t i = 1; i < chain.files.size(); ++i) {
    const AnsiString fallback = LocaleOf(directory + chain.files[i]);
    if (!fallback.empty() && LanguageOf(fallback) == LanguageOf(locale)) return true;
  }
  return false;
}

std::vector<Candidate> CandidateFiles(const AnsiString& directory) {
  std::vector<Candidate> files;
  TSearchRec rec;
  if (FindFirst(directory + "*.lng", faAnyFile & ~faDirectory, rec) == 0) {
    do {
      const AnsiString locale = LocaleOf(directory + rec.Name);
      // A file without a locale stays in the list but scores 0, so its chain is not resolved.
      files.push_back({rec.Name, locale,
                       !locale.empty() && BuildsOnItsOwnLanguage(directory, rec.Name, locale)});
    } while (FindNext(rec) == 0);
  }
  FindClose(rec);
  return files;
}

// How well `file` answers the wanted locale `wanted`: 4 the same locale, 3 the wanted one's
// language alone, 2 another region of that language in a file that is that language's own (it
// builds on no other file of it), 1 a regional variant of another region, 0 not at all.
int Closeness(const Candidate& file, const AnsiString& wanted) {
  // For "de-AT", a file of "de-AT" scores 4, "de" 3, "de-DE" that builds on no German file 2, and
  // "de-CH" on a "de" file 1. For plain "de", a "de" file already scores 4.
  const AnsiString& locale = file.locale;
  if (locale.empty()) return 0;
  if (locale == wanted) return 4;
  if (locale == LanguageOf(wanted)) return 3;
  if (LanguageOf(locale) != LanguageOf(wanted)) return 0;
  return file.variant ? 1 : 2;
}

}  // namespace

LocaleEnvironment LocaleEnvironment::OfProcess() {
  return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

AnsiString LocaleCode(std::string_view name) {
  // "de_AT.UTF-8@euro" is cut to "de_AT" and becomes "de-AT"; "C.UTF-8" is cut to "C" and gives no
  // code.
  name = name.substr(0, name.find_first_of(".@"));  // codeset and modifier
  const size_t separator = name.find_first_of("_-");
  const std::string_view language = name.substr(0, separator);
  if (language.empty() || language == "C" || language == "POSIX") return "";
  AnsiString code = Lower(language);
  if (separator != std::string_view::npos && separator + 1 < name.size())
    code += "-" + Upper(name.substr(separator + 1));
  return code;
}

std::vector<AnsiString> PreferredLocales(const LocaleEnvironment& environment) {
  AnsiString inForce;
  // The first variable that is not empty wins, even when its value yields no code: LC_ALL=C hides
  // a LANG of "de_DE".
  for (const AnsiString* variable :
       {&environment.lcAll, &environment.lcMessages, &environment.lang})
    if (!variable->empty()) {
      inForce = *variable;
      break;
    }
  std::vector<AnsiString> codes;
  auto add = [&](std::string_view name) {
    AnsiString code = LocaleCode(name);
    if (code.empty()) return;
    for (const AnsiString& known : codes)
      if (known == code) return;
    codes.push_back(code);
  };
  const AnsiString inForceCode = LocaleCode(inForce);
  // LANGUAGE counts only when the locale in force yields a code. "de_AT:en" with "fr_FR.UTF-8" in
  // force gives de-AT, en, fr-FR; with "C" in force the list stays empty.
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
  // The order of the wanted codes outweighs closeness: for de-AT then en, a de-CH variant scoring
  // 1 is taken before an exact en file.
  for (const AnsiString& code : wanted)
    for (int closeness = 4; closeness > 0; --closeness)
      for (const Candidate& file : files)
        if (Closeness(file, code) == closeness) return file.name;
  return baseFile;
}

AnsiString OwnLanguageFile(const AnsiString& directory, std::string_view language,
                           const AnsiString& excluded) {
  const AnsiString wanted = LocaleCode(language);
  if (wanted.empty()) return "";
  const std::vector<Candidate> files = CandidateFiles(directory);
  // Stops above 1, so a regional variant of another region is never returned here, unlike in
  // PickLanguageFile.
  for (int closeness = 4; closeness > 1; --closeness)
    for (const Candidate& file : files)
      if (file.name != excluded && Closeness(file, wanted) == closeness) return file.name;
  return "";
}

}  // namespace lexora
