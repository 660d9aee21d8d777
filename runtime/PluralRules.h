// Plural rules: which of a language's plural forms a count takes.
//
// A rule is written as gettext writes it in a catalog's Plural-Forms header:
//
//   nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ?
//   1 : 2);
//
// `plural` is an expression in the subset of C that gettext evaluates: the count `n`, decimal
// literals, parentheses, unary `!`, the binary `* / % + - < > <= >= == != && ||` and `?:`,
// with C's precedence and associativity, on unsigned 64-bit integers (arithmetic wraps; there
// is no unary minus). `&&`, `||` and `?:` evaluate only the operand they need.
//
// A header is accepted only when it is safe to evaluate: at most kMaxPluralFormsLength bytes,
// parentheses, `!` and `?:` nested at most kMaxPluralNesting deep, literals that fit 64 bits,
// nplurals from 1 to kMaxPluralForms, and, as `msgfmt --check` tests it, a plural expression
// that for every n from 0 to 1000 divides by no zero and gives a form below nplurals. For a
// count beyond that range where the expression divides by zero or gives a form out of range,
// FormFor gives form 0, as gettext does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TIniFile;

namespace lexora {

class TPluralParser;

inline constexpr int kMaxPluralForms = 6;
inline constexpr size_t kMaxPluralFormsLength = 2048;
inline constexpr int kMaxPluralNesting = 32;

// A parsed rule: the number of forms and a compiled, loop-free program that picks one. Copies
// are independent; evaluating never allocates and never recurses.
class TPluralRule {
 public:
  // The rule most languages of the West share and the one used when none is known:
  // "nplurals=2; plural=(n != 1);".
  TPluralRule();

  // nplurals: the number of forms, 1 to kMaxPluralForms.
  int FormCount() const { return formCount_; }
  // The index of the form the count `n` takes, from 0 to FormCount() - 1.
  int FormFor(std::uint64_t n) const;
  // The header the rule was parsed from, as given.
  const std::string& Header() const { return header_; }

 private:
  friend class TPluralParser;
  struct TStep {
    enum class TOp : std::uint8_t {
      PushN,
      PushLiteral,
      Not,
      Multiply,
      Divide,
      Remainder,
      Add,
      Subtract,
      Less,
      Greater,
      LessOrEqual,
      GreaterOrEqual,
      Equal,
      NotEqual,
      ToBool,
      Jump,
      JumpIfZero,
      JumpIfNotZero
    };
    TOp Op;
    std::uint64_t Operand;  // the literal, or the index of the step a jump goes to (forward)
  };
  // The value of the expression for `n`, or nothing when it divides by zero.
  std::optional<std::uint64_t> Evaluate(std::uint64_t n) const;

  int formCount_ = 2;
  std::vector<TStep> program_;
  size_t stackDepth_ = 0;  // the most values the program ever holds at once
  std::string header_;
};

// What is wrong with a header, and where: the 1-based byte column in the header text (0 when
// the fault is the rule as a whole, such as a division by zero for some n).
struct TPluralFormsError {
  size_t Column = 0;
  std::string What;
  // "column 12: expected ')'", or only What when there is no column.
  std::string Message() const;
};

// The outcome of parsing a header: a rule, or the error that stopped it.
struct TPluralFormsParse {
  std::optional<TPluralRule> Rule;
  TPluralFormsError Error;  // meaningful when Rule is empty
};

// Parses a Plural-Forms header ("nplurals=N; plural=EXPR;", the two parts in either order,
// blanks anywhere between tokens, the last ";" optional). Never throws; a header that is not
// accepted (see above) gives its error.
TPluralFormsParse ParsePluralForms(std::string_view header);

// One row of the table of rules by language.
struct TPluralTableRow {
  std::string_view Locale;  // "ru", or a language with its region where that differs: "pt-BR"
  std::string_view Header;  // the Plural-Forms header, as gettext's own table writes it
};
// Every language the table knows, in alphabetical order of Locale.
const std::vector<TPluralTableRow>& PluralTable();

// The header of a locale's rule: `locale` is a BCP 47 tag ("pt-BR", "sr-Latn-RS") or a POSIX
// one ("pt_BR.UTF-8", "de_AT@euro"), matched without regard to letter case; its language with
// its region is looked up first, then the language alone. Empty when the table lacks it.
std::string_view PluralFormsForLocale(std::string_view locale);
// The rule of that header, or nothing when the table lacks the locale.
std::optional<TPluralRule> PluralRuleForLocale(std::string_view locale);

// What the rule of a language file is made of: its header's Plural-Forms and Locale.
struct TPluralRuleSource {
  std::string PluralForms;
  std::string Locale;
};
// Reads them from the header section only; never throws.
TPluralRuleSource PluralRuleSourceOfFile(const TIniFile& file);
// The rule they give: the Plural-Forms when that parses, else the rule of the Locale, else the
// default rule. Never throws.
TPluralRule PluralRuleOf(const TPluralRuleSource& source);

// The rule a language file uses: PluralRuleOf its PluralRuleSourceOfFile.
TPluralRule PluralRuleOfFile(const TIniFile& file);

}  // namespace lexora
