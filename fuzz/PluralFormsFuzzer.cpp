// Plural-Forms headers: any bytes parse to a rule or an error, never a crash, a hang or a deep
// recursion; an accepted rule gives a form below its count for every n, and parsing its header
// again gives the same rule.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PluralRules.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "plural forms: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const lexora::TPluralFormsParse parsed = lexora::ParsePluralForms(header);
  if (!parsed.Rule) {
    Require(!parsed.Error.What.empty(), "a refused header without a reason");
    Require(parsed.Error.Column <= size + 1, "an error column beyond the header");
    return 0;
  }
  const lexora::TPluralRule& rule = *parsed.Rule;
  Require(rule.FormCount() >= 1 && rule.FormCount() <= lexora::kMaxPluralForms,
          "nplurals out of bounds");
  const lexora::TPluralFormsParse again = lexora::ParsePluralForms(rule.Header());
  Require(again.Rule.has_value(), "the rule's own header is refused");
  // The counts tried: the edges of 64 bits, and a few taken from the input's last bytes.
  std::uint64_t counts[8] = {0, 1, 1001, UINT32_MAX, UINT64_MAX, UINT64_MAX / 2 + 1, 0, 0};
  std::memcpy(&counts[6], data + (size > 16 ? size - 16 : 0), size > 16 ? 16 : 0);
  for (std::uint64_t n : counts) {
    const int form = rule.FormFor(n);
    Require(form >= 0 && form < rule.FormCount(), "a form out of range");
    Require(again.Rule->FormFor(n) == form, "the same header gives another form");
  }
  return 0;
}
