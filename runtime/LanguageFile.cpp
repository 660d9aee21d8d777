/*
 * Forms comparable names and settles the display name in a language file's header.
 */
#include "LanguageFile.h"

#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"

namespace LanguageFile {

AnsiString NameKey(std::string_view name) {
  return UpperCase(name);
}

void SettleDisplayName(TIniFile& file, const AnsiString& fileName) {
  AnsiString displayName = file.ReadString(kHeaderSection, kDisplayNameKey, "");
  if (const int error = file.ReadError()) lexora::ThrowInOutError(fileName, error);
  // For "lang/de.lng" without a display name, this gives "de.lng".
  if (displayName.empty()) displayName = ExtractFileName(fileName);
  file.WriteString(kHeaderSection, kDisplayNameKey, displayName);
}

}  // namespace LanguageFile
