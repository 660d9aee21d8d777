// Built when libxml2 is not available: XLIFF files are refused with what to install.
#include "XliffFormat.h"

namespace exchange {

namespace {

[[noreturn]] void Unavailable() {
  throw ExchangeError(
      "XLIFF files need libxml2: install libxml2-dev (apt-get install libxml2-dev) and "
      "rebuild");
}

}  // namespace

bool XliffSupported() {
  return false;
}

std::string FormatXliff(const Catalog&, const std::string&) {
  Unavailable();
}

std::unique_ptr<CatalogSink> WriteXliff(const std::string&, ByteOutput) {
  Unavailable();
}

Catalog ParseXliff(std::string_view, const std::string&) {
  Unavailable();
}

void ReadXliffEntries(InputBytes&, const std::string&, Catalog&, const EntryVisitor&) {
  Unavailable();
}

}  // namespace exchange
