// The rule by which TIniFile reads one line of INI text (vcl/IniFiles.h), as a plain function:
// for tools that scan a file's lines themselves and must read each as TIniFile would, and as the
// reference the INI core's own reading must agree with.
#pragma once

#include <string_view>

// One line, without its line break (LF, or CR LF), as TIniFile reads it: after leading blanks
// (space, tab), a section line names its section up to the last "]" (the end of the line
// without one); a key line names its key before the first "=", and its value is the rest of the
// line as stored (before DecodeIniValue). Names are trimmed of blanks; a key line's name may be
// empty, which TIniFile ignores. Comments (";" or "#"), blank lines and text without "=" are
// Other. Which section a key belongs to, and which of several lines of one name counts, is the
// file's rule (vcl/IniFiles.h), not the line's.
struct TIniLine {
  enum class TKind { Other, Section, Key };
  TKind Kind = TKind::Other;
  std::string_view Name;   // into the line read
  std::string_view Value;  // into the line read; empty unless Kind is Key
};

// `text` without the blanks (space, tab) at either end.
inline std::string_view TrimIniBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Inline: the tools read every line of large files through it.
inline TIniLine ReadIniLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty() || line.front() == ';' || line.front() == '#') return {};
  if (line.front() == '[') {
    std::string_view name = line.substr(1);
    if (const size_t close = name.rfind(']'); close != std::string_view::npos)
      name = name.substr(0, close);
    return {TIniLine::TKind::Section, TrimIniBlanks(name), {}};
  }
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return {TIniLine::TKind::Key, TrimIniBlanks(line.substr(0, equals)), line.substr(equals + 1)};
}
