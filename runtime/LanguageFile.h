// The vocabulary of a language file (".lng", INI text), shared by the TQLexora component, its
// design-time editor and the tools:
//
//   [Language]
//   Language=Deutsch          the display name the language menu shows
//   Locale=de-DE              optional: the locale the file is for
//   Fallback=english.lng      optional: the file of the same folder it builds on
//   [Messages]
//   Welcome=Willkommen!       message texts, looked up by identifier
//   [MainForm]                one section per root component (form, frame, data module)
//   SaveButton.Caption=&Sichern
//
// Section and key names match as TIniFile matches them: ASCII letters without regard to case,
// every other byte exactly; its lines are read by its line rules (vcl/IniFiles.h). In a
// caption, "&" marks the next character as the accelerator.
#pragma once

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
// The language file this one builds on, a name joined to the folder as the component's Language
// is (optional): whatever text this file does not give, the fallback's chain gives
// (LanguageChain.h).
inline constexpr char kFallbackKey[] = "Fallback";
// Message texts by identifier.
inline constexpr char kMessagesSection[] = "Messages";

// The form of a section or key name under which two names are equal exactly when TIniFile
// takes them for the same: its ASCII letters made capital.
AnsiString NameKey(std::string_view name);

// One line of a language file, without its line break, as TIniFile reads it (vcl/IniFiles.h):
// after leading blanks, a section line names its section up to the last "]" (the end of the
// line without one); a key line names its key before the first "=", and its value is the rest
// of the line as stored (before DecodeIniValue). Names are trimmed of blanks; a key line's name
// may be empty, which TIniFile ignores. Comments, blank lines and text without "=" are Other.
struct TFileLine {
  enum class TKind { Other, Section, Key };
  TKind Kind = TKind::Other;
  std::string_view Name;
  std::string_view Value;
};

// `text` without the blanks (space, tab) at either end.
inline std::string_view TrimmedBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Inline: the tools read every line of large files through it.
inline TFileLine ReadFileLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty() || line.front() == ';' || line.front() == '#') return {};
  if (line.front() == '[') {
    std::string_view name = line.substr(1);
    if (const size_t close = name.rfind(']'); close != std::string_view::npos)
      name = name.substr(0, close);
    return {TFileLine::TKind::Section, TrimmedBlanks(name), {}};
  }
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return {TFileLine::TKind::Key, TrimmedBlanks(line.substr(0, equals)), line.substr(equals + 1)};
}

// Writes the display name a save of texts into `file` keeps: the one its header holds, or else
// the name of the file (`fileName` without its folder). A header that could not be read is not
// known to be missing, so then nothing is written and EInOutError is raised naming `fileName`
// with the reason.
void SettleDisplayName(TIniFile& file, const AnsiString& fileName);

// How a caption is shown, with its accelerator marks (vcl/Captions.h).
using ::ShowCaption;
using ::TShownCaption;

}  // namespace LanguageFile
