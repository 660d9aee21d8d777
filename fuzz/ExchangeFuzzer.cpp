// Reads any bytes as a PO file and as an XLIFF file, as `lexora import` does before it checks
// the entries: each read either gives a catalog or raises ExchangeError, and never crashes.
// What is read is written again in both formats, as `lexora export` writes, with no crash either.
// A PO file read in pieces (as small as the first byte says, down to a cut wherever one may be)
// gives what a whole read gives: the same entries at the same lines, or the same message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "PoFormat.h"
#include "XliffFormat.h"

namespace {

auto Fields(const exchange::CatalogEntry& e) {
  return std::tie(e.line, e.context, e.source, e.target, e.previousSource, e.comment, e.fuzzy,
                  e.obsolete, e.plural, e.sourcePlural, e.previousSourcePlural, e.forms);
}

// The catalog of a read, or its message.
struct Reading {
  exchange::Catalog catalog;
  std::string error;
  template <class Read>
  explicit Reading(Read read) {
    try {
      read(catalog);
    } catch (const exchange::ExchangeError& e) {
      error = e.what();
      catalog = {};
    }
  }
  bool operator==(const Reading& other) const {
    if (error != other.error || catalog.targetLanguage != other.catalog.targetLanguage ||
        catalog.targetLanguageLine != other.catalog.targetLanguageLine ||
        catalog.entries.size() != other.catalog.entries.size())
      return false;
    for (size_t i = 0; i < catalog.entries.size(); ++i)
      if (Fields(catalog.entries[i]) != Fields(other.catalog.entries[i])) return false;
    return true;
  }
};

}  // namespace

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
  const Reading whole([&](exchange::Catalog& c) { c = exchange::ParsePo(bytes, "fuzz"); });
  const Reading pieces([&](exchange::Catalog& c) {
    exchange::MemoryBytes input(bytes);
    exchange::ReadPoEntriesInPieces(
        input, "fuzz", c, [&](exchange::CatalogEntry&& e) { c.entries.push_back(std::move(e)); },
        size ? 1 + data[0] % 64 : 1);
  });
  if (!(pieces == whole)) __builtin_trap();
  return 0;
}
