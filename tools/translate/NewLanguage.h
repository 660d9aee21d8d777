// New language files made from a base: the header of a language, then every section and key of
// the base's texts in the base's order with a value made from the base's. `lexora init` starts a
// translation with it and `lexora pseudo` writes a pseudo-translation.
#pragma once

#include <functional>
#include <string_view>

#include "PluralRules.h"
#include "vcl/System.h"

namespace translate {

// What the [Language] section of a new file says.
struct LanguageHeader {
  AnsiString displayName;    // "Language=", shown in the language menu
  AnsiString locale;         // "Locale=", as LocaleTag writes it
  bool rightToLeft = false;  // "RightToLeft=1", for a locale that does not say so itself
  AnsiString fallback;       // "Fallback=", the file it builds on (LanguageChain.h)
  AnsiString pluralForms;    // "Plural-Forms=", for a plural rule the locale does not give
};

// The plural rule a file with `header` has: its Plural-Forms, else its locale's rule, else the
// default rule (PluralRules.h), as PluralRuleOfFile reads it.
lexora::TPluralRule PluralRuleOf(const LanguageHeader& header);

// "[Language]\nLanguage=<name>\nLocale=<locale>\nRightToLeft=1\nFallback=<file>\n
// Plural-Forms=<rule>\n"; a field left empty (or false) is left out.
AnsiString HeaderText(const LanguageHeader& header);

// The name of the file a new file at `outPath` for `locale` (as LocaleTag writes it) builds on,
// "" unless it is in the folder of the base at `basePath` (a fallback is a file of its folder):
// for a regional locale (de-AT) the language's own file of that folder (OwnLanguageFile,
// LanguageChoice.h: german.lng, itself building on the base) where there is one, else the base's
// file name.
AnsiString FallbackNameFor(const AnsiString& basePath, const AnsiString& outPath,
                           std::string_view locale);

// The locale `given` as the language files write it: "de", "de_DE", "de-DE", "DE_de" and
// "zh_Hans_CN" become "de", "de-DE", "de-DE", "de-DE" and "zh-Hans-CN" (language in lower case,
// a script capitalized, a region of two letters in upper case or of three digits). Empty for
// anything else: a language of other than two or three ASCII letters, another part, or an
// encoding or modifier ("de_DE.UTF-8", "sr_RS@latin").
AnsiString LocaleTag(std::string_view given);

// The text of a new language file: `header`, then each section of the base at `basePath` that
// holds texts (all but [Language] and [Translation state]) with each of its keys, in the base's
// order, valued `value(section, key, baseValue)` (stored with its line breaks escaped). A plural
// message of the base gets the forms of the new file's rule (PluralRuleOf(header)), each valued
// from the base form it answers to (PluralForms.h). Raises EInOutError "<path>: <reason>" when
// the base cannot be read.
AnsiString NewLanguageText(
    const AnsiString& basePath, const LanguageHeader& header,
    const std::function<AnsiString(std::string_view section, std::string_view key,
                                   std::string_view value)>& value);

// Starts the translation `outPath` of the base at `basePath`: `header`, every key of the base
// (a plural message in the forms of the header's rule) with an empty value (never applied: the
// program shows the base text until it is translated), and a [Translation state] that records for
// each text the base text it starts from. The file is written in one crash-safe save. Raises
// EInOutError "<path>: <reason>" when the base cannot be read, when `outPath` names the base file,
// when it exists and `replace` is false (an existing translation is brought up to date with `lexora
// update`), or when it cannot be written; nothing is written then.
void WriteNewTranslation(const AnsiString& basePath, const AnsiString& outPath,
                         const LanguageHeader& header, bool replace);

}  // namespace translate
