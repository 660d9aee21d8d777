// Exchange files read through the platform's file seam.
#include "Exchange.h"
#include "InputBytes.h"
#include "PoFormat.h"
#include "XliffFormat.h"

namespace exchange {

namespace {

Catalog ReadWhole(EntryReader read, const AnsiString& path) {
  FileBytes bytes(path);
  Catalog catalog;
  read(bytes, path, catalog, [&](CatalogEntry&& e) { catalog.entries.push_back(std::move(e)); });
  return catalog;
}

}  // namespace

Catalog ReadPoFile(const AnsiString& path) {
  return ReadWhole(ReadPoEntries, path);
}

Catalog ReadXliffFile(const AnsiString& path) {
  return ReadWhole(ReadXliffEntries, path);
}

ImportSummary ImportFile(EntryReader read, const AnsiString& path,
                         const AnsiString& translationPath, Catalog* kept) {
  // Opened before the import is made, so an unreadable exchange file is told ahead of anything
  // wrong with the translation.
  FileBytes bytes(path);
  CatalogImport import(path, translationPath);
  Catalog catalog;
  read(bytes, path, catalog, [&](CatalogEntry&& e) {
    import.Add(e);
    // Moved only after Add, which still needs the entry's texts.
    if (kept) kept->entries.push_back(std::move(e));
  });
  if (kept) {
    // The entries were gathered in `kept` while the reader put the languages into `catalog`; the
    // two are joined before Finish reads the languages.
    catalog.entries = std::move(kept->entries);
    *kept = std::move(catalog);
    return import.Finish(*kept);
  }
  return import.Finish(catalog);
}

}  // namespace exchange
