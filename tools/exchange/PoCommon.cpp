// The parts of the PO format that do not need libgettextpo.
#include <algorithm>
#include <cctype>

#include "PoFormat.h"

namespace exchange {

namespace {

// A row serves every language in its list. The blank after each code, the last one included, is
// what Listed relies on to match whole codes.
struct PluralRule {
  const char* languages;  // language codes, each followed by a blank
  const char* rule;
};

// The rules of gettext's manual for the languages it lists, by language code.
const PluralRule kPluralRules[] = {
    {"ja ko vi zh th id ms lo km my ", "nplurals=1; plural=0;"},
    {"fr pt_BR oc ", "nplurals=2; plural=(n > 1);"},
    {"ru uk be sr hr bs ",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);"},
    {"pl ",
     "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"cs sk ", "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;"},
    {"lt ",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && (n%100<10 || n%100>=20) ? 1 : "
     "2);"},
    {"lv ", "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n != 0 ? 1 : 2);"},
    {"ro ", "nplurals=3; plural=(n==1 ? 0 : (n==0 || (n%100 > 0 && n%100 < 20)) ? 1 : 2);"},
    {"sl ", "nplurals=4; plural=(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3);"},
    {"ga ", "nplurals=5; plural=(n==1 ? 0 : n==2 ? 1 : n>=3 && n<=6 ? 2 : n>=7 && n<=10 ? 3 : 4);"},
    {"ar ",
     "nplurals=6; plural=(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : "
     "n%100>=11 ? 4 : 5);"},
};

// The added leading blank lets the first code match like the others. With blanks on both sides
// "pt" is not found inside "pt_BR", so Portuguese without a region does not get the Brazilian
// rule.
bool Listed(const char* languages, const std::string& code) {
  return !code.empty() &&
         (" " + std::string(languages)).find(" " + code + " ") != std::string::npos;
}

}  // namespace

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
  const std::string code = PoLanguage(language);
  // Without "_" find returns npos and the whole code is kept. "ru-RU" becomes "ru_RU", which no
  // row lists, and then matches as "ru".
  const std::string bare = code.substr(0, code.find('_'));
  for (const PluralRule& r : kPluralRules)
    if (Listed(r.languages, code)) return r.rule;  // a regional rule (pt_BR) first
  for (const PluralRule& r : kPluralRules)
    if (Listed(r.languages, bare)) return r.rule;
  // Languages in no row, such as "de", and an empty code end here with the two-form rule.
  return "nplurals=2; plural=(n != 1);";
}

}  // namespace exchange
