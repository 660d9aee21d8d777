// The vocabulary of a language file (".lng", INI text), shared by the TQLexora component, its
// design-time editor and the tools:
//
//   [Language]
//   Language=Deutsch          the display name the language menu shows
//   Locale=de-DE              optional: the locale the file is for
//   RightToLeft=1             optional: 1 or 0, the direction forms are shown in
//   Plural-Forms=nplurals=2; plural=(n != 1);   optional: overrides the Locale's plural rule
//   Fallback=english.lng      optional: the file of the same folder it builds on
//   [Messages]
//   Welcome=Willkommen!       message texts, looked up by identifier
//   Notes[0]=%d Notiz         the forms of a plural message, by the file's plural rule
//   Notes[1]=%d Notizen
//   [MainForm]                one section per root component (form, frame, data module)
//   SaveButton.Caption=&Sichern
//
// Section and key names match as TIniFile matches them: ASCII letters without regard to case,
// every other byte exactly; its lines are read by its line rules (vcl/IniFiles.h), one line at
// a time as ReadIniLine (vcl/IniLines.h) reads it. In a caption, "&" marks the next character
// as the accelerator.
#pragma once

#include <optional>
#include <string_view>

#include "vcl/Captions.h"
#include "vcl/IniFiles.h"

namespace LanguageFile {

// The header: the display name is key "Language" of section "Language".
inline constexpr char kHeaderSection[] = "Language";
inline constexpr char kDisplayNameKey[] = "Language";
// The locale the file is for, e.g. "de-AT" (optional): read by the start-up language choice
// (LanguageChoice.h) and the tools, never by the component.
inline constexpr char kLocaleKey[] = "Locale";
// Whether forms in the language are shown right to left: "1" or "0". Absent (or any other
// value), the locale's script decides (LocaleReadsRightToLeft).
inline constexpr char kRightToLeftKey[] = "RightToLeft";
// The file's plural rule as gettext writes it ("nplurals=3; plural=...;", optional): overrides
// the rule of the Locale (PluralRules.h).
inline constexpr char kPluralFormsKey[] = "Plural-Forms";
// The language file this one builds on, a name joined to the folder as the component's Language
// is (optional): whatever text this file does not give, the fallback's chain gives
// (LanguageChain.h).
inline constexpr char kFallbackKey[] = "Fallback";
// Message texts by identifier.
inline constexpr char kMessagesSection[] = "Messages";

// The key of form `form` of plural message `id` in the Messages section: "id[form]".
AnsiString PluralFormKey(std::string_view id, int form);
// A key read as a plural form: the id before the last "[" and the decimal form number between
// it and the "]" that ends the key ("Notes[12]" gives "Notes" and 12). Nothing for any other
// key, also for an empty id, an empty or signed number, leading zeros ("Notes[01]") or a
// number of more than two digits.
struct TPluralFormKey {
  std::string_view Id;
  int Form = 0;
};
std::optional<TPluralFormKey> ReadPluralFormKey(std::string_view key);

// The form of a section or key name under which two names are equal exactly when TIniFile
// takes them for the same: its ASCII letters made capital.
AnsiString NameKey(std::string_view name);

// Writes the display name a save of texts into `file` keeps: the one its header holds, or else
// the name of the file (`fileName` without its folder). A header that could not be read is not
// known to be missing, so then nothing is written and EInOutError is raised naming `fileName`
// with the reason.
void SettleDisplayName(TIniFile& file, const AnsiString& fileName);

// Whether a locale such as "ar", "he-IL", "fa_IR" or "pa-Arab" is written in a right-to-left
// script: by its script subtag when it has one (Arab, Hebr, Thaa, Syrc, Nkoo, Adlm, ...), else by
// its language (Arabic, Hebrew, Persian, Urdu, Pashto, Sindhi, Yiddish, Dhivehi, Sorani
// Kurdish, Uyghur, ...). Letter case and "-" or "_" between the parts do not matter.
bool LocaleReadsRightToLeft(std::string_view locale);
// The direction of a language file's forms: its header's RightToLeft, else its Locale's
// script; a file without either reads left to right.
bool ReadsRightToLeft(const TIniFile& file);

// How a caption is shown, with its accelerator marks (vcl/Captions.h).
using ::ShowCaption;
using ::TShownCaption;

}  // namespace LanguageFile
