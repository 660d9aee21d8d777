/*
 * Turns a gettext plural header into a small stack program and runs it to choose the form for a
 * count. TPluralParser compiles the text step by step, tracks how many values the program will
 * hold, then tries the finished rule on a range of counts before handing it out. Evaluate depends
 * on that work: it runs the steps without checking its stack. A rule for a file comes from its own
 * header if that parses, else from the table row of its locale, else from the default rule.
 */
#include "PluralRules.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "LanguageFile.h"
#include "vcl/IniFiles.h"

namespace lexora {

namespace {

// The default constructor of TPluralRule spells this same rule out as steps by hand, so the text
// and those steps must change together.
constexpr char kDefaultHeader[] = "nplurals=2; plural=(n != 1);";
// The values a program may hold at once. The nesting bound keeps every accepted expression far
// below it; the parser still checks it.
constexpr size_t kStackCapacity = 512;
// The counts a rule is tried on before it is accepted, as msgfmt --check tries them.
constexpr std::uint64_t kCheckedCounts = 1000;

// FindInTable searches this by halves, so rows must stay in ascending byte order of the locale
// ("pt" before "pt-BR"), with the language in lower case and the region in upper case as
// RegionalLanguage builds them. An example of the three-form rules, from "ru": 21 gives form 0; 22
// gives form 1, as 22%10 is 2 and 22%100 is at least 20; 12 gives form 2, as 12%100 is neither
// below 10 nor at least 20.
constexpr TPluralTableRow kTable[] = {
    {"af", "nplurals=2; plural=(n != 1);"},
    {"ak", "nplurals=2; plural=(n > 1);"},
    {"am", "nplurals=2; plural=(n > 1);"},
    {"ar",
     "nplurals=6; plural=(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : "
     "n%100>=11 ? 4 : 5);"},
    {"ast", "nplurals=2; plural=(n != 1);"},
    {"az", "nplurals=2; plural=(n != 1);"},
    {"be",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);"},
    {"bg", "nplurals=2; plural=(n != 1);"},
    {"bn", "nplurals=2; plural=(n != 1);"},
    {"bo", "nplurals=1; plural=0;"},
    {"bs",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);"},
    {"ca", "nplurals=2; plural=(n != 1);"},
    {"cs", "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;"},
    {"cy", "nplurals=4; plural=(n==1) ? 0 : (n==2) ? 1 : (n != 8 && n != 11) ? 2 : 3;"},
    {"da", "nplurals=2; plural=(n != 1);"},
    {"de", "nplurals=2; plural=(n != 1);"},
    {"dz", "nplurals=1; plural=0;"},
    {"el", "nplurals=2; plural=(n != 1);"},
    {"en", "nplurals=2; plural=(n != 1);"},
    {"eo", "nplurals=2; plural=(n != 1);"},
    {"es", "nplurals=2; plural=(n != 1);"},
    {"et", "nplurals=2; plural=(n != 1);"},
    {"eu", "nplurals=2; plural=(n != 1);"},
    {"fa", "nplurals=2; plural=(n > 1);"},
    {"fi", "nplurals=2; plural=(n != 1);"},
    {"fo", "nplurals=2; plural=(n != 1);"},
    {"fr", "nplurals=2; plural=(n > 1);"},
    {"fur", "nplurals=2; plural=(n != 1);"},
    {"fy", "nplurals=2; plural=(n != 1);"},
    {"ga", "nplurals=5; plural=(n==1 ? 0 : n==2 ? 1 : n>=3 && n<=6 ? 2 : n>=7 && n<=10 ? 3 : 4);"},
    {"gd",
     "nplurals=4; plural=(n==1 || n==11) ? 0 : (n==2 || n==12) ? 1 : (n > 2 && n < 20) ? 2 : "
     "3;"},
    {"gl", "nplurals=2; plural=(n != 1);"},
    {"gu", "nplurals=2; plural=(n != 1);"},
    {"he", "nplurals=2; plural=(n != 1);"},
    {"hi", "nplurals=2; plural=(n != 1);"},
    {"hr",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);"},
    {"hu", "nplurals=2; plural=(n != 1);"},
    {"hy", "nplurals=2; plural=(n > 1);"},
    {"id", "nplurals=1; plural=0;"},
    {"is", "nplurals=2; plural=(n%10!=1 || n%100==11);"},
    {"it", "nplurals=2; plural=(n != 1);"},
    {"ja", "nplurals=1; plural=0;"},
    {"ka", "nplurals=2; plural=(n != 1);"},
    {"kk", "nplurals=2; plural=(n != 1);"},
    {"km", "nplurals=1; plural=0;"},
    {"kn", "nplurals=2; plural=(n != 1);"},
    {"ko", "nplurals=1; plural=0;"},
    {"ku", "nplurals=2; plural=(n != 1);"},
    {"lb", "nplurals=2; plural=(n != 1);"},
    {"ln", "nplurals=2; plural=(n > 1);"},
    {"lo", "nplurals=1; plural=0;"},
    {"lt",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && (n%100<10 || n%100>=20) ? 1 : "
     "2);"},
    {"lv", "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n != 0 ? 1 : 2);"},
    {"mg", "nplurals=2; plural=(n > 1);"},
    {"mk", "nplurals=2; plural=(n%10==1 && n%100!=11 ? 0 : 1);"},
    {"ml", "nplurals=2; plural=(n != 1);"},
    {"mn", "nplurals=2; plural=(n != 1);"},
    {"mr", "nplurals=2; plural=(n != 1);"},
    {"ms", "nplurals=1; plural=0;"},
    {"mt",
     "nplurals=4; plural=(n==1 ? 0 : n==0 || (n%100>1 && n%100<11) ? 1 : (n%100>10 && "
     "n%100<20) ? 2 : 3);"},
    {"my", "nplurals=1; plural=0;"},
    {"nb", "nplurals=2; plural=(n != 1);"},
    {"ne", "nplurals=2; plural=(n != 1);"},
    {"nl", "nplurals=2; plural=(n != 1);"},
    {"nn", "nplurals=2; plural=(n != 1);"},
    {"no", "nplurals=2; plural=(n != 1);"},
    {"oc", "nplurals=2; plural=(n > 1);"},
    {"or", "nplurals=2; plural=(n != 1);"},
    {"pa", "nplurals=2; plural=(n != 1);"},
    {"pl",
     "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"ps", "nplurals=2; plural=(n != 1);"},
    {"pt", "nplurals=2; plural=(n != 1);"},
    {"pt-BR", "nplurals=2; plural=(n > 1);"},
    {"ro", "nplurals=3; plural=(n==1 ? 0 : (n==0 || (n%100 > 0 && n%100 < 20)) ? 1 : 2);"},
    {"ru",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);"},
    {"sk", "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;"},
    {"sl", "nplurals=4; plural=(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3);"},
    {"sq", "nplurals=2; plural=(n != 1);"},
    {"sr",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);"},
    {"sv", "nplurals=2; plural=(n != 1);"},
    {"sw", "nplurals=2; plural=(n != 1);"},
    {"ta", "nplurals=2; plural=(n != 1);"},
    {"te", "nplurals=2; plural=(n != 1);"},
    {"th", "nplurals=1; plural=0;"},
    {"ti", "nplurals=2; plural=(n > 1);"},
    {"tk", "nplurals=2; plural=(n != 1);"},
    {"tr", "nplurals=2; plural=(n != 1);"},
    {"uk",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);"},
    {"ur", "nplurals=2; plural=(n != 1);"},
    {"uz", "nplurals=2; plural=(n != 1);"},
    {"vi", "nplurals=1; plural=0;"},
    {"wa", "nplurals=2; plural=(n > 1);"},
    {"zh", "nplurals=1; plural=0;"},
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char Lower(char c) {
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
  // be.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

// Parses one header into a rule: a recursive-descent parser whose recursion is bounded by the
// nesting limit, emitting a program of forward jumps only.
class TPluralParser {
  using TOp = TPluralRule::TStep::TOp;

 public:
  // A TPluralRule is born holding the default rule, so its steps are emptied before new ones are
  // appended. Its form count may stay, because a header without nplurals= is refused. The parser
  // keeps only a view of `header`, which must outlive it.
  explicit TPluralParser(std::string_view header) : text_(header) {
    rule_.program_.clear();
    rule_.stackDepth_ = 0;
  }

  // Meant to be called once per parser, since it moves the rule out at the end. The result carries
  // either a rule or an error: Rule stays unset on failure.
  TPluralFormsParse Run() {
    TPluralFormsParse result;
    if (text_.size() > kMaxPluralFormsLength) {
      // The column reported is that of the first byte beyond the limit.
      Fail(kMaxPluralFormsLength,
           "longer than " + std::to_string(kMaxPluralFormsLength) + " bytes");
    } else {
      ParseHeader();
    }
    // The trial needs a complete program and the final form count, so it comes after the whole
    // header is parsed.
    if (!failed_) CheckOnCounts();
    if (failed_) {
      result.Error = error_;
      return result;
    }
    rule_.header_ = std::string(text_);
    result.Rule = std::move(rule_);
    return result;
  }

 private:
  // --- the header: "nplurals=N; plural=EXPR;" -------------------------------------------------

  void ParseHeader() {
    // The two parts may come in either order, each exactly once. "plural=" can come first because
    // its results are compared with the form count only in CheckOnCounts.
    bool haveCount = false;
    bool haveExpression = false;
    SkipBlanks();
    while (!failed_ && pos_ < text_.size()) {
      const size_t nameAt = pos_;
      const std::string_view name = Word();
      SkipBlanks();
      // A stray ";" ends up here too: in "nplurals=2;; plural=0" the second one leaves an empty
      // name. Names are matched with letter case, so "Plural=" is an unknown part.
      if (name.empty() || !Take('=')) {
        Fail(nameAt, "expected nplurals=... or plural=...");
        return;
      }
      if (name == "nplurals" && !haveCount) {
        haveCount = true;
        ParseFormCount();
      } else if (name == "plural" && !haveExpression) {
        haveExpression = true;
        ParseExpression();
      } else if (name == "nplurals" || name == "plural") {
        Fail(nameAt, std::string(name) + " given twice");
      } else {
        Fail(nameAt, "unknown part \"" + std::string(name) + "\"");
      }
      if (failed_) return;
      SkipBlanks();
      // The last part may do without its ";", but between two parts it is required.
      if (pos_ < text_.size() && !Take(';')) Fail(pos_, "expected ';'");
      SkipBlanks();
    }
    if (failed_) return;
    if (!haveCount)
      FailWhole("no nplurals=");
    else if (!haveExpression)
      FailWhole("no plural=");
  }

  void ParseFormCount() {
    SkipBlanks();
    const size_t at = pos_;
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) {
      Fail(at, "expected the number of forms after nplurals=");
      return;
    }
    // Number gives 0 when the value overflows, so failed_ is tested first to keep that error
    // rather than a range error.
    const std::uint64_t count = Number();
    if (failed_) return;
    if (count < 1 || count > kMaxPluralForms)
      Fail(at, "nplurals must be 1 to " + std::to_string(kMaxPluralForms));
    else
      rule_.formCount_ = static_cast<int>(count);
  }

  void ParseExpression() {
    Ternary();
    if (failed_) return;
    SkipBlanks();
    // The expression parser stops at the first token it cannot use. Anything but ";" there is an
    // error, as the second number in "n 1" or the single "=" in "n = 1".
    if (pos_ < text_.size() && text_[pos_] != ';') Fail(pos_, "unexpected text");
  }

  // --- the expression, by C's precedence ------------------------------------------------------

  void Ternary() {
    // Both jumps are emitted before their targets are known and filled in by Land. "n==1 ? 0 : 1"
    // becomes 0 PushN, 1 PushLiteral 1, 2 Equal, 3 JumpIfZero to 6, 4 PushLiteral 0, 5 Jump to 7,
    // 6 PushLiteral 1. Target 7 is the end of the program.
    Or();
    if (failed_ || !TakeToken('?')) return;
    // The "?" was just taken, so pos_ - 1 is its place. The level is left only after the else
    // branch, so a chain of "a ? b : c ? d : e" goes one level deeper with each "?".
    if (!Enter(pos_ - 1)) return;
    const size_t toElse = Emit(TOp::JumpIfZero);
    Ternary();
    if (failed_) return;
    if (!TakeToken(':')) {
      Fail(pos_, "expected ':'");
      return;
    }
    const size_t toEnd = Emit(TOp::Jump);
    Land(toElse);
    height_ -= 1;  // the else branch starts where the then branch did
    Ternary();
    Land(toEnd);
    Leave();
  }

  // `a || b` and `a && b`: the right operand only when the left does not decide.
  void Or() {
    ShortCircuit("||", TOp::JumpIfNotZero, 1, [this] { And(); });
  }
  void And() {
    ShortCircuit("&&", TOp::JumpIfZero, 0, [this] { Equality(); });
  }

  // The conditional jump takes the left value off the stack, so the deciding path has to push the
  // result anew. "n==1 || n==2" becomes steps 0 to 2 for the left side, 3 JumpIfNotZero to 9, 4 to
  // 6 for the right side, 7 ToBool, 8 Jump to 10, 9 PushLiteral 1. Skipping the right side also
  // matters for division: "n==0 || 10/n>1" does not divide when n is 0.
  template <class Operand>
  void ShortCircuit(std::string_view op, TOp decides, std::uint64_t decided, Operand operand) {
    operand();
    while (!failed_ && TakeToken(op)) {
      const size_t toDecided = Emit(decides);
      operand();
      if (failed_) return;
      // As in C the result is 0 or 1, so "1 && n" gives 1 for n = 7, not 7.
      Emit(TOp::ToBool);
      const size_t toEnd = Emit(TOp::Jump);
      Land(toDecided);
      // Only one of the two paths runs, so the value the right operand left must not be counted
      // again beside the literal.
      height_ -= 1;
      Emit(TOp::PushLiteral, decided);
      Land(toEnd);
    }
  }

  struct TBinary {
    std::string_view Token;
    TOp Op;
  };

  void Equality() {
    static constexpr TBinary ops[] = {{"==", TOp::Equal}, {"!=", TOp::NotEqual}};
    Binary(ops, [this] { Relation(); });
  }
  void Relation() {
    static constexpr TBinary ops[] = {{"<=", TOp::LessOrEqual},
                                      {">=", TOp::GreaterOrEqual},
                                      {"<", TOp::Less},
                                      {">", TOp::Greater}};
    Binary(ops, [this] { Sum(); });
  }
  void Sum() {
    static constexpr TBinary ops[] = {{"+", TOp::Add}, {"-", TOp::Subtract}};
    Binary(ops, [this] { Product(); });
  }
  void Product() {
    static constexpr TBinary ops[] = {
        {"*", TOp::Multiply}, {"/", TOp::Divide}, {"%", TOp::Remainder}};
    Binary(ops, [this] { Unary(); });
  }

  // Parses one precedence level: `operand` reads the next tighter level, and the loop groups from
  // the left as C does. "1<n<5" is therefore (1<n)<5, which for n = 9 is 1<5 and gives 1. The
  // operator is emitted after both operands, so Evaluate finds them as the top two values.
  template <size_t N, class Operand>
  void Binary(const TBinary (&ops)[N], Operand operand) {
    operand();
    while (!failed_) {
      const TBinary* found = nullptr;
      for (const TBinary& op : ops)
        if (TakeToken(op.Token)) {
          found = &op;
          break;
        }
      if (!found) return;
      operand();
      if (failed_) return;
      Emit(found->Op);
    }
  }

  // `!` binds tighter than every binary operator; a run of them is counted, not recursed into.
  void Unary() {
    size_t nots = 0;
    while (TakeToken('!')) ++nots;
    Primary();
    // The operand comes first in the program, then one Not for each "!": "!!n" for n = 5 goes 5,
    // 0, 1.
    for (size_t i = 0; i < nots && !failed_; ++i) Emit(TOp::Not);
  }

  void Primary() {
    SkipBlanks();
    const size_t at = pos_;
    // A ";" ends the expression, so an operand missing before it is reported at the ";" itself.
    if (pos_ >= text_.size() || text_[pos_] == ';') {
      Fail(at, "expected n, a number or '('");
    } else if (text_[pos_] == 'n' && !IsWordChar(pos_ + 1)) {
      ++pos_;
      Emit(TOp::PushN);
    } else if (IsDigit(text_[pos_])) {
      const std::uint64_t value = Number();
      if (!failed_) Emit(TOp::PushLiteral, value);
    } else if (text_[pos_] == '(') {
      ++pos_;
      // A refused Enter returns without Leave. The count is then off by one, but the failure is
      // final and nothing more is parsed.
      if (!Enter(at)) return;
      Ternary();
      if (!failed_ && !TakeToken(')')) Fail(pos_, "expected ')'");
      Leave();
    } else if (text_[pos_] == '-') {
      Fail(at, "no unary minus: counts are never negative");
    } else {
      Fail(at, "expected n, a number or '('");
    }
  }

  // --- the checks on counts 0 to 1000, as msgfmt --check makes them ----------------------------

  void CheckOnCounts() {
    // "nplurals=2; plural=n" passes 0 and 1 and is refused at n = 2, where the form 2 is not below
    // 2. Arithmetic is unsigned, so "plural=n-1" wraps to a huge form at n = 0 and is refused as
    // well. Larger counts stay untried; FormFor deals with those.
    for (std::uint64_t n = 0; n <= kCheckedCounts; ++n) {
      const std::optional<std::uint64_t> form = rule_.Evaluate(n);
      if (!form) {
        FailWhole("plural divides by zero for n = " + std::to_string(n));
        return;
      }
      if (*form >= static_cast<std::uint64_t>(rule_.formCount_)) {
        FailWhole("plural gives form " + std::to_string(*form) + " for n = " + std::to_string(n) +
                  ", but nplurals is " + std::to_string(rule_.formCount_));
        return;
      }
    }
  }

  // --- tokens and emission ----------------------------------------------------------------

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  bool IsWordChar(size_t at) const {
    // Past the end counts as no word character, which lets callers ask about pos_ + 1 and loop
    // without a bounds check of their own.
    if (at >= text_.size()) return false;
    const char c = text_[at];
    return c == '_' || IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'z');
  }

  std::string_view Word() {
    const size_t begin = pos_;
    while (IsWordChar(pos_)) ++pos_;
    return text_.substr(begin, pos_ - begin);
  }

  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool TakeToken(char c) { return TakeToken(std::string_view(&c, 1)); }

  // Takes `token` after blanks; a one-character token is not taken where it begins a longer
  // operator ("<" of "<=", "!" of "!=", "|" alone is none).
  bool TakeToken(std::string_view token) {
    SkipBlanks();
    // Needs pos_ to be at most the text's length, or substr throws; every step forward keeps to
    // that. Near the end substr gives a shorter piece, which simply does not match.
    if (text_.substr(pos_, token.size()) != token) return false;
    if (token.size() == 1 && pos_ + 1 < text_.size() && text_[pos_ + 1] == '=' &&
        (token == "<" || token == ">" || token == "!" || token == "="))
      return false;
    pos_ += token.size();
    return true;
  }

  std::uint64_t Number() {
    const size_t at = pos_;
    std::uint64_t value = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      const std::uint64_t digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tested before multiplying, as the product could wrap unnoticed. With value
      // 1844674407370955161 a further digit 5 still fits, giving exactly UINT64_MAX, while a 6 is
      // refused.
      if (value > (UINT64_MAX - digit) / 10) {
        Fail(at, "number too large");
        return 0;
      }
      value = value * 10 + digit;
      ++pos_;
    }
    // Without this "2n" would read as 2 followed by leftover text; a number has to end before a
    // letter, digit or underscore.
    if (IsWordChar(pos_)) Fail(pos_, "unexpected text after a number");
    return value;
  }

  // Enters a parenthesis or a branch of `?:` that begins at the byte `at`.
  bool Enter(size_t at) {
    // This bound limits the parser's own recursion, since parentheses and "?:" are the ways an
    // expression gets deeper.
    if (++nesting_ > kMaxPluralNesting) {
      Fail(at, "nested more than " + std::to_string(kMaxPluralNesting) + " deep");
      return false;
    }
    return true;
  }
  void Leave() { --nesting_; }

  // Appends a step and keeps count of the values the program holds; gives the step's index.
  size_t Emit(TOp op, std::uint64_t operand = 0) {
    switch (op) {
      case TOp::PushN:
      case TOp::PushLiteral:
        height_ += 1;
        break;
      case TOp::Not:
      case TOp::ToBool:
      case TOp::Jump:
        // Not and ToBool replace the top value in place and Jump touches none, so the height
        // stays.
        break;
      default:  // the binary operators and the conditional jumps take one value off
        height_ -= 1;
        break;
    }
    // The highest point counts, not the current height: Evaluate has a fixed array of
    // kStackCapacity values and no check of its own.
    rule_.stackDepth_ = std::max(rule_.stackDepth_, height_);
    if (rule_.stackDepth_ > kStackCapacity) Fail(pos_, "too complex");
    rule_.program_.push_back({op, operand});
    return rule_.program_.size() - 1;
  }

  // Makes the jump at `jump` go to the next step emitted.
  void Land(size_t jump) { rule_.program_[jump].Operand = rule_.program_.size(); }

  // A fault at the byte `at` (0-based) of the header.
  void Fail(size_t at, std::string what) { FailAt(at + 1, std::move(what)); }
  // A fault of the rule as a whole.
  void FailWhole(std::string what) { FailAt(0, std::move(what)); }
  void FailAt(size_t column, std::string what) {
    // The first fault wins. Callers may run on a little after a failure, and what they report then
    // must not replace the real cause.
    if (failed_) return;
    failed_ = true;
    error_.Column = column;
    error_.What = std::move(what);
  }

  std::string_view text_;
  // Index of the next unread byte, from 0 up to and including the text's length.
  size_t pos_ = 0;
  // Parentheses and "?:" branches open at this point.
  int nesting_ = 0;
  // Values the program will hold on its stack after the last step emitted, along whichever path
  // leads there.
  size_t height_ = 0;
  bool failed_ = false;
  TPluralFormsError error_;
  // Built in place and handed over by Run only when parsing and the trial on counts both
  // succeeded.
  TPluralRule rule_;
};

// ---------------------------------------------------------------------------------------------
// The rule

TPluralRule::TPluralRule() : header_(kDefaultHeader) {
  // n != 1
  program_ = {{TStep::TOp::PushN, 0}, {TStep::TOp::PushLiteral, 1}, {TStep::TOp::NotEqual, 0}};
  // The steps hold at most n and the literal 1 at the same time.
  stackDepth_ = 2;
}

// Gives a usable form for every count, also those above the ones tried at parsing. "nplurals=2;
// plural=n/1000" is accepted, since 1000 gives 1, but 2000 gives 2, which is out of range and
// becomes form 0. A division by zero gives form 0 too.
int TPluralRule::FormFor(std::uint64_t n) const {
  const std::optional<std::uint64_t> form = Evaluate(n);
  if (!form || *form >= static_cast<std::uint64_t>(formCount_)) return 0;
  return static_cast<int>(*form);
}

// Gives nothing when the program divides by zero, else the raw result, which the caller must
// compare with the form count. The default rule for n = 5 pushes 5 and 1, and NotEqual leaves 1.
std::optional<std::uint64_t> TPluralRule::Evaluate(std::uint64_t n) const {
  // Left uninitialised: only the slots below `top` hold values, and a step reads a slot only after
  // an earlier step has filled it.
  std::array<std::uint64_t, kStackCapacity> stack;
  size_t top = 0;  // values held; stack[top - 1] is the last
  auto pop = [&] { return stack[--top]; };
  size_t step = 0;
  while (step < program_.size()) {
    // `step` moves on before the step runs, so a jump simply overwrites it. Jump targets lie ahead
    // of the jump, so the loop ends.
    const TStep& s = program_[step++];
    switch (s.Op) {
      case TStep::TOp::PushN:
        stack[top++] = n;
        continue;
      case TStep::TOp::PushLiteral:
        stack[top++] = s.Operand;
        continue;
      case TStep::TOp::Not:
        stack[top - 1] = !stack[top - 1];
        continue;
      case TStep::TOp::ToBool:
        stack[top - 1] = stack[top - 1] != 0;
        continue;
      case TStep::TOp::Jump:
        step = s.Operand;
        continue;
      case TStep::TOp::JumpIfZero:
        // The tested value is taken off whether or not the jump is made, which is how Emit counts
        // it.
        if (pop() == 0) step = s.Operand;
        continue;
      case TStep::TOp::JumpIfNotZero:
        if (pop() != 0) step = s.Operand;
        continue;
      default:
        break;
    }
    // Only the binary operators get here; the cases above continue the loop. The right operand was
    // pushed last and so comes off first, and the result overwrites the left one in its slot.
    const std::uint64_t right = pop();
    std::uint64_t& left = stack[top - 1];
    switch (s.Op) {
      case TStep::TOp::Multiply:
        left *= right;
        break;
      case TStep::TOp::Divide:
        if (right == 0) return std::nullopt;
        left /= right;
        break;
      case TStep::TOp::Remainder:
        if (right == 0) return std::nullopt;
        left %= right;
        break;
      case TStep::TOp::Add:
        left += right;
        break;
      case TStep::TOp::Subtract:
        // Unsigned, so 0 - 1 wraps to the largest 64-bit value instead of going negative.
        left -= right;
        break;
      case TStep::TOp::Less:
        left = left < right;
        break;
      case TStep::TOp::Greater:
        left = left > right;
        break;
      case TStep::TOp::LessOrEqual:
        left = left <= right;
        break;
      case TStep::TOp::GreaterOrEqual:
        left = left >= right;
        break;
      case TStep::TOp::Equal:
        left = left == right;
        break;
      case TStep::TOp::NotEqual:
        left = left != right;
        break;
      default:
        break;
    }
  }
  // A complete expression leaves exactly one value. An empty program would leave none, so this
  // must not run on a rule that is still being built.
  return stack[0];
}

std::string TPluralFormsError::Message() const {
  // Column 0 marks a fault of the whole rule. Others count from 1: "nplurals=; plural=0" gives
  // "column 10: expected the number of forms after nplurals=".
  if (Column == 0) return What;
  return "column " + std::to_string(Column) + ": " + What;
}

TPluralFormsParse ParsePluralForms(std::string_view header) {
  return TPluralParser(header).Run();
}

// ---------------------------------------------------------------------------------------------
// The table

const std::vector<TPluralTableRow>& PluralTable() {
  // Copied from the array once, on the first call; later calls return the same vector.
  static const std::vector<TPluralTableRow> table(std::begin(kTable), std::end(kTable));
  return table;
}

namespace {

// "pt-BR" from "PT_br.UTF-8", "sr" from "sr-Latn", "de-AT" from "de-Latn-AT": the language in
// lower case, then the region (two letters or three digits) in upper case when there is one.
std::string RegionalLanguage(std::string_view locale) {
  // Cut first, so that a codeset or modifier is never split into tags and taken for a region.
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::string language;
  std::string region;
  size_t begin = 0;
  for (int part = 0; begin <= locale.size(); ++part) {
    size_t end = locale.find_first_of("-_", begin);
    if (end == std::string_view::npos) end = locale.size();
    const std::string_view tag = locale.substr(begin, end - begin);
    if (part == 0) {
      for (char c : tag) language += Lower(c);
    } else if (region.empty() && (tag.size() == 2 || (tag.size() == 3 && IsDigit(tag[0])))) {
      for (char c : tag) region += Upper(c);
    }
    begin = end + 1;
  }
  return region.empty() ? language : language + "-" + region;
}

std::string_view FindInTable(std::string_view locale) {
  // The search gives the first row not below `locale`, which may be another locale's row, so
  // equality is tested as well. An empty result means no row.
  const auto found = std::lower_bound(
      std::begin(kTable), std::end(kTable), locale,
      [](const TPluralTableRow& row, std::string_view key) { return row.Locale < key; });
  if (found != std::end(kTable) && found->Locale == locale) return found->Header;
  return {};
}

}  // namespace

std::string_view PluralFormsForLocale(std::string_view locale) {
  const std::string regional = RegionalLanguage(locale);
  if (regional.empty()) return {};
  // The region's own row goes before the language's: "pt_BR" finds "pt-BR" (n > 1), while "pt_PT"
  // has no row and falls back to "pt" (n != 1). The view returned refers to the table's text, not
  // to the local string.
  if (std::string_view header = FindInTable(regional); !header.empty()) return header;
  return FindInTable(std::string_view(regional).substr(0, regional.find('-')));
}

std::optional<TPluralRule> PluralRuleForLocale(std::string_view locale) {
  const std::string_view header = PluralFormsForLocale(locale);
  // An unknown language gives nothing rather than the default rule, so the caller can tell the two
  // apart.
  if (header.empty()) return std::nullopt;
  return ParsePluralForms(header).Rule;
}

// Only collects the two texts, with "" for an absent key; PluralRuleOf decides which of them
// counts.
TPluralRuleSource PluralRuleSourceOfFile(const TIniFile& file) {
  const std::string_view header = LanguageFile::kHeaderSection;
  return {file.ReadString(header, std::string_view(LanguageFile::kPluralFormsKey), ""),
          file.ReadString(header, std::string_view(LanguageFile::kLocaleKey), "")};
}

TPluralRule PluralRuleOf(const TPluralRuleSource& source) {
  // A header that does not parse is passed over without an error and the locale decides:
  // "nplurals=2; plural=n" with Locale=pl ends up with the three Polish forms.
  if (!source.PluralForms.empty())
    if (TPluralFormsParse parsed = ParsePluralForms(source.PluralForms); parsed.Rule)
      return std::move(*parsed.Rule);
  if (std::optional<TPluralRule> rule = PluralRuleForLocale(source.Locale)) return std::move(*rule);
  return TPluralRule();
}

TPluralRule PluralRuleOfFile(const TIniFile& file) {
  return PluralRuleOf(PluralRuleSourceOfFile(file));
}

}  // namespace lexora
