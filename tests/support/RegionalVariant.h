// A folder of language files for the tools' tests of fallback chains.
#pragma once

#include "TempDir.h"

// english.lng, the base with four texts; german.lng (Fallback=english.lng) gives three of them;
// de_CH.lng (Fallback=german.lng) gives two, one of them the text German leaves untranslated.
inline void PutRegionalVariant(const TempDir& dir) {
  dir.Put("english.lng",
          "[Language]\nLanguage=English\n[Form]\nStreet.Caption=Street\nSize.Caption=Size\n"
          "Close.Caption=Close\nHelp.Caption=Help\n");
  dir.Put("german.lng",
          "[Language]\nLanguage=Deutsch\nFallback=english.lng\n[Form]\n"
          "Street.Caption=Straße\nSize.Caption=Größe\nClose.Caption=Schließen\n");
  dir.Put("de_CH.lng",
          "[Language]\nLanguage=Deutsch (Schweiz)\nFallback=german.lng\n[Form]\n"
          "Street.Caption=Strasse\nHelp.Caption=Hilfe\n");
}
