// Exchange files read through the platform's file seam.
#include "PoFormat.h"
#include "TranslationState.h"
#include "XliffFormat.h"

namespace exchange {

Catalog ReadPoFile(const AnsiString& path) {
  return ParsePo(translate::ReadableFileContents(path), path);
}

Catalog ReadXliffFile(const AnsiString& path) {
  return ParseXliff(translate::ReadableFileContents(path), path);
}

}  // namespace exchange
