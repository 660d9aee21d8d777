#include "LanguageFile.h"

#include <string>

#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"

namespace LanguageFile {

AnsiString NameKey(std::string_view name) {
  return UpperCase(name);
}

AnsiString PluralFormKey(std::string_view id, int form) {
  AnsiString key(id);
  key += '[';
  key += std::to_string(form);
  key += ']';
  return key;
}

std::optional<TPluralFormKey> ReadPluralFormKey(std::string_view key) {
  if (key.size() < 4 || key.back() != ']') return std::nullopt;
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
  return TPluralFormKey{key.substr(0, open), form};
}

void SettleDisplayName(TIniFile& file, const AnsiString& fileName) {
  AnsiString displayName = file.ReadString(kHeaderSection, kDisplayNameKey, "");
  if (const int error = file.ReadError()) lexora::ThrowInOutError(fileName, error);
  if (displayName.empty()) displayName = ExtractFileName(fileName);
  file.WriteString(kHeaderSection, kDisplayNameKey, displayName);
}

}  // namespace LanguageFile
