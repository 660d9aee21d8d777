// Choosing the language file an application starts in from the user's locale settings, beside
// TQLexora: the application calls it on its first start (before the user has picked a language
// from the menu) and assigns the result to the component's Language.
//
// A language file tells its locale in "[Language]" as "Locale=de-AT" (a language code, then an
// optional region; "_" and "-" alike, letter case ignored). TQLexora itself never reads it.
#pragma once

#include <string_view>
#include <vector>

#include "vcl/System.h"

namespace lexora {

// The environment variables that name the user's language, as the C library and gettext read
// them.
struct LocaleEnvironment {
  AnsiString language;    // LANGUAGE: preferences separated by ":", e.g. "de_AT:fr"
  AnsiString lcAll;       // LC_ALL
  AnsiString lcMessages;  // LC_MESSAGES
  AnsiString lang;        // LANG

  // The variables of the running process (unset ones empty).
  static LocaleEnvironment OfProcess();
};

// The locale code of a locale name: "de_AT.UTF-8@euro" gives "de-AT", "pt_BR" "pt-BR", "de"
// "de"; the C locale ("C", "C.UTF-8", "POSIX") and "" give "".
AnsiString LocaleCode(std::string_view localeName);

// The locale codes the environment asks for, most wanted first, each once: the entries of
// LANGUAGE, then the locale in force, the first of LC_ALL, LC_MESSAGES and LANG that is set.
// As in gettext, LANGUAGE counts only when that locale is not the C locale.
std::vector<AnsiString> PreferredLocales(const LocaleEnvironment& environment);

// The name of the language file in `directory` (joined as it stands, as TQLexora joins its
// Directory and Language) to start in: for each preferred locale in turn, such as de-AT, a
// "*.lng" file whose Locale is de-AT, else one whose Locale is de, else the language's own
// file of another region (de-DE: a file whose fallback chain, LanguageChain.h, holds no other
// file of German), else a regional variant of another region (de-CH building on german.lng);
// the first such file in name order. So with de_CH.lng (de-CH, Fallback=german.lng) and
// german.lng (de-DE) an Austrian user starts in german.lng, not in the Swiss variant, and one
// with a de_AT.lng (Fallback=german.lng) in de_AT.lng, shown with the German and then the base
// texts wherever it gives none. `baseFile` when no file answers any preference, or when the
// environment names none.
AnsiString PickLanguageFile(const AnsiString& directory, const AnsiString& baseFile,
                            const LocaleEnvironment& environment = LocaleEnvironment::OfProcess());

// The file of `directory` that is the language's own for `language` (a code without a region,
// "de"), the one a regional variant of it builds on: a "*.lng" file whose Locale is the language
// alone, else one of any region of it that builds on no other file of it (de-DE, not the variant
// de-CH on german.lng); the first such file in name order, leaving out `excluded` (a file name).
// "" when there is none.
AnsiString OwnLanguageFile(const AnsiString& directory, std::string_view language,
                           const AnsiString& excluded);

}  // namespace lexora
