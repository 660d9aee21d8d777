// Reads any bytes as a PO file and as an XLIFF file, as `lexora import` does before it checks
// the entries: each read either gives a catalog or raises ExchangeError, and never crashes.
// What is read is written again in both formats, as `lexora export` writes, with no crash either.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PoFormat.h"
#include "XliffFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto parse : {exchange::ParsePo, exchange::ParseXliff}) {
    try {
      exchange::Catalog catalog = parse(bytes, "fuzz");
      for (const exchange::CatalogEntry& e : catalog.entries)
        if (e.line < 0) __builtin_trap();  // a line is counted from 1, or 0 when unknown
      exchange::FormatPo(catalog);
      exchange::FormatXliff(catalog, "fuzz.lng");
    } catch (const exchange::ExchangeError&) {
    }
  }
  return 0;
}
