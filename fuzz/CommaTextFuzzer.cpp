// Comma text: decoding arbitrary bytes, encoding the list and decoding it again gives the same
// list; and any list (the input split at NUL bytes) survives encoding and decoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vcl/Classes.h"

namespace {

using Items = std::vector<AnsiString>;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "comma text: %s\n", what);
  std::abort();
}

Items SplitAtNul(std::string_view bytes) {
  Items items;
  size_t begin = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\0') {
      items.emplace_back(bytes.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Items decoded = DecodeCommaText(bytes);
  const AnsiString encoded = EncodeCommaText(decoded);
  Require(DecodeCommaText(encoded) == decoded, "decode(encode(decode(x))) != decode(x)");
  Require(EncodeCommaText(DecodeCommaText(encoded)) == encoded, "encoding is not stable");

  const Items items = SplitAtNul(bytes);
  Require(DecodeCommaText(EncodeCommaText(items)) == items, "decode(encode(list)) != list");

  TStringList list;
  list.SetCommaText(encoded);
  Require(list.GetCommaText() == encoded, "TStringList comma text does not round-trip");
  return 0;
}
