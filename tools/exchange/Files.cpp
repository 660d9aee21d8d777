// Exchange files read through the platform's file seam.
#include "PoFormat.h"
#include "XliffFormat.h"
#include "vcl/FileSystem.h"

namespace exchange {

namespace {

AnsiString ReadInput(const AnsiString& path) {
  lexora::FileContents contents = lexora::ReadWholeFile(path);
  if (contents.status != lexora::ReadStatus::Ok) lexora::ThrowInOutError(path, contents.error);
  return std::move(contents.bytes);
}

}  // namespace

Catalog ReadPoFile(const AnsiString& path) {
  return ParsePo(ReadInput(path), path);
}

Catalog ReadXliffFile(const AnsiString& path) {
  return ParseXliff(ReadInput(path), path);
}

}  // namespace exchange
