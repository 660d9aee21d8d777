// Built when libgettextpo is not available: PO files are refused with what to install.
#include "PoFormat.h"

namespace exchange {

namespace {

[[noreturn]] void Unavailable() {
  throw ExchangeError(
      "PO files need gettext's library: install libgettextpo-dev (apt-get install "
      "libgettextpo-dev) and rebuild");
}

}  // namespace

bool PoSupported() {
  return false;
}

std::string FormatPo(const Catalog&) {
  Unavailable();
}

std::unique_ptr<CatalogSink> WritePo(ByteOutput) {
  Unavailable();
}

Catalog ParsePo(std::string_view, const std::string&) {
  Unavailable();
}

void ReadPoEntries(InputBytes&, const std::string&, Catalog&, const EntryVisitor&) {
  Unavailable();
}

void ReadPoEntriesInPieces(InputBytes&, const std::string&, Catalog&, const EntryVisitor&, size_t) {
  Unavailable();
}

}  // namespace exchange
