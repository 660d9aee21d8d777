/*
 * Formats interface identifiers as text and raises the errors for a malformed identifier and for
 * an interface asked for into the wrong reference type.
 */
#include "vcl/Interfaces.h"

#include <cstdio>

AnsiString TGUID::ToString() const {
  // 32 hex digits, 4 dashes and 2 braces make 38 characters, plus the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(D1), static_cast<unsigned>(D2), static_cast<unsigned>(D3),
                D4[0], D4[1], D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
  return text;
}

namespace lexora_detail {

void ThrowMalformedGuid(std::string_view text) {
  throw Exception("\"" + AnsiString(text) + "\" is not an interface identifier");
}

void ThrowWrongInterfaceId(const TGUID& asked, const TGUID& expected) {
  throw Exception("Interface " + asked.ToString() + " was asked for into a reference of " +
                  expected.ToString());
}

}  // namespace lexora_detail
