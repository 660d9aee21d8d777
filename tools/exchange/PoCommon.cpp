// The parts of the PO format that do not need libgettextpo.
#include <cctype>

#include "PluralRules.h"
#include "PoFormat.h"

namespace exchange {

// Lower-cases what precedes the first separator and upper-cases the rest: "PT-br" gives "pt_BR". A
// code already in this form comes out the same, so PluralFormsFor can be given either form.
std::string PoLanguage(const std::string& locale) {
  std::string code;
  bool region = false;
  for (char c : locale) {
    auto u = static_cast<unsigned char>(c);
    if (c == '-' || c == '_') region = true;
    code += c == '-' ? '_' : static_cast<char>(region ? std::toupper(u) : std::tolower(u));
  }
  return code;
}

std::string PluralFormsFor(const std::string& language) {
  const std::string_view header = lexora::PluralFormsForLocale(language);
  return header.empty() ? lexora::TPluralRule().Header() : std::string(header);
}

}  // namespace exchange
